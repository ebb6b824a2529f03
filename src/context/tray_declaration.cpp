/*
 * Draws the program's icon from a character grid and supplies the tray's starting settings. The
 * grid is read row by row from the top left, and each character becomes four RGBA bytes. The
 * drawing happens once; app_icon hands out that one frame by reference, while tray_declaration
 * copies it into a declaration whose other fields keep their defaults.
 */
#include "context/tray_declaration.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace tindrel::context {

namespace {

// One character a pixel: '.' transparent, o outline, r/R/h tomato shades, g/G leaves, k face, p cheeks.
constexpr std::array<std::string_view, 32> ICON_ROWS = {
    "................................",
    "...............gG...............",
    "...............gG...............",
    "...............gG...............",
    ".............G.gG.G.............",
    "...........GGGG..GGGG...........",
    "..........gGGGGGGGGGGg..........",
    "..........oogGGGGGGgoo..........",
    "........oorrrRgGGgRrrroo........",
    ".......orrRRRRRRRRRRRRrro.......",
    "......orrRRRRRRRRRRRRRRrro......",
    ".....orRhhRRRRRRRRRRRRRRRro.....",
    "....orrhRRRRRRRRRRRRRRRRRrro....",
    "...orrRhRRRRRRRRRRRRRRRRRRrro...",
    "...orRhRRRRRRRRRRRRRRRRRRRRro...",
    "..orrRhRRRRRRRRRRRRRRRRRRRRrro..",
    "..orrRRRRRRRRRRRRRRRRRRRRRRrro..",
    "..orRRRRRRkkRRRRRRRRRkkRRRRRro..",
    "..orRRRRRRkRRRRRRRRRRkRRRRRRro..",
    "..orRRRRRRRRRRRRRRRRRRRRRRRRro..",
    "..orrRRppRRRRRRRRRRRRRRppRRrro..",
    "..orrRRRRRRRRRkRRkRRRRRRRRRrro..",
    "...orRRRRRRRRRRkkRRRRRRRRRRro...",
    "...orrRRRRRRRRRRRRRRRRRRRRrro...",
    "....orrRRRRRRRRRRRRRRRRRRrro....",
    ".....orRRRRRRRRRRRRRRRRRRro.....",
    "......orrRRRRRRRRRRRRRRrro......",
    ".......orrRRRRRRRRRRRRrro.......",
    "........oorrrRRRRRRrrroo........",
    "..........oorrrrrrrroo..........",
    "............oooooooo............",
    "................................",
};

// Gives red, green, blue and alpha in that order. A character without a case, '.' included,
// becomes fully transparent, so a mistyped letter in the grid shows as a hole and not as an error.
std::array<uint8_t, 4> colour_of(char pixel)
{
    switch (pixel) {
    case 'o':
        return { 0x5a, 0x1e, 0x16, 0xff };
    case 'r':
        return { 0xb8, 0x32, 0x2a, 0xff };
    case 'R':
        return { 0xe5, 0x48, 0x3b, 0xff };
    case 'h':
        return { 0xf7, 0xa0, 0x8f, 0xff };
    case 'g':
        return { 0x2e, 0x7d, 0x32, 0xff };
    case 'G':
        return { 0x4c, 0xaf, 0x50, 0xff };
    case 'k':
        return { 0x2b, 0x1b, 0x17, 0xff };
    case 'p':
        return { 0xf4, 0x8f, 0xa6, 0xff };
    default:
        return { 0, 0, 0, 0 };
    }
}

RgbaFrame draw_icon()
{
    RgbaFrame frame { 32, 32, {} };
    // Room for 4096 bytes, four for each of 1024 pixels. The size is fixed here and not measured
    // from the grid, so each row must hold exactly 32 characters: one too few would shift every
    // pixel after it and leave the frame four bytes short.
    frame.rgba.reserve(32 * 32 * 4);
    for (std::string_view row : ICON_ROWS) {
        for (char pixel : row) {
            auto colour = colour_of(pixel);
            frame.rgba.insert(frame.rgba.end(), colour.begin(), colour.end());
        }
    }
    return frame;
}

} // namespace

RgbaFrame const& app_icon()
{
    // Drawn on the first call; the language makes this initialisation happen once even if threads
    // race to it.
    static RgbaFrame const ICON = draw_icon();
    return ICON;
}

TrayDeclaration tray_declaration()
{
    TrayDeclaration declaration;
    declaration.icon = app_icon();
    return declaration;
}

} // namespace tindrel::context
