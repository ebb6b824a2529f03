/*
 * Reads an update manifest from JSON and checks it field by field, stopping with an error at the
 * first required one that is absent or unusable. The signature is decoded here but not verified.
 */
#include "framework/updater/update_manifest.h"

#include "framework/json.h"
#include "framework/text.h"

#include <sodium.h>

#include <vector>

namespace tindrel::framework {

namespace {

// A value of another type counts as absent, so a numeric "notes" is dropped without an error,
// while a numeric "version" is refused as missing.
std::optional<std::string> optional_text(Json const& object, char const* key)
{
    auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

std::optional<std::string> decode_base64_text(std::string const& text)
{
    // Four characters carry three bytes; the extra three cover a last incomplete group, so 10
    // characters get room for 9 bytes.
    std::vector<unsigned char> bytes(text.size() / 4 * 3 + 3);
    size_t length = 0;
    char const* end = nullptr;
    // sodium_init answers 1 when it has already run, so only a negative result is a failure. Line
    // breaks are skipped. Since `end` is passed, decoding can stop early at a foreign character
    // and still succeed, hence the comparison with the end of the text.
    if (sodium_init() < 0
        || sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), "\r\n", &length, &end,
               sodium_base64_VARIANT_ORIGINAL)
            != 0
        || end != text.data() + text.size())
        return std::nullopt;
    return std::string(reinterpret_cast<char const*>(bytes.data()), length);
}

} // namespace

Result<UpdateManifest> parse_update_manifest(std::string_view body, std::string_view platform)
{
    // With exceptions turned off, malformed input gives a discarded value.
    Json manifest = Json::parse(body, nullptr, false);
    if (manifest.is_discarded())
        return Err("The update manifest is not valid JSON");
    if (!manifest.is_object())
        return Err("The update manifest is not a JSON object");

    auto version_text = optional_text(manifest, "version");
    if (!version_text)
        return Err("The update manifest has no version");
    auto version = SemVer::parse(*version_text);
    // The error from SemVer::parse quotes its input, so a fixed text replaces it.
    if (!version)
        return Err("The update manifest's version is not a valid semver version");

    auto platforms = manifest.find("platforms");
    if (platforms == manifest.end() || !platforms->is_object())
        return Err("The update manifest has no list of builds");
    auto entry = platforms->find(std::string(platform));
    if (entry == platforms->end() || !entry->is_object())
        return Err(format_text("The update manifest has no entry for the platform {}", platform));

    auto signature = optional_text(*entry, "signature");
    if (!signature || signature->empty())
        return Err("The signature is missing from the update manifest");
    auto signature_file = decode_base64_text(*signature);
    if (!signature_file)
        return Err("The update manifest's signature is not valid Base64");
    auto url = optional_text(*entry, "url");
    if (!url || url->empty())
        return Err("The update manifest has no download URL");
    // The download is checked against the signature anyway; HTTPS keeps what is fetched private and whole.
    if (!url->starts_with("https://"))
        return Err("The update manifest's download URL is not an HTTPS URL");

    // The strings are copies taken out of the JSON, so the result outlives `manifest`. The date is
    // passed on without a check of its format.
    return UpdateManifest { std::move(*version), optional_text(manifest, "notes"), optional_text(manifest, "pub_date"),
        std::move(*url), std::move(*signature_file) };
}

} // namespace tindrel::framework
