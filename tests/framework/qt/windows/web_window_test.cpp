#include "framework/qt/windows/web_window.h"

#include "context/assets.h"
#include "framework/qt/support/qt_test_app.h"
#include "framework/qt/web/scheme_handler.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <QWebEngineProfile>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <unistd.h>

namespace tindrel::framework {
namespace {

// What these tests wait for is the test's own doing (a page loading, a window mapping, a script's answer), which a busy
// machine can hold up for many seconds: waits are long, and only something that hangs meets them.
constexpr int OWN_WAIT_MS = 60'000;

// Spins the event loop until `done` holds or the time is up; answers `done`. `done` may spin the loop
// itself, so it is never asked while it is already being asked.
bool spin_until(std::function<bool()> const& done, int timeout_ms = OWN_WAIT_MS)
{
    QEventLoop loop;
    QTimer poll;
    bool asking = false;
    bool held = false;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (asking)
            return;
        asking = true;
        held = done();
        asking = false;
        if (held)
            loop.quit();
    });
    poll.start(20);
    QTimer::singleShot(timeout_ms, &loop, &QEventLoop::quit);
    loop.exec();
    return held;
}

// Runs a script in the window's page and answers its result as text, or "<none>" when the page
// never answered. The page may answer after the wait, or only as it goes: its answer lands in state the
// callback owns, never in this call's frame.
QString evaluate(QWebEnginePage* page, QString const& script, int timeout_ms = OWN_WAIT_MS / 2)
{
    struct Answer {
        QString text;
        bool given { false };
    };
    auto const answer = std::make_shared<Answer>();
    page->runJavaScript(script, [answer](QVariant const& result) {
        answer->text = result.toString();
        answer->given = true;
    });
    if (!spin_until([&answer] { return answer->given; }, timeout_ms))
        return QStringLiteral("<none>");
    return answer->text;
}

struct WebWindowFixture : ::testing::Test {
    static void SetUpTestSuite()
    {
        // Chromium refuses to run as root with its sandbox on, as the program itself knows.
        if (::geteuid() == 0)
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        register_app_scheme();
        testing::qt_test_application();
    }

    QWebEngineProfile profile;
    SchemeHandler* scheme = new SchemeHandler(context::AssetTable::embedded(), &profile);
    // Every request and every event the bridges send, in order: "request:<operation>", "event:<name>=<payload>".
    std::vector<std::string> log;
    std::vector<std::string> requests;
    std::vector<std::shared_ptr<QtWindow>> made_windows;
    std::shared_ptr<QtWindow> window;

    std::shared_ptr<QtWindow> make_window(WindowConfig const& config)
    {
        WebWindowServices services;
        services.profile = &profile;
        services.handle_request = [this](std::string_view operation, std::string_view args, PageBridge::Answer answer) {
            requests.emplace_back(operation);
            log.push_back("request:" + std::string(operation));
            if (operation == "fail")
                return answer(Err("it failed"));
            answer(std::string(args));
        };
        auto made = QtWindow::create(config, false, services);
        EXPECT_TRUE(made) << made.error();
        if (!made)
            return nullptr;
        made_windows.push_back(*made);
        return *made;
    }

    static WindowConfig settings_config()
    {
        return WindowConfig {
            .label = "settings", .title = "Settings", .url = "index.html?window=settings", .inner_size = { 440, 660 }
        };
    }

    void log_events_of(QtWindow& of)
    {
        auto* bridge = of.page() ? of.page()->findChild<PageBridge*>() : nullptr;
        ASSERT_NE(bridge, nullptr);
        QObject::connect(bridge, &PageBridge::event, [this](QString const& name, QString const& payload) {
            log.push_back(("event:" + name + "=" + payload).toStdString());
        });
    }

    static bool loaded(QWebEnginePage* page) { return page && evaluate(page, "document.readyState") == "complete"; }

    void SetUp() override
    {
        profile.installUrlSchemeHandler(APP_SCHEME, scheme);
        window = make_window(settings_config());
        ASSERT_TRUE(window);
        ASSERT_TRUE(window->load_page());
        ASSERT_TRUE(spin_until([&] { return loaded(page()); }))
            << "the program's own page never loaded: " << page()->url().toString().toStdString() << " "
            << evaluate(page(), "document.readyState").toStdString();
    }

    void TearDown() override
    {
        for (auto& made : made_windows)
            if (made->view())
                delete made->view();
        made_windows.clear();
        window.reset();
    }

    QWebEnginePage* page() const { return window->page(); }
};

