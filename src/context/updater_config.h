#pragma once

#include "framework/result.h"

#include <string>
#include <string_view>
#include <vector>

namespace tindrel::context {

inline constexpr std::string_view UPDATE_MANIFEST_PATH = "/storage/v1/object/public/app-updates/stable/latest.json";

// The updater plugin's configuration: where the manifest lives and the key releases are signed with.
struct UpdaterConfig {
    std::vector<std::string> endpoints; // none in a build without an update host: it never asks for updates
    std::string pubkey;
};

// Builds the configuration from a host and a key; a host that would not make a well-formed HTTPS URL fails.
// A host under `.invalid` (the default) is no update host: that name can never resolve, so there are no endpoints
// and nothing is ever looked up.
Result<UpdaterConfig> make_updater_config(std::string_view host, std::string_view pubkey);

// The configuration this build was made with (CMake cache variables TINDREL_UPDATE_HOST and TINDREL_UPDATER_PUBKEY).
Result<UpdaterConfig> configured_updater();

} // namespace tindrel::context
