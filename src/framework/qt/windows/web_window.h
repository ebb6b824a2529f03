#pragma once

#include "framework/qt/web/page_bridge.h"
#include "framework/window.h"

#include <QMargins>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QWebEngineProfile;

namespace tindrel::framework {

// A page that stays on the program's own scheme: a privileged bridge must never reach a foreign page.
// Navigations that never ask (about:blank) are undone by loading the window's own page again.
class AppPage final : public QWebEnginePage {
    Q_OBJECT
public:
    AppPage(QWebEngineProfile* profile, QUrl home, QObject* parent);

protected:
    bool acceptNavigationRequest(QUrl const& url, NavigationType type, bool is_main_frame) override;

private:
    QUrl m_home;
};

// The top-level web view of one window; reports activation changes and close requests.
class WebView final : public QWebEngineView {
    Q_OBJECT
public:
    using QWebEngineView::QWebEngineView;

    std::function<void(bool active)> on_activation;
    std::function<bool()> on_close_request; // true keeps the window open
    // Called when the native window is exposed (mapped, or uncovered) while the view is shown.
    std::function<void()> on_exposed;

    // Follows the exposure of the current native window; again after the native window was made anew.
    void watch_exposure();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The inner size of a window of inner size `own` whose frame (the window manager's decorations) has the widths
// `frame`, so that the frame ends inside `room`; all in logical pixels. Never larger than `own`, never below 1.
QSize fit_inner_size(Size own, Size room, QMargins frame);

struct WebWindowServices {
    QWebEngineProfile* profile { nullptr };
    PageBridge::Handler handle_request;
    std::function<void(std::string const& label, bool focused)> focus_changed;
};

// A web-view window by label, on Qt. Main thread only.
// The page loads when the window first shows, is first sent an event of its own or is asked to, or at once
// for a page that works hidden. A first show waits (briefly) for the page's first load, so the window never
// shows an empty frame.
class QtWindow final : public Window {
public:
    static Result<std::shared_ptr<QtWindow>> create(
        WindowConfig const& config, bool transparent_background, WebWindowServices const& services);

    std::string const& label() const override { return m_config.label; }
    Result<void> show() override;
    Result<void> hide() override;
    Result<void> set_focus() override;
    Result<bool> is_visible() override;
    Result<void> set_position(Point logical_top_left) override;
    Result<void> set_size(Size logical) override;
    Result<void> set_always_on_top(bool on_top) override;
    Result<void> set_title(std::string const& title) override;
    void on_window_event(std::function<void(WindowEvent&)> handler) override;
    Result<void> set_standalone(bool standalone) override;
    bool is_standalone() const override { return m_standalone; }
    Result<void> load_page() override;
    std::optional<Rect> native_frame() override;
    void set_native_top_left(Point appkit_top_left) override;
    std::optional<Rect> fit_native_frame(Size max) override;
    std::optional<uint64_t> native_window_number() override;

    // Events for every page (main thread). A page that has not loaded misses them: it reads the state it shows
    // when it loads.
    void deliver(QString const& name, QString const& payload_json);
    // An event whose newest payload is all the page needs: while the window is hidden only the newest is kept,
    // and it goes out before the next other event or when the window shows. A hidden page then wakes only
    // when there is something new to it.
    void deliver_latest(QString const& name, QString const& payload_json);
    // An event for this window alone: it loads the page, and waits for the page's first request, when the page
    // has subscribed to what it listens to.
    void deliver_addressed(QString const& name, QString const& payload_json);
    WebView* view() const { return m_view; }
    // The page, once it has been created.
    AppPage* page() const { return m_page; }

    // How long a first show waits for the page to load before the window shows anyway.
    static constexpr int FIRST_SHOW_WAIT_MS = 1500;
    // How long a fit before a show waits for the window manager to tell the frame it will draw.
    static constexpr int FRAME_EXTENTS_WAIT_MS = 300;
    // After a show, how often and how long the window is looked at for the frame the manager drew around it.
    static constexpr int FRAMED_POLL_MS = 50;
    static constexpr int FRAMED_WAIT_MS = 3000;
    // Once a shown window is exposed, its page is asked for a new frame then and again after each of these delays.
    static constexpr int PRESENT_AGAIN_MS[] = { 250, 1000 };

private:
    bool frameless() const;
    void move_frame_to(QPoint top_left);
    explicit QtWindow(WindowConfig config)
        : m_config(std::move(config))
    {
    }
    Result<void> alive() const;
    void dispatch(WindowEvent& event);
    void send_held_events();
    void show_now();
    void finish_pending_show();
    void page_asked();
    QMargins frame_margins();
    void fit_once_framed(int polls_left, unsigned show_count);
    void fit_to_drawn_frame(QMargins frame, QPoint inner_top_left);
    void exposed();
    void present_again(unsigned show_count, size_t retry);

    WindowConfig m_config;
    std::weak_ptr<QtWindow> m_self;
    WebWindowServices m_services;
    QUrl m_home;
    QString m_bootstrap_script;
    bool m_transparent_page { false };
    QPointer<WebView> m_view;
    QPointer<AppPage> m_page;
    QPointer<PageBridge> m_bridge;
    bool m_page_loaded { false };
    bool m_page_has_asked { false };
    bool m_show_pending { false };
    bool m_focus_pending { false };
    bool m_skip_taskbar { false };
    bool m_standalone { false };
    bool m_skip_taskbar_when_not_standalone { false };
    // The room of the last fit, and the frame it counted.
    std::optional<Size> m_fit_room;
    QMargins m_fit_frame;
    // Counts shows and hides: a look for the frame after a show ends when the window has been hidden since.
    unsigned m_show_count { 0 };
    // The show whose exposure has asked the page for new frames already.
    unsigned m_presented_show { 0 };
    std::vector<std::function<void(WindowEvent&)>> m_handlers;
    // Held while hidden: name and payload, oldest first, one per name.
    std::vector<std::pair<QString, QString>> m_held_events;
    // Events for this window alone that came before its page's first request, oldest first.
    std::vector<std::pair<QString, QString>> m_addressed_until_asked;
};

} // namespace tindrel::framework
