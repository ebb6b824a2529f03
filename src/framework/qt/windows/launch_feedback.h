#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <string>

class QWindow;

namespace tindrel::framework {

// Ends the launch feedback a desktop starts when it hands the program a launch token before an action (GNOME's
// AppIndicator extension does so before Activate and a menu item's click): the token goes to the first web-view
// window the action shows, set on it before it maps, and the launch is declared over once it shows. The action may
// post the show to the event loop, so what it showed is judged once the tasks it posted have run: an action that
// shows nothing ends the launch then; one whose window waits for its page ends it when that window shows, or after
// SHOW_WAIT_MS at the latest. Main thread only.
class LaunchFeedback final : public QObject {
    Q_OBJECT
public:
    // What reaches the display; X11 startup notification unless a test gives its own.
    struct Display {
        std::function<void(QWindow* window, std::string const& token)> mark_window;
        std::function<void(std::string const& token)> end_launch;
    };

    // `window_show_pending` answers whether a window was asked to show and waits for its page.
    explicit LaunchFeedback(std::function<bool()> window_show_pending);
    LaunchFeedback(std::function<bool()> window_show_pending, Display display);
    ~LaunchFeedback() override;

    // Runs the action with the launch of `token` open; a launch still open from an earlier action ends first.
    void run(std::string const& token, std::function<void()> const& action);
    // The launch still waiting for a window; empty when none.
    std::string const& open_token() const { return m_token; }

    static constexpr int SHOW_WAIT_MS = 2500;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void settle(unsigned launch);
    void end();

    std::function<bool()> m_window_show_pending;
    Display m_display;
    std::string m_token;
    // Counts the launches, so that a stale settling of an earlier one leaves the current one alone.
    unsigned m_launch { 0 };
    QTimer m_wait;
};

} // namespace tindrel::framework
