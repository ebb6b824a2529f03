#pragma once

#include "framework/result.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace tindrel::framework {

// A minisign public key: its 8-byte key id and the Ed25519 key.
struct MinisignPublicKey {
    std::array<uint8_t, 8> key_id {};
    std::array<uint8_t, 32> key {};

    // The text of a public-key file ("untrusted comment: ..." line, then the Base64 key line), or the key line alone.
    static Result<MinisignPublicKey> parse(std::string_view text);
    // The form the updater is configured with: the whole public-key file, Base64-encoded once more.
    static Result<MinisignPublicKey> from_base64_file(std::string_view base64);

    bool operator==(MinisignPublicKey const&) const = default;
};

// Checks a minisign signature file (its text) over `data`: the key id must be the key's, the signature must
// verify (Ed25519 over the BLAKE2b-512 hash of the data for "ED", over the data itself for the older "Ed"),
// and so must the global signature over the signature and the trusted comment.
Result<void> verify_minisign(
    MinisignPublicKey const& key, std::string_view signature_text, std::span<uint8_t const> data);

} // namespace tindrel::framework
