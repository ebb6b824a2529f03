#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tindrel::context {

// One file of the built page, stored Brotli-compressed and keyed by its path from the root ("/index.html").
struct EmbeddedAsset {
    std::string_view path;
    std::span<uint8_t const> compressed;
    size_t size { 0 }; // bytes once decompressed
};

struct ServedAsset {
    std::string body;
    std::string_view mime_type;
};

// The page's files as the program serves them; only exact keys are ever answered.
class AssetTable final {
public:
    explicit AssetTable(std::span<EmbeddedAsset const> assets)
        : m_assets(assets)
    {
    }

    // The table compiled into this program by the page build.
    static AssetTable embedded();

    std::span<EmbeddedAsset const> assets() const { return m_assets; }
    EmbeddedAsset const* find(std::string_view path) const;

    // The decompressed file at exactly `path`; nothing for any other path or for damaged stored bytes.
    std::optional<ServedAsset> serve(std::string_view path) const;

private:
    std::span<EmbeddedAsset const> m_assets;
};

std::string_view mime_type_for(std::string_view path);

// Defined by the source that the page build generates.
std::span<EmbeddedAsset const> generated_assets();

} // namespace tindrel::context
