/*
 * Looks up the page's files by exact path and unpacks them on request. AssetTable::serve finds the
 * entry, decompresses it into a buffer of the recorded size and adds a MIME type chosen by the
 * path's ending. Nothing is cached, so each call decompresses again.
 */
#include "context/assets.h"

#include <algorithm>
#include <brotli/decode.h>

namespace tindrel::context {

namespace {

bool ends_with(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }

} // namespace

AssetTable AssetTable::embedded() { return AssetTable(generated_assets()); }

EmbeddedAsset const* AssetTable::find(std::string_view path) const
{
    auto found = std::ranges::find_if(m_assets, [&](EmbeddedAsset const& asset) { return asset.path == path; });
    return found == m_assets.end() ? nullptr : &*found;
}

std::optional<ServedAsset> AssetTable::serve(std::string_view path) const
{
    EmbeddedAsset const* asset = find(path);
    if (!asset)
        return std::nullopt;
    std::string body(asset->size, '\0');
    // Goes in as the buffer's capacity and comes back as the number of bytes written, so the check
    // below also refuses data that decodes cleanly but is shorter than the recorded size.
    size_t decoded_size = body.size();
    auto const status = BrotliDecoderDecompress(asset->compressed.size(), asset->compressed.data(), &decoded_size,
        reinterpret_cast<uint8_t*>(body.data()));
    if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != asset->size)
        return std::nullopt;
    return ServedAsset { std::move(body), mime_type_for(path) };
}

std::string_view mime_type_for(std::string_view path)
{
    struct Type {
        std::string_view extension;
        std::string_view mime;
    };
    static constexpr Type TYPES[] = {
        { ".html", "text/html" },
        { ".js", "text/javascript" },
        { ".css", "text/css" },
        { ".json", "application/json" },
        { ".svg", "image/svg+xml" },
        { ".png", "image/png" },
        { ".ico", "image/x-icon" },
        { ".woff2", "font/woff2" },
        { ".txt", "text/plain" },
    };
    // The comparison is case-sensitive: "/app.js" gives text/javascript, while "/APP.JS" falls
    // through to application/octet-stream.
    for (Type const& type : TYPES) {
        if (ends_with(path, type.extension))
            return type.mime;
    }
    return "application/octet-stream";
}

} // namespace tindrel::context