// Page script must not be able to take a window away from the program's own page: not to a blank
// page, not to a foreign one, and the bridge must never serve what is not the program's page.
TEST_F(WebWindowFixture, navigation_away_from_the_programs_own_page_is_refused)
{
    QUrl const own = page()->url();
    ASSERT_EQ(own.toString(), "tindrel://localhost/index.html?window=settings");
    char const* const targets[] = {
        "about:blank",
        "about:blank#x",
        "https://example.invalid/",
        "file:///etc/passwd",
        "tindrel://elsewhere/index.html",
        "data:text/html,<p>hello</p>",
    };
    for (char const* target : targets) {
        evaluate(page(),
            QStringLiteral("location.href = %1; 'asked'")
                .arg(QString::fromStdString("\"" + std::string(target) + "\"")));
        // Time for the navigation to land (or be refused), then the window must be on its own page
        // with the bridge there.
        spin_until([&] { return page()->url() != own; }, 1'000);
        bool const settled = spin_until([&] {
            return page()->url() == own && evaluate(page(), "document.readyState") == "complete"
                && evaluate(page(), "typeof window.__TINDREL_IPC__") == "object";
        });
        EXPECT_TRUE(settled) << target << ": the window shows " << page()->url().toString().toStdString();
    }
}

TEST_F(WebWindowFixture, the_bridge_answers_with_ok_and_the_text_and_only_on_the_programs_own_page)
{
    auto* bridge = page()->findChild<PageBridge*>();
    ASSERT_NE(bridge, nullptr);
    requests.clear(); // the page's own start-up requests
    auto ok = bridge->request("timer_get_state", "{\"a\":1}");
    EXPECT_EQ(ok.value("ok").toBool(), true);
    EXPECT_EQ(ok.value("text").toString(), "{\"a\":1}");
    auto failed = bridge->request("fail", "{}");
    EXPECT_EQ(failed.value("ok").toBool(), false);
    EXPECT_EQ(failed.value("text").toString(), "it failed");
    EXPECT_EQ(requests, (std::vector<std::string> { "timer_get_state", "fail" }));

    QWebEnginePage elsewhere(&profile);
    elsewhere.setHtml("<p>not ours</p>");
    ASSERT_TRUE(spin_until([&] { return evaluate(&elsewhere, "document.readyState") == "complete"; }));
    std::vector<std::string> handled;
    auto* foreign = new PageBridge(
        [&](std::string_view operation, std::string_view, PageBridge::Answer answer) {
            handled.emplace_back(operation);
            answer(std::string("{}"));
        },
        &elsewhere);
    QVariantMap const refused = foreign->request("settings_get", "{}");
    EXPECT_FALSE(refused.value("ok").toBool());
    EXPECT_EQ(refused.value("text").toString(), "only the program's own pages may call it");
    EXPECT_TRUE(handled.empty()) << "the handler saw a foreign page's request";
}

// The helper above on a loaded machine: a page that answers after the wait is over must not write into the frame of
// the call that gave up on it (it crashed the tests that ran next).
TEST_F(WebWindowFixture, a_script_answer_that_comes_after_the_wait_is_dropped)
{
    EXPECT_EQ(evaluate(page(), "const from = Date.now(); while (Date.now() - from < 1500) {} 'late'", 100), "<none>");
    spin_until([] { return false; }, 3000); // the late answer arrives meanwhile
    EXPECT_EQ(evaluate(page(), "'next'"), "next");
}

// A hidden page is handed only the newest of a latest-only event, and still in order with every other event.
TEST_F(WebWindowFixture, a_hidden_window_holds_only_the_newest_latest_only_event_until_shown_or_another_event)
{
    auto* bridge = page()->findChild<PageBridge*>();
    ASSERT_NE(bridge, nullptr);
    std::vector<std::string> sent;
    QObject::connect(bridge, &PageBridge::event,
        [&](QString const& name, QString const& payload) { sent.push_back((name + "=" + payload).toStdString()); });
    ASSERT_FALSE(*window->is_visible());

    window->deliver_latest("tick", "1");
    window->deliver_latest("tick", "2");
    window->deliver_latest("other", "a");
    EXPECT_TRUE(sent.empty()) << "a hidden page is not woken for them";
    window->deliver("changed", "x");
    EXPECT_EQ(sent, (std::vector<std::string> { "tick=2", "other=a", "changed=x" }));

    sent.clear();
    window->deliver_latest("tick", "3");
    window->deliver_latest("tick", "4");
    ASSERT_TRUE(window->show());
    ASSERT_TRUE(spin_until([&] { return window->view()->isVisible(); }));
    EXPECT_EQ(sent, (std::vector<std::string> { "tick=4" })) << "the page is current when it shows";

    sent.clear();
    window->deliver_latest("tick", "5");
    EXPECT_EQ(sent, (std::vector<std::string> { "tick=5" })) << "a shown page gets each at once";
}

// A page loads only when it is needed: a hidden page costs its process CPU on every wake-up.
TEST_F(WebWindowFixture, a_page_loads_only_once_its_window_shows_is_addressed_or_works_hidden)
{
    auto lazy = make_window(WindowConfig { .label = "activity", .url = "index.html?window=activity" });
    WindowConfig hidden_worker = settings_config();
    hidden_worker.label = "worker";
    hidden_worker.works_hidden = true;
    auto worker = make_window(hidden_worker);
    ASSERT_TRUE(lazy && worker);

    lazy->deliver("timer:tick", "{}");
    lazy->deliver_latest("timer:tick", "{}");
    ASSERT_TRUE(lazy->set_position({ 10, 20 }));
    ASSERT_TRUE(lazy->set_size({ 300, 200 }));
    ASSERT_TRUE(lazy->set_always_on_top(true));
    spin_until([] { return false; }, 300);
    EXPECT_EQ(lazy->page(), nullptr) << "events for every page and the window's geometry load no page";
    EXPECT_TRUE(spin_until([&] { return loaded(worker->page()); })) << "a page that works hidden loads at once";
}

// The first show waits for the page, so the window never shows an empty frame; a hide meanwhile wins.
TEST_F(WebWindowFixture, a_first_show_waits_for_the_page_and_a_hide_meanwhile_cancels_it)
{
    auto shown = make_window(WindowConfig { .label = "popover", .url = "index.html?window=popover" });
    auto cancelled = make_window(WindowConfig { .label = "activity", .url = "index.html?window=activity" });
    ASSERT_TRUE(shown && cancelled);

    QElapsedTimer since_show;
    since_show.start();
    ASSERT_TRUE(shown->show());
    ASSERT_TRUE(shown->set_focus());
    EXPECT_TRUE(*shown->is_visible()) << "the window counts as shown from the call on";
    ASSERT_NE(shown->page(), nullptr);
    bool loaded_when_mapped = false;
    ASSERT_TRUE(spin_until([&] {
        if (!shown->view()->isVisible())
            return false;
        loaded_when_mapped = loaded(shown->page());
        return true;
    }));
    // A page slower than the wait (a loaded machine) shows unloaded once the wait is over, never before.
    EXPECT_TRUE(loaded_when_mapped || since_show.elapsed() >= QtWindow::FIRST_SHOW_WAIT_MS)
        << "mapped after " << since_show.elapsed() << " ms with the page still loading";

    ASSERT_TRUE(cancelled->show());
    ASSERT_TRUE(cancelled->hide());
    EXPECT_FALSE(*cancelled->is_visible());
    spin_until([] { return false; }, QtWindow::FIRST_SHOW_WAIT_MS + 500);
    EXPECT_FALSE(cancelled->view()->isVisible()) << "the hide came after the show and must win";
    EXPECT_TRUE(spin_until([&] { return loaded(cancelled->page()); })) << "the page loads on for the next show";
}

// On a loaded desktop a page's first frame after a show can miss the screen, and a still page draws no other: once the
// shown window is exposed, the page is made to draw anew (a mark put in and taken out again), at each show.
TEST_F(WebWindowFixture, each_show_makes_the_page_draw_anew_once_the_window_is_exposed)
{
    // The program's page itself, not the blank one the engine may still be showing.
    ASSERT_TRUE(spin_until([&] { return evaluate(page(), "typeof window.__TINDREL_IPC__") == "object"; }));
    ASSERT_EQ(evaluate(page(), R"((() => {
        window.marks = 0;
        new MutationObserver((changes) => changes.forEach((c) => { window.marks += c.addedNodes.length; }))
            .observe(document.documentElement, { childList: true });
        return "watching";
    })())"),
        "watching");
    QString const children = evaluate(page(), "String(document.documentElement.children.length)");
    int const per_show = 1 + int(std::size(QtWindow::PRESENT_AGAIN_MS));
    for (int show = 1; show <= 2; ++show) {
        SCOPED_TRACE(show);
        ASSERT_TRUE(window->show());
        EXPECT_TRUE(spin_until([&] { return evaluate(page(), "String(window.marks)").toInt() >= show * per_show; }))
            << evaluate(page(), "String(window.marks)").toStdString() << " marks";
        spin_until([] { return false; }, 400);
        EXPECT_EQ(evaluate(page(), "String(document.documentElement.children.length)"), children)
            << "every mark is taken out again";
        ASSERT_TRUE(window->hide());
    }
    EXPECT_EQ(evaluate(page(), "String(window.marks)").toInt(), 2 * per_show) << "a hidden window asks for nothing";
}

