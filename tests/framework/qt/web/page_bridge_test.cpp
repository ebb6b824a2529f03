#include "framework/qt/web/page_bridge.h"
#include "framework/qt/support/qt_test_app.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace tindrel::framework {
namespace {

// A bridge whose handler answers "now:<text>" at once and keeps every other request for the test to answer.
struct PageBridgeFixture : ::testing::Test {
    PageBridgeFixture() { testing::qt_test_application(); }

    std::map<std::string, PageBridge::Answer> held;
    std::vector<std::string> sent; // the answers that reached the page through `answered`, in order
    PageBridge bridge { [this](std::string_view operation, std::string_view, PageBridge::Answer answer) {
                           std::string const op(operation);
                           if (op.starts_with("now:"))
                               answer(op.substr(4));
                           else
                               held.emplace(op, std::move(answer));
                       },
        nullptr };

    void SetUp() override
    {
        QObject::connect(&bridge, &PageBridge::answered, [this](double ticket, bool ok, QString const& text) {
            sent.push_back(std::to_string(int(ticket)) + (ok ? " ok " : " failed ") + text.toStdString());
        });
    }

    QVariantMap ask(char const* operation) { return bridge.request(QString::fromUtf8(operation), "{}"); }
};

TEST_F(PageBridgeFixture, answers_reach_the_page_in_the_order_it_asked)
{
    EXPECT_EQ(ask("later:slow").value("ticket").toDouble(), 0);
    EXPECT_EQ(ask("now:quick").value("ticket").toDouble(), 1) << "a quick answer waits behind an open one";
    EXPECT_EQ(ask("later:second").value("ticket").toDouble(), 2);
    held.at("later:second")("2");
    EXPECT_TRUE(sent.empty()) << "nothing passes the first open request";
    held.at("later:slow")(Err("locked"));
    EXPECT_EQ(sent, (std::vector<std::string> { "0 failed locked", "1 ok quick", "2 ok 2" }));

    // With nothing open any more, the next quick answer returns with its call again.
    EXPECT_EQ(ask("now:7").value("text").toString(), "7");
    EXPECT_EQ(sent.size(), 3u);
}

TEST_F(PageBridgeFixture, an_answer_after_the_bridge_is_gone_reaches_nobody)
{
    PageBridge::Answer kept;
    auto* bridge = new PageBridge(
        [&kept](std::string_view, std::string_view, PageBridge::Answer answer) { kept = std::move(answer); }, nullptr);
    bridge->request("later", "{}");
    delete bridge;
    kept("late"); // must not touch the deleted bridge
}

} // namespace
} // namespace tindrel::framework
