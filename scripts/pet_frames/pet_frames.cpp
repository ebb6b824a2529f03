// Writes PNGs of a few rendered pet frames to look at: every species idle on the desktop, the
// walking tray icon with a countdown, the quick-action bubble and a lawn strip with its pet.
// Usage: tindrel_pet_frames <output directory> [magnification]

#include "window/canonical_pet/canonical_pet.h"
#include "window/desktop_lawn/desktop_lawn_image.h"
#include "window/desktop_pet/desktop_pet_image.h"
#include "window/pet/pet.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace tindrel;
using namespace tindrel::window::settings;
using namespace tindrel::window::canonical_pet;
using namespace tindrel::window::desktop_lawn;
using namespace tindrel::window::desktop_pet;
using namespace tindrel::window::pet;

// The CRC-32 that PNG requires, worked out bit by bit without a table. Inverting on entry undoes
// the inversion on exit, so a previous result can be passed as `crc` to continue over more data.
uint32_t crc32(uint8_t const* data, size_t size, uint32_t crc = 0)
{
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // The subtraction gives all ones when the lowest bit is set and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Most significant byte first, as PNG numbers and the zlib checksum need it: 480 becomes 00 00 01
// E0.
void put_u32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

// The length counts the data alone, while the checksum covers type and data. That is why `start`
// is taken after the length has been written. `type` must have at least four characters; exactly
// four are used.
void chunk(std::vector<uint8_t>& png, char const* type, std::vector<uint8_t> const& data)
{
    put_u32(png, uint32_t(data.size()));
    size_t const start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    put_u32(png, crc32(png.data() + start, png.size() - start));
}

// An RGBA PNG whose image data is a zlib stream of stored (uncompressed) deflate blocks.
std::vector<uint8_t> encode_png(RgbaFrame const& frame)
{
    // Each row is led by its filter byte, so the stream holds height * (1 + 4 * width) bytes.
    std::vector<uint8_t> raw;
    for (uint32_t y = 0; y < frame.height; ++y) {
        raw.push_back(0); // no filter
        auto const* row = frame.rgba.data() + size_t(y) * frame.width * 4;
        raw.insert(raw.end(), row, row + size_t(frame.width) * 4);
    }
    std::vector<uint8_t> zlib { 0x78, 0x01 };
    // The `offset == 0` case gives an empty image its one final block, since a deflate stream
    // needs at least one. The break on `last` then ends the loop, which would otherwise repeat at
    // offset 0.
    for (size_t offset = 0; offset < raw.size() || offset == 0;) {
        // A stored block keeps its length in 16 bits. A 960 by 260 picture has 998,660 raw bytes,
        // which makes 15 full blocks and a last one of 15,635.
        size_t const length = std::min<size_t>(65535, raw.size() - offset);
        bool const last = offset + length >= raw.size();
        // The lowest bit marks the final block and the two type bits above it are zero for
        // "stored". The length and its complement follow with the low byte first, unlike the
        // numbers of PNG itself.
        zlib.push_back(last ? 1 : 0);
        zlib.push_back(uint8_t(length));
        zlib.push_back(uint8_t(length >> 8));
        zlib.push_back(uint8_t(~length));
        zlib.push_back(uint8_t(~length >> 8));
        zlib.insert(zlib.end(), raw.begin() + long(offset), raw.begin() + long(offset + length));
        offset += length;
        if (last)
            break;
    }
    // Adler-32 runs over the raw bytes, not over the blocks with their headers. Both sums are kept
    // below 65521, so each fits its half of the final 32-bit value.
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put_u32(zlib, (b << 16) | a);

    std::vector<uint8_t> png { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    std::vector<uint8_t> header;
    put_u32(header, frame.width);
    put_u32(header, frame.height);
    header.insert(header.end(), { 8, 6, 0, 0, 0 }); // 8-bit RGBA
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", zlib);
    chunk(png, "IEND", {});
    return png;
}

// Enlarged with hard pixel edges over a light checkerboard, so that alpha and shadow show.
RgbaFrame for_viewing(RgbaFrame const& frame, uint32_t magnification)
{
    RgbaFrame out { frame.width * magnification, frame.height * magnification, {} };
    out.rgba.resize(size_t(out.width) * out.height * 4);
    for (uint32_t y = 0; y < out.height; ++y)
        for (uint32_t x = 0; x < out.width; ++x) {
            // Integer division repeats each source pixel: at magnification 4, output columns 0 to
            // 3 all read source column 0.
            uint8_t const* p = frame.rgba.data() + (size_t(y / magnification) * frame.width + x / magnification) * 4;
            // The squares are 8 output pixels wide whatever the magnification is.
            uint8_t const back = ((x / 8 + y / 8) % 2) ? 236 : 250;
            uint8_t* q = out.rgba.data() + (size_t(y) * out.width + x) * 4;
            for (int c = 0; c < 3; ++c)
                q[c] = uint8_t((p[c] * p[3] + back * (255 - p[3])) / 255);
            // The background is already mixed in, so the result is opaque.
            q[3] = 255;
        }
    return out;
}

// Places frames side by side on one transparent canvas, bottoms aligned.
RgbaFrame side_by_side(std::vector<RgbaFrame> const& frames, uint32_t gap)
{
    // Every frame brings its gap, the last one too, so a margin of `gap` pixels stays at the right
    // edge.
    uint32_t width = 0, height = 0;
    for (auto const& frame : frames) {
        width += frame.width + gap;
        height = std::max(height, frame.height);
    }
    RgbaFrame out { width, height, std::vector<uint8_t>(size_t(width) * height * 4, 0) };
    uint32_t left = 0;
    for (auto const& frame : frames) {
        // A shorter frame starts lower down: one of 20 rows on a canvas of 30 fills rows 10 to 29.
        for (uint32_t y = 0; y < frame.height; ++y)
            std::copy_n(frame.rgba.data() + size_t(y) * frame.width * 4, size_t(frame.width) * 4,
                out.rgba.data() + (size_t(y + height - frame.height) * width + left) * 4);
        left += frame.width + gap;
    }
    return out;
}

bool write(std::filesystem::path const& path, RgbaFrame const& frame, uint32_t magnification)
{
    auto const png = encode_png(for_viewing(frame, magnification));
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<char const*>(png.data()), std::streamsize(png.size()));
    // A failed open leaves the stream in a failed state, so this also catches a path that cannot
    // be opened.
    if (!file) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    // Prints the size of the frame as rendered, not that of the enlarged picture.
    std::printf("%s (%ux%u)\n", path.c_str(), frame.width, frame.height);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output directory> [magnification]\n", argv[0]);
        return 2;
    }
    std::filesystem::path const dir = argv[1];
    // Text that is no number reads as 0 and is raised to 1, as negative values are; a
    // magnification of 0 would give an empty picture.
    uint32_t const magnification = argc > 2 ? uint32_t(std::max(1, std::atoi(argv[2]))) : 4;
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) {
        std::fprintf(stderr, "cannot create %s: %s\n", dir.c_str(), error.message().c_str());
        return 1;
    }

    constexpr std::array<PetSpecies, 6> species { PetSpecies::Fox, PetSpecies::Kitten, PetSpecies::Rabbit,
        PetSpecies::Tomato, PetSpecies::Pupply, PetSpecies::Pig };
    // A picture that cannot be written does not stop the others; it only turns the exit status
    // into 1.
    bool ok = true;
    std::vector<RgbaFrame> idle;
    for (auto kind : species) {
        RgbaFrame frame = render_desktop_pet_frame(kind, PetBehavior::Idle, 0, std::nullopt, PixelTheme::Tomato, 100);
        ok &= write(dir / ("idle_" + std::string(canonical_species_name(kind)) + ".png"), frame, magnification);
        idle.push_back(std::move(frame));
    }
    ok &= write(dir / "idle_all.png", side_by_side(idle, 8), magnification);

    for (auto behavior : { PetBehavior::Walk, PetBehavior::Sleep, PetBehavior::Eat, PetBehavior::Happy }) {
        std::vector<RgbaFrame> frames;
        for (auto kind : species)
            frames.push_back(canonical_pet_frame(kind, behavior, 1));
        ok &= write(dir / ("all_" + std::string(canonical_behavior_name(behavior)) + ".png"), side_by_side(frames, 8),
            magnification);
    }

    // The tray icons are enlarged four times as much as the rest, 16 times by default.
    ok &= write(dir / "tray_walk_25_00.png",
        menu_bar_pet_icon_with_countdown(PetSpecies::Tomato, PetBehavior::Walk, 2, "25:00", PixelTheme::Tomato),
        magnification * 4);
    ok &= write(dir / "tray_idle.png",
        menu_bar_pet_icon_with_countdown(PetSpecies::Fox, PetBehavior::Idle, 0, std::nullopt, PixelTheme::Tomato),
        magnification * 4);
    ok &= write(dir / "desktop_pet_countdown.png",
        render_desktop_pet_frame(PetSpecies::Kitten, PetBehavior::Walk, 1, "25:00", PixelTheme::Neon, 100),
        magnification);
    ok &= write(dir / "bubble.png",
        side_by_side(
            { render_desktop_pet_quick_action_status_tag(PixelTheme::Tomato, QuickActionStatus::StartFocus, false, 95),
                render_desktop_pet_quick_action_status_tag(PixelTheme::Warm, QuickActionStatus::PauseFocus, true, 30) },
            8),
        magnification);

    RgbaFrame lawn = render_lawn_frame(480, 16, LawnPosition::Bottom);
    RgbaFrame const pet
        = render_desktop_pet_frame(PetSpecies::Rabbit, PetBehavior::Walk, 1, std::nullopt, PixelTheme::Tomato, 100);
    // The strip with the pet standing on it, as the lawn shows it at 40 % progress.
    LawnPetOffset const offset = lawn_pet_image_offset(pet, LawnPosition::Bottom, 0.4);
    LawnLayout const layout = lawn_layout_for_pet(0, 0, 480, 400, LawnPosition::Bottom, 0.4);
    // The scene is 130 rows high and the strip fills the bottom 16, rows 114 to 129.
    RgbaFrame scene { 480, 130, std::vector<uint8_t>(480 * 130 * 4, 0) };
    for (uint32_t y = 0; y < 16; ++y)
        std::copy_n(lawn.rgba.data() + size_t(y) * 480 * 4, 480 * 4, scene.rgba.data() + size_t(114 + y) * 480 * 4);
    int const panel_left = int(layout.pet.x + offset.dx);
    // This is the row just below the pet. If the two y values add up to 16, it is row 114, and the
    // pet's last row is 113, right above the strip.
    int const panel_bottom_row = 130 - int(layout.pet.y + offset.dy); // y upwards to rows from the top
    for (uint32_t y = 0; y < pet.height; ++y)
        for (uint32_t x = 0; x < pet.width; ++x) {
            uint8_t const* p = pet.rgba.data() + (size_t(y) * pet.width + x) * 4;
            int const sx = panel_left + int(x);
            int const sy = panel_bottom_row - int(pet.height) + int(y);
            // Transparent pixels are skipped so that the empty parts of the pet's frame do not
            // erase the strip, and pixels outside the scene are clipped. Those that remain replace
            // what is there without blending.
            if (p[3] == 0 || sx < 0 || sy < 0 || sx >= 480 || sy >= 130)
                continue;
            std::copy_n(p, 4, scene.rgba.data() + (size_t(sy) * 480 + size_t(sx)) * 4);
        }
    // Enlarged twice, whatever magnification was asked for.
    ok &= write(dir / "lawn_strip.png", scene, 2);
    return ok ? 0 : 1;
}
