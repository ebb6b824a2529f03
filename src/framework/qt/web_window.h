#pragma once

#include "framework/qt/page_bridge.h"
#include "framework/window.h"

#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <functional>
#include <memory>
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

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

struct WebWindowServices {
    QWebEngineProfile* profile { nullptr };
    PageBridge::Handler handle_request;
    std::function<void(std::string const& label, bool focused)> focus_changed;
};

// A web-view window by label, on Qt. Main thread only.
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
    std::optional<Rect> native_frame() override;
    void set_native_top_left(Point appkit_top_left) override;
    std::optional<Rect> fit_native_frame(Size max) override;

    // Events for this window's page (main thread).
    void deliver(QString const& name, QString const& payload_json);
    // An event whose newest payload is all the page needs: while the window is hidden only the newest is kept,
    // and it goes out before the next other event or when the window shows. A hidden page then wakes only
    // when there is something new to it.
    void deliver_latest(QString const& name, QString const& payload_json);
    WebView* view() const { return m_view; }

private:
    explicit QtWindow(WindowConfig config)
        : m_config(std::move(config))
    {
    }
    Result<void> alive() const;
    void dispatch(WindowEvent& event);
    void send_held_events();

    WindowConfig m_config;
    QPointer<WebView> m_view;
    QPointer<PageBridge> m_bridge;
    bool m_skip_taskbar { false };
    bool m_standalone { false };
    bool m_skip_taskbar_when_not_standalone { false };
    std::vector<std::function<void(WindowEvent&)>> m_handlers;
    // Held while hidden: name and payload, oldest first, one per name.
    std::vector<std::pair<QString, QString>> m_held_events;
};

} // namespace tindrel::framework
