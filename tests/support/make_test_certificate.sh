#!/usr/bin/env bash
# Makes a self-signed certificate for 127.0.0.1 that only the test that made it trusts.
# Usage: make_test_certificate.sh FOLDER  (writes FOLDER/cert.pem and FOLDER/key.pem)
set -euo pipefail
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
  -subj "/CN=127.0.0.1" -addext "subjectAltName=IP:127.0.0.1" \
  -keyout "$1/key.pem" -out "$1/cert.pem" >/dev/null 2>&1
