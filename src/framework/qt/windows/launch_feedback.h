#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

class QWindow;

namespace tindrel::framework {

// Ends the launch feedback a desktop starts when it hands the program a launch token before an action (GNOME's
// AppIndicator extension does so before Activate and a menu item's click): the token goes to the first web-view
// window the action shows, set on it before it maps, and the launch is declared over once it shows. The action may
// post the show to the event loop, so what it showed is judged once the tasks it posted have run: an action that
// shows nothing ends the launch then; one whose window waits for its page ends it when that window shows, or after
// SHOW_WAIT_MS at the latest. Once the window hides again it no longer names the launch, so its next show is not
// taken for a launch that is long over. Main thread only.
class LaunchFeedback final : public QObject {
    Q_OBJECT
public:
    // What reaches the display; X11 startup notification unless a test gives its own.
    struct Display {
        std::function<void(QWindow* window, std::string const& token)> mark_window;
        std::function<void(std::string const& token)> end_launch;
        std::function<void(QWindow* window)> unmark_window;
    };

    // `window_show_pending` answers whether a window was asked to show and waits for its page.
    explicit LaunchFeedback(std::function<bool()> window_show_pending);
    LaunchFeedback(std::function<bool()> window_show_pending, Display display);
    ~LaunchFeedback() override;

    // Runs the action with the launch of `token` open; a launch still open from an earlier action ends first.
    void run(std::string const& token, std::function<void()> const& action);
    // The launch still waiting for a window; empty when none.
    std::string const& open_token() const { return m_token; }
    // Ends every launch not yet declared over at once: the one waiting for a window and those whose window has
    // just shown. For the program's exit, after which no queued task runs.
    void end_all();

    static constexpr int SHOW_WAIT_MS = 2500;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void settle(unsigned launch);
    void end();
    void finish_shown(std::string const& token);
    void unmark(QObject* view);

    std::function<bool()> m_window_show_pending;
    Display m_display;
    std::string m_token;
    // Counts the launches, so that a stale settling of an earlier one leaves the current one alone.
    unsigned m_launch { 0 };
    QTimer m_wait;
    // Launches whose window showed, to be declared over once it has mapped.
    std::vector<std::string> m_shown;
    // The views whose native window names a launch, until they hide.
    std::vector<QPointer<QObject>> m_marked;
};

} // namespace tindrel::framework
