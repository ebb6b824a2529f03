#include "framework/qt/web_window.h"

#include "context/assets.h"
#include "framework/qt/scheme_handler.h"
#include "framework/qt/support/qt_test_app.h"

#include <QEventLoop>
#include <QTimer>
#include <QWebEngineProfile>
#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

namespace tindrel::framework {
namespace {

// Spins the event loop until `done` holds or the time is up; answers `done`. `done` may spin the loop
// itself, so it is never asked while it is already being asked.
bool spin_until(std::function<bool()> const& done, int timeout_ms = 20'000)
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
// never answered.
QString evaluate(QWebEnginePage* page, QString const& script)
{
    QString answer = "<none>";
    bool answered = false;
    page->runJavaScript(script, [&](QVariant const& result) {
        answer = result.toString();
        answered = true;
    });
    spin_until([&] { return answered; }, 10'000);
    return answer;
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
    std::vector<std::string> requests;
    std::shared_ptr<QtWindow> window;

    void SetUp() override
    {
        profile.installUrlSchemeHandler(APP_SCHEME, scheme);
        WebWindowServices services;
        services.profile = &profile;
        services.handle_request = [this](std::string_view operation, std::string_view args, PageBridge::Answer answer) {
            requests.emplace_back(operation);
            if (operation == "fail")
                return answer(Err("it failed"));
            answer(std::string(args));
        };
        auto made = QtWindow::create(WindowConfig { .label = "settings",
                                         .title = "Settings",
                                         .url = "index.html?window=settings",
                                         .inner_size = { 440, 660 } },
            false, services);
        ASSERT_TRUE(made) << made.error();
        window = *made;
        ASSERT_TRUE(spin_until([&] { return evaluate(page(), "document.readyState") == "complete"; }))
            << "the program's own page never loaded: " << page()->url().toString().toStdString() << " "
            << evaluate(page(), "document.readyState").toStdString();
    }

    void TearDown() override
    {
        if (window && window->view())
            delete window->view();
        window.reset();
    }

    QWebEnginePage* page() const { return window->view()->page(); }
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
    EXPECT_EQ(sent, (std::vector<std::string> { "tick=4" })) << "the page is current when it shows";

    sent.clear();
    window->deliver_latest("tick", "5");
    EXPECT_EQ(sent, (std::vector<std::string> { "tick=5" })) << "a shown page gets each at once";
}

} // namespace
} // namespace tindrel::framework
