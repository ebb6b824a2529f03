/*
 * Makes rival claims to one service name over separate connections to a private session bus and
 * checks what each claim reports. The fixture opens connections by name and remembers them, so
 * each test can play several program starts inside one process. A claim ends as first, already
 * running or without a bus, and its problem text tells a plain outcome from a troubled one.
 */
#include "framework/qt/single_instance.h"
#include "framework/qt/support/private_bus.h"
#include "framework/qt/support/qt_test_app.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace tindrel::framework {
namespace {

QString const SERVICE = QStringLiteral("com.tindrel.desktop");

// A session bus of the test's own; every start below is one connection to it.
struct SingleInstance : ::testing::Test {
    QCoreApplication& application = testing::ensure_core_application();
    testing::PrivateBus bus;
    // Qt keeps bus connections in a table for the whole process, so the names are collected here
    // and dropped in TearDown.
    QStringList connections;

    void SetUp() override
    {
        ASSERT_FALSE(bus.address.isEmpty()) << bus.problem;
    }

    void TearDown() override
    {
        for (QString const& name : connections)
            QDBusConnection::disconnectFromBus(name);
    }

    QDBusConnection start(QString const& name)
    {
        connections << name;
        return QDBusConnection::connectToBus(bus.address, name);
    }
};

TEST_F(SingleInstance, a_later_start_asks_the_first_to_show_its_popover_and_the_name_frees_when_it_ends)
{
    // Atomic because the callback runs on the loop thread while this thread reads the count.
    std::atomic<int> asked { 0 };
    InstanceClaim first = claim_single_instance(start("first"), SERVICE, [&] { ++asked; });
    ASSERT_EQ(first.kind, InstanceClaimKind::First) << first.problem;

    // The first start answers from an event loop of its own while this thread waits for the answer.
    QThread loop;
    loop.start();
    first.owner->moveToThread(&loop);
    InstanceClaim second = claim_single_instance(start("second"), SERVICE, [] {});
    EXPECT_EQ(second.kind, InstanceClaimKind::AlreadyRunning);
    EXPECT_EQ(second.problem, "");
    EXPECT_EQ(second.owner, nullptr);
    EXPECT_EQ(asked, 1);
    InstanceClaim third = claim_single_instance(start("third"), SERVICE, [] {});
    EXPECT_EQ(third.kind, InstanceClaimKind::AlreadyRunning);
    EXPECT_EQ(asked, 2);
    loop.quit();
    loop.wait();

    // Dropping the connection makes the bus release the name, which stands in for the first
    // program ending.
    QDBusConnection::disconnectFromBus("first");
    InstanceClaim after = claim_single_instance(start("after"), SERVICE, [] {});
    EXPECT_EQ(after.kind, InstanceClaimKind::First) << after.problem;
}

TEST_F(SingleInstance, a_holder_that_does_not_answer_still_counts_as_running)
{
    // The name is taken directly, not through claim_single_instance, so nothing here handles the
    // request to show the popover.
    QDBusConnection squatter = start("squatter");
    ASSERT_TRUE(squatter.registerService(SERVICE));
    InstanceClaim later = claim_single_instance(
        start("later"), SERVICE, [] {}, 2000);
    EXPECT_EQ(later.kind, InstanceClaimKind::AlreadyRunning);
    EXPECT_NE(later.problem, "");
}

TEST_F(SingleInstance, without_a_bus_the_program_runs_and_says_why)
{
    InstanceClaim claim = claim_single_instance(
        QDBusConnection::connectToBus(bus.file("no-bus-here"), "nowhere"), SERVICE, [] {});
    // This connection bypassed start(), so its name is added by hand for TearDown.
    connections << "nowhere";
    EXPECT_EQ(claim.kind, InstanceClaimKind::NoBus);
    EXPECT_NE(claim.problem, "");
}

} // namespace
} // namespace tindrel::framework
