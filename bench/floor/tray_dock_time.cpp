// Time from starting a program to its tray icon docking in an XEmbed tray: the tray host's panel
// (`trayer --widthtype request`) changes its width when an icon docks.
// Usage: tray_dock_time <panel window id> <program> [arguments...]; prints the milliseconds and ends
// the program.
#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: tray_dock_time <panel window id> <program> [arguments...]\n");
        return 2;
    }
    xcb_window_t const panel = xcb_window_t(std::strtoul(argv[1], nullptr, 0));
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "tray_dock_time: no X display\n");
        return 1;
    }
    // Structure events cover moves, resizes and restacking of the panel, so the event loop has to
    // pick out width changes itself.
    uint32_t const mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, panel, XCB_CW_EVENT_MASK, &mask);
    // The server handles requests in order, so the event mask is already set when the width is
    // read. A change after this reading therefore arrives as an event.
    auto* geometry = xcb_get_geometry_reply(x, xcb_get_geometry(x, panel), nullptr);
    if (!geometry) {
        std::fprintf(stderr, "tray_dock_time: no window %s\n", argv[1]);
        return 1;
    }
    uint16_t const empty_width = geometry->width;
    std::free(geometry);

    // The clock starts before the fork, so the printed time includes creating the process and
    // loading the program.
    auto const started = std::chrono::steady_clock::now();
    pid_t const child = fork();
    if (child == 0) {
        // A new session makes the child leader of its own process group, which lets the kill below
        // reach its descendants too.
        setsid();
        execv(argv[2], argv + 2);
        _exit(127);
    }
    int status = 1;
    pollfd watch { xcb_get_file_descriptor(x), POLLIN, 0 };
    for (;;) {
        if (poll(&watch, 1, 30000) <= 0) {
            std::fprintf(stderr, "tray_dock_time: no icon docked within 30 s\n");
            break;
        }
        bool docked = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
            // The top bit only marks an event sent by another client, so it is masked off before
            // the type is compared.
            if ((event->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY) {
                auto const* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
                docked = docked || (configure->window == panel && configure->width != empty_width);
            }
            std::free(event);
        }
        if (docked) {
            auto const elapsed = std::chrono::steady_clock::now() - started;
            std::printf("%.0f\n", std::chrono::duration<double, std::milli>(elapsed).count());
            status = 0;
            break;
        }
        if (xcb_connection_has_error(x))
            break;
    }
    // The negative id signals the whole group; waitpid then reaps the child itself.
    kill(-child, SIGTERM);
    waitpid(child, nullptr, 0);
    xcb_disconnect(x);
    return status;
}
