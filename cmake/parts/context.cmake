# Release configuration of the application context. The defaults name no real host and no real key: a build
# made with them runs, asks nobody for updates (any host under .invalid means "none") and says so on its pages.
set(TINDREL_UPDATE_HOST "update-host-not-configured.invalid" CACHE STRING
    "Host of the update manifest endpoint (https://<host>/storage/v1/object/public/app-updates/stable/latest.json); a host under .invalid: no update checks")
set(TINDREL_UPDATER_PUBKEY "UPDATER-PUBLIC-KEY-NOT-CONFIGURED" CACHE STRING
    "Base64 of the minisign public-key file that signs releases")

if(NOT TINDREL_UPDATE_HOST MATCHES "^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$")
  message(FATAL_ERROR "TINDREL_UPDATE_HOST must be a plain host name, got '${TINDREL_UPDATE_HOST}'")
endif()
if(NOT TINDREL_UPDATER_PUBKEY MATCHES "^[A-Za-z0-9+/=-]+$")
  message(FATAL_ERROR "TINDREL_UPDATER_PUBKEY must be Base64 text, got '${TINDREL_UPDATER_PUBKEY}'")
endif()

configure_file(${CMAKE_SOURCE_DIR}/cmake/build_config.h.in ${CMAKE_BINARY_DIR}/generated/context/build_config.h @ONLY)
