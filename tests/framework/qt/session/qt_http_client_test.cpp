#include "framework/qt/session/qt_http_client.h"
#include "framework/qt/support/owned_process.h"
#include "framework/qt/support/qt_test_app.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace tindrel::framework {
namespace {

// A loopback HTTPS server with a certificate made for this test; nothing else trusts it.
struct LoopbackHttps : ::testing::Test {
    QTemporaryDir folder;
    QProcess server;
    int port { 0 };
    std::string const artifact = std::string(700000, 'a') + "end"; // more than one read of the client

    void SetUp() override
    {
        testing::ensure_core_application();
        ASSERT_TRUE(folder.isValid());
        ASSERT_EQ(QProcess::execute(QStringLiteral("bash"),
                      { QStringLiteral(TINDREL_SOURCE_DIR "/tests/support/make_test_certificate.sh"), folder.path() }),
            0)
            << "openssl could not make the test certificate";
        std::ofstream(folder.filePath("artifact").toStdString(), std::ios::binary) << artifact;
        testing::start_owned(server, QStringLiteral("python3"),
            { QStringLiteral(TINDREL_SOURCE_DIR "/tests/support/https_test_server.py"), folder.filePath("cert.pem"),
                folder.filePath("key.pem"), folder.path() });
        ASSERT_TRUE(testing::wait_for_line(server)) << server.readAllStandardError().toStdString();
        port = QString::fromUtf8(server.readLine()).trimmed().split(' ').value(1).toInt();
        ASSERT_GT(port, 0);
    }

    void TearDown() override
    {
        server.closeWriteChannel();
        if (!server.waitForFinished(3000))
            server.kill();
    }

    std::string url(std::string const& path) const { return "https://127.0.0.1:" + std::to_string(port) + path; }

    QList<QSslCertificate> test_certificate() const { return QSslCertificate::fromPath(folder.filePath("cert.pem")); }

    struct Outcome {
        std::optional<std::expected<std::vector<uint8_t>, HttpFailure>> result;
        std::optional<std::optional<uint64_t>> started;
        std::string chunks;
    };

    // `keep_taking` answers whether the receiver takes the next piece, given what it took so far. A transfer that
    // outlasts the wait goes on while the client lives: what it reports then lands in the callbacks' own copy.
    Outcome get(
        QtHttpClient& client, HttpRequest request,
        std::function<bool(std::string const&)> keep_taking = [](std::string const&) { return true; })
    {
        auto outcome = std::make_shared<Outcome>();
        HttpCallbacks callbacks;
        callbacks.started = [outcome](std::optional<uint64_t> length) { outcome->started = length; };
        callbacks.chunk = [outcome, keep_taking](std::span<uint8_t const> chunk, std::function<void()> const&) {
            if (!keep_taking(outcome->chunks))
                return HttpNext::Stop;
            outcome->chunks.append(reinterpret_cast<char const*>(chunk.data()), chunk.size());
            return HttpNext::Continue;
        };
        callbacks.done = [outcome](auto result) { outcome->result = std::move(result); };
        QElapsedTimer waited;
        waited.start();
        client.get(request, std::move(callbacks));
        // Every request here ends by its own limits long before this; the wait only keeps a hang from lasting.
        while (!outcome->result && waited.elapsed() < testing::OWN_PROCESS_WAIT_MS)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return *outcome;
    }