// An event for one window alone loads its page and reaches it once the page listens, which it does before its first
// request; the events before that keep their order.
TEST_F(WebWindowFixture, events_for_one_window_load_its_page_and_wait_for_its_first_request)
{
    auto addressed = make_window(WindowConfig { .label = "update", .url = "index.html?window=update" });
    ASSERT_TRUE(addressed);
    log.clear();
    addressed->deliver_addressed("update:check", "\"automatic\"");
    ASSERT_NE(addressed->page(), nullptr);
    log_events_of(*addressed);
    addressed->deliver_addressed("test:second", "{}");
    addressed->deliver("settings:changed", "{}"); // an event for every page is sent at once, as to any page

    ASSERT_TRUE(spin_until([&] { return std::ranges::count(log, std::string("event:test:second={}")) == 1; }));
    auto const at = [&](std::string const& entry) { return size_t(std::ranges::find(log, entry) - log.begin()); };
    // The held events go out, in their order, as the page's first request arrives and before it is handled (the
    // log names a request when it is handled); the other windows' requests may come anywhere around them.
    size_t const first = at("event:update:check=\"automatic\"");
    ASSERT_LT(first + 2, log.size());
    EXPECT_EQ(log[first + 1], "event:test:second={}");
    EXPECT_TRUE(log[first + 2].starts_with("request:")) << log[first + 2];
    EXPECT_LT(at("event:settings:changed={}"), first) << "an event for every page is not held";

    log.clear();
    addressed->deliver_addressed("update:check", "\"manual\"");
    EXPECT_EQ(log, (std::vector<std::string> { "event:update:check=\"manual\"" })) << "after it, each goes at once";
}

