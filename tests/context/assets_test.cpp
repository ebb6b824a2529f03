/*
 * Checks that the asset table hands out stored files under their exact keys, decompressed and with
 * a MIME type that follows from the path. The fixture packs two short texts with Brotli at run
 * time and builds a table over them, so its tests know which bytes must come back. Damaged entries
 * go into a second table, and one test walks the table embedded in the build instead of the
 * fixture's.
 */
#include "context/assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <vector>

namespace tindrel::context {
namespace {

std::vector<uint8_t> compress(std::string const& text)
{
    size_t size = BrotliEncoderMaxCompressedSize(text.size()) + 16;
    std::vector<uint8_t> out(size);
    // The size is the buffer's capacity on entry and the number of bytes written on return. The
    // resize below cuts the buffer to that number; otherwise the unused tail would count as part
    // of the packed file.
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
        reinterpret_cast<uint8_t const*>(text.data()), &size, out.data()));
    out.resize(size);
    return out;
}

// Members are initialised in the order they are declared: the texts, their packed forms, the
// entries, then the table. Moving one above something it is built from would make it read an
// object that does not exist yet.
struct AssetsFixture : ::testing::Test {
    std::string const page = "<!doctype html><title>Tindrel</title>";
    std::string const script = "console.log('tindrel');";
    std::vector<uint8_t> const packed_page = compress(page);
    std::vector<uint8_t> const packed_script = compress(script);
    std::vector<EmbeddedAsset> entries {
        { "/index.html", packed_page, page.size() },
        { "/assets/index-abc.js", packed_script, script.size() },
    };
    AssetTable table { entries };
};

TEST_F(AssetsFixture, exact_keys_are_served_decompressed_with_their_type)
{
    auto served = table.serve("/index.html");
    ASSERT_TRUE(served);
    EXPECT_EQ(served->body, page);
    EXPECT_EQ(served->mime_type, "text/html");
    auto js = table.serve("/assets/index-abc.js");
    ASSERT_TRUE(js);
    EXPECT_EQ(js->body, script);
    EXPECT_EQ(js->mime_type, "text/javascript");
}

TEST_F(AssetsFixture, any_other_path_gets_nothing)
{
    // Keys are compared as they stand, with no clean-up of the path. Several of these would name
    // the stored page if a query were cut off, case ignored, a dot segment resolved or a percent
    // escape decoded.
    for (char const* path : { "", "/", "index.html", "/index.html?window=settings", "/INDEX.HTML", "/index.html/",
             "/assets/../index.html", "/../index.html", "/assets/..", "/assets/%2e%2e/index.html", "//index.html",
             "/assets/index-abc.js.map", "/etc/passwd" })
        EXPECT_FALSE(table.serve(path)) << path;
}

TEST_F(AssetsFixture, damaged_stored_bytes_serve_nothing)
{
    // Half of a Brotli stream cannot be decoded to its end. The second entry decodes without
    // trouble but to 37 bytes where 38 are recorded, so a wrong size alone is enough to refuse it.
    std::vector<uint8_t> truncated(packed_page.begin(), packed_page.begin() + packed_page.size() / 2);
    std::vector<EmbeddedAsset> damaged { { "/index.html", truncated, page.size() },
        { "/wrong-size.html", packed_page, page.size() + 1 } };
    AssetTable broken(damaged);
    EXPECT_FALSE(broken.serve("/index.html"));
    EXPECT_FALSE(broken.serve("/wrong-size.html"));
}

TEST(Assets, the_embedded_page_has_its_boot_page_and_every_reference_it_makes)
{
    AssetTable const table = AssetTable::embedded();
    auto index = table.serve("/index.html");
    ASSERT_TRUE(index);
    EXPECT_NE(index->body.find("<div id=\"root\""), std::string::npos);
    for (auto const& asset : table.assets()) {
        EXPECT_TRUE(asset.path.starts_with("/")) << asset.path;
        EXPECT_EQ(asset.path.find(".."), std::string_view::npos) << asset.path;
        auto served = table.serve(asset.path);
        ASSERT_TRUE(served) << asset.path;
        EXPECT_EQ(served->body.size(), asset.size);
        // The check runs from the table to the page: a stored script or stylesheet whose path is
        // not in the boot page's text fails here, even if another script would load it later.
        if (asset.path != "/index.html" && (asset.path.ends_with(".js") || asset.path.ends_with(".css"))) {
            EXPECT_NE(index->body.find(std::string(asset.path)), std::string::npos)
                << "the boot page refers to " << asset.path;
        }
    }
}

TEST(Assets, mime_types)
{
    EXPECT_EQ(mime_type_for("/a.css"), "text/css");
    EXPECT_EQ(mime_type_for("/a.svg"), "image/svg+xml");
    EXPECT_EQ(mime_type_for("/a.bin"), "application/octet-stream");
}

} // namespace
} // namespace tindrel::context
