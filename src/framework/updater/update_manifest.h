#pragma once

#include "framework/result.h"
#include "framework/updater/semver.h"

#include <optional>
#include <string>
#include <string_view>

namespace tindrel::framework {

// The platform key of this build in the update manifest.
inline constexpr std::string_view UPDATE_PLATFORM = "linux-x86_64";

// The release the manifest offers for one platform:
// {"version": "1.2.3", "notes": "...", "pub_date": "RFC 3339", "platforms": {"linux-x86_64":
//  {"url": "https://...", "signature": "<the .minisig file, Base64>"}}}
struct UpdateManifest {
    SemVer version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    std::string url;
    std::string signature; // the minisign signature file's text
};

// Reads the manifest and picks `platform`; every error names what is wrong without echoing the server's text.
Result<UpdateManifest> parse_update_manifest(std::string_view body, std::string_view platform);

} // namespace tindrel::framework
