// Shows native panels on a real display for a manual check (tests/framework/qt/panel_demo.sh drives it):
// a pet that can be dragged, a click-through veil over a target panel, a button panel, and both mouse monitors.
// Every event it receives is printed on standard output.

#include "framework/qt/windows/qt_mouse_monitors.h"
#include "framework/qt/windows/qt_native_panel.h"

#include <QApplication>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

using namespace tindrel;
using namespace tindrel::framework;

namespace {

// A frame made by a function from pixel (x, y) to RGBA.
template <typename Paint> RgbaFrame make_frame(uint32_t width, uint32_t height, Paint paint)
{
    RgbaFrame frame { width, height, std::vector<uint8_t>(size_t(width) * height * 4) };
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            auto const [r, g, b, a] = paint(x, y);
            uint8_t* p = &frame.rgba[(size_t(y) * width + x) * 4];
            p[0] = r, p[1] = g, p[2] = b, p[3] = a;
        }
    return frame;
}

struct Rgba {
    uint8_t r, g, b, a;
};

RgbaFrame pet_picture()
{
    return make_frame(120, 120, [](uint32_t x, uint32_t y) {
        double const d = std::hypot(x - 59.5, y - 59.5);
        if (d > 50)
            return Rgba { 0, 0, 0, 0 };
        if (d > 46)
            return Rgba { 60, 30, 10, 255 };
        // A pixel checker in the top-left quarter shows that pixels are drawn 1:1.
        if (x < 60 && y < 60 && (x + y) % 2 == 0)
            return Rgba { 255, 255, 255, 255 };
        return Rgba { 240, 140, 40, 255 };
    });
}

RgbaFrame bubble_picture(bool pressed)
{
    return make_frame(190, 64, [pressed](uint32_t x, uint32_t y) {
        bool const border = x < 3 || y < 3 || x > 186 || y > 60;
        if (border)
            return Rgba { 45, 28, 23, 255 };
        return pressed ? Rgba { 230, 200, 150, 255 } : Rgba { 255, 240, 210, 255 };
    });
}

void print(std::string const& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string point(Point p)
{
    return "(" + std::to_string(int(std::lround(p.x))) + "," + std::to_string(int(std::lround(p.y))) + ")";
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int const seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    std::map<NativeWindowNumber, std::string> names;

    // The pet: 120 x 120, top-left 100 points from the left and 800 up (100 down from the top of a 900-point screen).
    auto pet = create_qt_native_panel({ .content_rect = { 100, 680, 120, 120 }, .level = 25 });
    pet->set_image(pet_picture(), ImageScaling::None);
    names[pet->window_number()] = "pet";
    Point grab_global;
    Point grab_top_left;
    pet->on_mouse([&](NativeMouseEvent const& event) {
        static char const* const kinds[] = { "down", "dragged", "up" };
        print(std::string("pet ") + kinds[int(event.kind)] + " at " + point(event.location) + " in window "
            + point(event.location_in_window));
        Rect const f = pet->frame();
        if (event.kind == NativeMouseEventKind::Down) {
            grab_global = event.location;
            grab_top_left = { f.x, f.y + f.height };
        } else if (event.kind == NativeMouseEventKind::Dragged) {
            pet->set_frame_top_left({ grab_top_left.x + event.location.x - grab_global.x,
                grab_top_left.y + event.location.y - grab_global.y });
        }
    });

    // A target that takes clicks, under a click-through veil on a higher level.
    auto target = create_qt_native_panel({ .content_rect = { 600, 300, 200, 100 }, .level = 25 });
    target->set_image(make_frame(1, 1,
                          [](uint32_t, uint32_t) {
                              return Rgba { 40, 80, 220, 255 };
                          }),
        ImageScaling::AxesIndependently);
    names[target->window_number()] = "target";
    target->on_mouse([&](NativeMouseEvent const& event) {
        if (event.kind == NativeMouseEventKind::Down)
            print("target down at " + point(event.location));
    });
    auto veil = create_qt_native_panel(
        { .content_rect = { 550, 150, 300, 200 }, .level = 101, .ignores_mouse_events = true });
    veil->set_image(make_frame(30, 20,
                        [](uint32_t x, uint32_t) {
                            return Rgba { 40, uint8_t(120 + x * 4), 40, 255 };
                        }),
        ImageScaling::AxesIndependently);
    veil->set_alpha(0.6);
    names[veil->window_number()] = "veil";
    veil->on_mouse([&](NativeMouseEvent const&) { print("veil got a mouse event"); });

    // A button with its title, like the quick-action bubble, above the pet.
    auto bubble = create_qt_native_panel({ .content_rect = { 300, 736, 190, 64 }, .level = 101 });
    NativeButton button;
    button.image = bubble_picture(false);
    button.pressed_image = bubble_picture(true);
    button.title = "\u2003\u2003\u2003START FOCUS";
    button.title_color = { 0.176, 0.11, 0.09, 1 };
    button.title_baseline_offset = 6;
    bubble->set_button(button, [] { print("bubble pressed"); });
    names[bubble->window_number()] = "bubble";

    QtMouseMonitors monitors;
    monitors.add_global([] { print("global press"); });
    monitors.add_local_with_window([&](NativeWindowNumber window) {
        auto it = names.find(window);
        print("local press in " + (it == names.end() ? std::string("another window") : it->second));
    });

    for (auto* panel : { pet.get(), target.get(), veil.get(), bubble.get() })
        panel->order_front();
    print(std::string("ready, global presses read: ") + (monitors.watches_outside() ? "yes" : "no"));

    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    int const status = app.exec();
    Rect const f = pet->frame();
    print("pet top-left at exit " + point({ f.x, f.y + f.height }));
    return status;
}
