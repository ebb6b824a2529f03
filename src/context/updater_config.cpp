/*
 * Turns an update host and a public key into the updater's configuration, or an error for a
 * malformed host or an empty key. A host under the reserved domain passes the same checks but
 * leaves the endpoint list empty.
 */
#include "context/updater_config.h"

#include "context/build_config.h"
#include "framework/text.h"

#include <algorithm>
#include <cctype>

namespace tindrel::context {

namespace {

bool is_host_character(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// The top-level domain reserved for names that never resolve (RFC 6761): a build names its update host there when
// it has none.
bool names_no_host(std::string_view host)
{
    constexpr std::string_view RESERVED = ".invalid";
    // Case is ignored, so "updates.INVALID" matches. The name needs something before the suffix,
    // and "invalid" without a dot does not match.
    return host.size() > RESERVED.size()
        && std::ranges::equal(host.substr(host.size() - RESERVED.size()), RESERVED,
            [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

} // namespace

Result<UpdaterConfig> make_updater_config(std::string_view host, std::string_view pubkey)
{
    // The host is pasted into a URL, so a scheme, port or path must not get through:
    // "example.com:8080" fails on its colon and "a..b" on the double dot.
    bool const well_formed = !host.empty() && std::ranges::all_of(host, is_host_character) && host.front() != '.'
        && host.front() != '-' && host.back() != '.' && host.back() != '-' && host.find("..") == std::string_view::npos;
    if (!well_formed)
        return Err(format_text("invalid update endpoint host `{}`", host));
    // Required even for a host that ends up with no endpoint.
    if (pubkey.empty())
        return Err("the updater public key is empty");
    UpdaterConfig config;
    if (!names_no_host(host))
        config.endpoints.push_back(format_text("https://{}{}", host, UPDATE_MANIFEST_PATH));
    config.pubkey = pubkey;
    return config;
}

Result<UpdaterConfig> configured_updater()
{
    return make_updater_config(build_config::UPDATE_HOST, build_config::UPDATER_PUBKEY);
}

} // namespace tindrel::context
