// Build tool: draws the program's icon set from the pet atlas, one square PNG per size, as the hicolor theme
// lays it out: <output>/<size>x<size>/apps/<icon name>.png.
// Usage: app_icons <output directory> <icon name> <size>...
#include "window/canonical_pet/canonical_pet.h"

#include <QImage>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace tindrel;

// The atlas paints on a grid of 4 x 4 canvas pixels; one art pixel per grid cell keeps edges hard.
constexpr uint32_t ART_GRID = 4;

// The pet without the translucent shadow it stands on, which reads as a grey slab in a menu.
QImage art_pixels(RgbaFrame const& frame)
{
    QImage image(int(frame.width / ART_GRID), int(frame.height / ART_GRID), QImage::Format_RGBA8888);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            uint8_t const* p = frame.rgba.data() + (size_t(y) * ART_GRID * frame.width + size_t(x) * ART_GRID) * 4;
            image.setPixelColor(x, y, p[3] == 255 ? QColor(p[0], p[1], p[2], 255) : QColor(Qt::transparent));
        }
    return image;
}

QImage cropped_to_content(QImage const& image)
{
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0)
        return {};
    return image.copy(left, top, right - left + 1, bottom - top + 1);
}

// The pet centred on a transparent square with a small margin. Where a whole multiple of the art fills two thirds of
// the space or more it is scaled by that multiple and stays sharp; otherwise it is enlarged sharply and then scaled
// down smoothly.
QImage icon(QImage const& art, int size)
{
    int const space = size - 2 * std::max(1, size / 16);
    int const side = std::max(art.width(), art.height());
    // Where the margin leaves too little room for the art at its own size, the art fills the icon unscaled.
    int const whole = std::max(space / side, side <= size ? 1 : 0);
    QImage pet;
    if (whole >= 1 && side * whole * 3 >= space * 2) {
        pet = art.scaled(art.width() * whole, art.height() * whole, Qt::KeepAspectRatio, Qt::FastTransformation);
    } else {
        int const enlarge = std::max(1, (space * 4 + side - 1) / side);
        pet = art.scaled(art.width() * enlarge, art.height() * enlarge, Qt::KeepAspectRatio, Qt::FastTransformation)
                  .scaled(space, space, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    QImage canvas(size, size, QImage::Format_RGBA8888);
    canvas.fill(Qt::transparent);
    int const left = (size - pet.width()) / 2;
    int const top = (size - pet.height()) / 2;
    for (int y = 0; y < pet.height(); ++y)
        for (int x = 0; x < pet.width(); ++x)
            canvas.setPixelColor(left + x, top + y, pet.pixelColor(x, y));
    return canvas;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <output directory> <icon name> <size>...\n", argv[0]);
        return 2;
    }
    std::filesystem::path const output = argv[1];
    std::string const name = argv[2];
    // The tray's default pet, standing still.
    QImage const art = cropped_to_content(art_pixels(window::canonical_pet::canonical_pet_frame(
        window::settings::PetSpecies::Tomato, window::pet::PetBehavior::Idle, 0)));
    if (art.isNull()) {
        std::fprintf(stderr, "app_icons: the pet frame is empty\n");
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        int const size = std::atoi(argv[i]);
        if (size < 8 || size > 1024) {
            std::fprintf(stderr, "app_icons: icon size %s is not between 8 and 1024\n", argv[i]);
            return 2;
        }
        std::filesystem::path const directory = output / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
        std::error_code error;
        std::filesystem::create_directories(directory, error);
        std::filesystem::path const file = directory / (name + ".png");
        if (error || !icon(art, size).save(QString::fromStdString(file.string()), "PNG")) {
            std::fprintf(stderr, "app_icons: cannot write %s\n", file.c_str());
            return 1;
        }
    }
    return 0;
}