    HttpRequest request(std::string const& path, uint64_t max_bytes = 1 << 20) const
    {
        return HttpRequest { url(path), std::chrono::seconds(5), std::chrono::seconds(15), max_bytes };
    }
};

TEST_F(LoopbackHttps, a_trusted_server_delivers_the_whole_body_with_its_length_and_chunks)
{
    QtHttpClient client(test_certificate());
    auto outcome = get(client, request("/artifact"));
    ASSERT_TRUE(outcome.result);
    ASSERT_TRUE(*outcome.result) << int(outcome.result->error().kind) << outcome.result->error().detail;
    EXPECT_EQ(std::string((*outcome.result)->begin(), (*outcome.result)->end()), artifact);
    EXPECT_EQ(outcome.started, std::optional<uint64_t>(artifact.size()));
    EXPECT_EQ(outcome.chunks, artifact);
}

TEST_F(LoopbackHttps, a_streamed_body_reaches_only_the_chunks_and_the_receiver_can_stop_it)
{
    QtHttpClient client(test_certificate());
    HttpRequest streamed = request("/artifact");
    streamed.body = HttpBody::Stream;
    auto outcome = get(client, streamed);
    ASSERT_TRUE(outcome.result && *outcome.result);
    EXPECT_TRUE((*outcome.result)->empty()) << "a streamed body is not kept";
    EXPECT_EQ(outcome.chunks, artifact);

    auto stopped = get(client, streamed, [](std::string const& taken) { return taken.empty(); });
    ASSERT_TRUE(stopped.result);
    ASSERT_FALSE(*stopped.result);
    EXPECT_EQ(int(stopped.result->error().kind), int(HttpFailure::Kind::Stopped));
    EXPECT_LT(stopped.chunks.size(), artifact.size());
}

// A receiver that cannot keep up pauses the transfer: nothing more arrives, and the end waits, until it resumes;
// then it takes the rest, or stops there.
TEST_F(LoopbackHttps, a_paused_transfer_holds_its_rest_and_its_end_until_resumed)
{
    QtHttpClient client(test_certificate());
    HttpRequest streamed = request("/artifact");
    streamed.body = HttpBody::Stream;
    for (HttpNext after_resume : { HttpNext::Continue, HttpNext::Stop }) {
        std::string taken;
        std::function<void()> resume;
        std::optional<std::expected<std::vector<uint8_t>, HttpFailure>> result;
        HttpCallbacks callbacks;
        callbacks.chunk = [&](std::span<uint8_t const> chunk, std::function<void()> const& resume_later) {
            if (resume && after_resume == HttpNext::Stop)
                return HttpNext::Stop;
            taken.append(reinterpret_cast<char const*>(chunk.data()), chunk.size());
            if (resume)
                return HttpNext::Continue;
            resume = resume_later;
            return HttpNext::Pause;
        };
        callbacks.done = [&](auto outcome) { result = std::move(outcome); };
        client.get(streamed, std::move(callbacks));
        QElapsedTimer waited;
        waited.start();
        while (!resume && waited.elapsed() < testing::OWN_PROCESS_WAIT_MS)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_TRUE(resume);
        std::string const first = taken;
        // Qt holds what arrives meanwhile (up to its read buffer); none of it, nor the end, reaches the paused
        // receiver.
        QElapsedTimer paused;
        paused.start();
        while (paused.elapsed() < 1500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(taken, first);
        EXPECT_FALSE(result);

        resume();
        waited.restart();
        while (!result && waited.elapsed() < testing::OWN_PROCESS_WAIT_MS)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_TRUE(result);
        if (after_resume == HttpNext::Continue) {
            ASSERT_TRUE(*result) << int(result->error().kind);
            EXPECT_EQ(taken, artifact);
        } else {
            ASSERT_FALSE(*result);
            EXPECT_EQ(int(result->error().kind), int(HttpFailure::Kind::Stopped));
        }
        resume(); // after the end: nothing happens
    }
}

// A server that answers with a body that never ends, under any status, must not hold a transfer (and the
// memory of what it sends) beyond the request's limits.
TEST_F(LoopbackHttps, a_never_ending_body_ends_the_transfer_within_its_limits_whatever_the_status)
{
    using Kind = HttpFailure::Kind;
    QtHttpClient client(test_certificate());
    struct Case {
        char const* path;
        std::chrono::milliseconds total;
        uint64_t max_bytes;
        Kind kind;
    };
    for (auto const& c : {
             Case { "/_endless/500", std::chrono::seconds(8), 1 << 20, Kind::Status },
             Case { "/_endless/404", std::chrono::seconds(8), 1 << 20, Kind::Status },
             Case { "/_endless/200", std::chrono::seconds(8), 1 << 20, Kind::TooLarge },
             Case { "/_endless/200", std::chrono::milliseconds(700), uint64_t(1) << 40, Kind::Timeout },
         }) {
        HttpRequest endless = request(c.path, c.max_bytes);
        endless.total_timeout = c.total;
        auto outcome = get(client, endless);
        ASSERT_TRUE(outcome.result) << c.path << " never ended";
        ASSERT_FALSE(*outcome.result) << c.path;
        // Not Timeout: an error status ends the transfer at its headers and a body past the limit at the limit,
        // long before the request's own timer would have.
        EXPECT_EQ(int(outcome.result->error().kind), int(c.kind)) << c.path;
        EXPECT_LE(outcome.chunks.size(), c.max_bytes) << c.path;
        if (c.kind == Kind::Status) {
            EXPECT_EQ(outcome.result->error().status,
                std::stoi(std::string(c.path).substr(std::string_view("/_endless/").size())));
            EXPECT_TRUE(outcome.chunks.empty()) << "an error's body is not handed on";
        }
    }
}

// Qt's warnings and worse while one lives, kept instead of printed.
class CaughtQtWarnings final {
public:
    CaughtQtWarnings()
    {
        std::lock_guard lock(MUTEX);
        CAUGHT.clear();
        m_previous = qInstallMessageHandler(&CaughtQtWarnings::keep);
    }
    CaughtQtWarnings(CaughtQtWarnings const&) = delete;
    CaughtQtWarnings& operator=(CaughtQtWarnings const&) = delete;
    ~CaughtQtWarnings() { qInstallMessageHandler(m_previous); }

    std::vector<std::string> caught() const
    {
        std::lock_guard lock(MUTEX);
        return CAUGHT;
    }

private:
    static void keep(QtMsgType type, QMessageLogContext const&, QString const& message)
    {
        if (type == QtDebugMsg || type == QtInfoMsg)
            return;
        std::lock_guard lock(MUTEX);
        CAUGHT.push_back(message.toStdString());
    }

    static inline std::mutex MUTEX;
    static inline std::vector<std::string> CAUGHT;
    QtMessageHandler m_previous { nullptr };
};

// A reply that Qt already ended with an error must not be ended a second time: Qt then prints "Internal problem,
// this method must only be called once." on every update check that meets an error status.
TEST_F(LoopbackHttps, an_error_status_ends_the_reply_once)
{
    QtHttpClient client(test_certificate());
    struct Case {
        char const* path;
        int status;
    };
    // Whether Qt fails the reply before it hands on the headers depends on timing: a few rounds of each.
    for (int round = 0; round < 3; ++round)
        for (auto const& c : { Case { "/_status/404", 404 }, Case { "/_status/503", 503 }, Case { "/nothing", 404 },
                 Case { "/_endless/404", 404 } }) {
            CaughtQtWarnings warnings;
            auto outcome = get(client, request(c.path));
            ASSERT_TRUE(outcome.result) << c.path << " never ended";
            ASSERT_FALSE(*outcome.result) << c.path;
            EXPECT_EQ(int(outcome.result->error().kind), int(HttpFailure::Kind::Status)) << c.path;
            EXPECT_EQ(outcome.result->error().status, c.status) << c.path;
            // What Qt still delivers after the end (the reply's own signals, its deletion) comes within this.
            QElapsedTimer settled;
            settled.start();
            while (settled.elapsed() < 300)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            EXPECT_EQ(warnings.caught(), std::vector<std::string> {}) << c.path;
        }
}

TEST_F(LoopbackHttps, failures_are_told_apart)
{
    using Kind = HttpFailure::Kind;
    QtHttpClient trusting(test_certificate());
    QtHttpClient stranger; // trusts only the system's certificates, like the program

    struct Case {
        char const* what;
        QtHttpClient* client;
        HttpRequest request;
        Kind kind;
    };
    HttpRequest stalled = request("/_stall");
    stalled.idle_timeout = std::chrono::milliseconds(500);
    HttpRequest slow_total = request("/_stall");
    slow_total.total_timeout = std::chrono::milliseconds(700);
    for (auto const& c : {
             Case { "self-signed certificate not trusted", &stranger, request("/artifact"), Kind::Tls },
             Case { "HTTP error", &trusting, request("/_status/503"), Kind::Status },
             Case { "missing file", &trusting, request("/nothing"), Kind::Status },
             Case { "cut short", &trusting, request("/_cut/artifact"), Kind::CutShort },
             Case { "nothing arrives", &trusting, stalled, Kind::Timeout },
             Case { "whole transfer too slow", &trusting, slow_total, Kind::Timeout },
             Case { "larger than allowed", &trusting, request("/artifact", 1000), Kind::TooLarge },
             Case { "plain HTTP", &trusting, HttpRequest { "http://127.0.0.1:9/x" }, Kind::Connection },
             Case { "redirect to plain HTTP", &trusting, request("/_to_http"), Kind::Connection },
         }) {
        auto outcome = get(*c.client, c.request);
        ASSERT_TRUE(outcome.result) << c.what;
        ASSERT_FALSE(*outcome.result) << c.what;
        EXPECT_EQ(int(outcome.result->error().kind), int(c.kind)) << c.what << ": " << outcome.result->error().detail;
    }
    auto status = get(trusting, request("/_status/503"));
    ASSERT_TRUE(status.result && !*status.result);
    EXPECT_EQ(status.result->error().status, 503);
    auto cut = get(trusting, request("/_cut/artifact"));
    ASSERT_TRUE(cut.result && !*cut.result);
    EXPECT_EQ(cut.result->error().expected, std::optional<uint64_t>(artifact.size()));
    EXPECT_LT(cut.result->error().received, artifact.size());
}

} // namespace
} // namespace tindrel::framework