// The window manager's frame counts against the room: a fixed-size window taller than the free area shrinks so
// that its title bar and its content end inside it, and a window that fits keeps its own size.
TEST(FitInnerSize, the_frame_counts_against_the_room_and_the_own_size_is_the_most)
{
    struct Case {
        char const* name;
        Size own;
        Size room;
        QMargins frame; // left, top, right, bottom
        QSize fitted;
    };
    Case const cases[] = {
        { "activity under a title bar on a 768-px screen", { 680, 736 }, { 1366, 736 }, { 0, 37, 0, 0 }, { 680, 699 } },
        { "the same without a frame", { 680, 736 }, { 1366, 736 }, {}, { 680, 736 } },
        { "room to spare keeps the own size", { 440, 660 }, { 1920, 1040 }, { 4, 30, 4, 4 }, { 440, 660 } },
        { "side borders and a bottom border", { 1400, 900 }, { 1366, 736 }, { 5, 30, 7, 6 }, { 1354, 700 } },
        { "a fractional room rounds down", { 680, 736 }, { 1366, 735.6 }, { 0, 37, 0, 0 }, { 680, 698 } },
        { "a frame larger than the room leaves one pixel", { 680, 736 }, { 20, 20 }, { 15, 30, 15, 0 }, { 1, 1 } },
    };
    for (auto const& test : cases)
        EXPECT_EQ(fit_inner_size(test.own, test.room, test.frame), test.fitted) << test.name;
}

TEST_F(WebWindowFixture, escape_is_a_window_event_only_where_the_config_asks_for_it)
{
    auto popover = make_window(WindowConfig { .label = "popover",
        .title = "Timer",
        .url = "index.html?window=popover",
        .inner_size = { 320, 365 },
        .decorations = false,
        .reports_escape = true });
    ASSERT_TRUE(popover);
    std::vector<WindowEventKind> popover_events;
    std::vector<WindowEventKind> settings_events;
    popover->on_window_event([&](WindowEvent& event) { popover_events.push_back(event.kind); });
    window->on_window_event([&](WindowEvent& event) { settings_events.push_back(event.kind); });

    // Each window is shown and active in turn, and gets Escape as a key from the window system.
    auto const press_escape_in = [](QtWindow& in) {
        ASSERT_TRUE(in.show());
        in.view()->activateWindow();
        ASSERT_TRUE(spin_until([&] { return in.view()->isActiveWindow(); }));
        QTest::keyClick(in.view()->windowHandle(), Qt::Key_Escape);
        QCoreApplication::processEvents();
    };
    press_escape_in(*popover);
    EXPECT_EQ(std::ranges::count(popover_events, WindowEventKind::EscapePressed), 1);
    press_escape_in(*window);
    EXPECT_EQ(std::ranges::count(settings_events, WindowEventKind::EscapePressed), 0) << "the page keeps its Escape";
    EXPECT_EQ(std::ranges::count(popover_events, WindowEventKind::EscapePressed), 1);
}

} // namespace
} // namespace tindrel::framework
