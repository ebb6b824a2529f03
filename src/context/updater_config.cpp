#include "context/updater_config.h"

#include "context/build_config.h"
#include "framework/text.h"

#include <algorithm>

namespace tindrel::context {

namespace {

bool is_host_character(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

} // namespace

Result<UpdaterConfig> make_updater_config(std::string_view host, std::string_view pubkey)
{
    bool const well_formed = !host.empty() && std::ranges::all_of(host, is_host_character) && host.front() != '.'
        && host.front() != '-' && host.back() != '.' && host.back() != '-' && host.find("..") == std::string_view::npos;
    if (!well_formed)
        return Err(format_text("invalid update endpoint host `{}`", host));
    if (pubkey.empty())
        return Err("the updater public key is empty");
    UpdaterConfig config;
    config.endpoints.push_back(format_text("https://{}{}", host, UPDATE_MANIFEST_PATH));
    config.pubkey = pubkey;
    return config;
}

Result<UpdaterConfig> configured_updater()
{
    return make_updater_config(build_config::UPDATE_HOST, build_config::UPDATER_PUBKEY);
}

} // namespace tindrel::context
