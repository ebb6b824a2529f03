#include "framework/updater/updater.h"

#include "app/page_commands.h"
#include "context/updater_config.h"
#include "framework/page_requests.h"
#include "framework/updater/program_install.h"
#include "support/fake_app.h"
#include "support/minisign_tool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <deque>
#include <fstream>
#include <map>
#include <sys/resource.h>

namespace tindrel::framework {
namespace {

using testing::FakeApp;
using testing::MinisignTool;
using testing::read_file_text;

// Answers every GET at once from a table of URLs: a body (sent in 1000-byte chunks), or a failure after
// `cut_after` bytes. `between_chunks` runs after every chunk the receiver took. A receiver that pauses gets
// the rest when it resumes.
struct FakeHttp final : HttpClient {
    struct Answer {
        std::string body;
        std::optional<HttpFailure> failure;
        std::optional<uint64_t> announced; // Content-Length, when the server sends one
    };
    std::map<std::string, Answer> answers;
    std::vector<HttpRequest> requests;
    std::function<void()> between_chunks;
    size_t pauses { 0 };

    struct Sending {
        HttpRequest request;
        HttpCallbacks callbacks;
        Answer answer;
        std::vector<uint8_t> body;
        size_t at { 0 };
        bool paused { false };
        bool ended { false };
        std::function<void()> resume;
    };

    void get(HttpRequest const& request, HttpCallbacks callbacks) override
    {
        requests.push_back(request);
        auto found = answers.find(request.url);
        if (found == answers.end()) {
            callbacks.done(std::unexpected(HttpFailure { HttpFailure::Kind::Status, 404 }));
            return;
        }
        Answer const& answer = found->second;
        if (answer.failure && answer.failure->kind != HttpFailure::Kind::CutShort) {
            callbacks.done(std::unexpected(*answer.failure));
            return;
        }
        if (callbacks.started)
            callbacks.started(answer.announced);
        auto sending = std::make_shared<Sending>(Sending { request, std::move(callbacks), answer });
        sends.push_back(sending);
        sending->resume = [this, weak = std::weak_ptr<Sending>(sending)] {
            if (auto held = weak.lock(); held && held->paused && !held->ended) {
                held->paused = false;
                send(held);
            }
        };
        send(sending);
    }

    void send(std::shared_ptr<Sending> const& sending)
    {
        Sending& s = *sending;
        while (s.at < s.answer.body.size()) {
            std::string_view chunk = std::string_view(s.answer.body).substr(s.at, 1000);
            std::span<uint8_t const> bytes(reinterpret_cast<uint8_t const*>(chunk.data()), chunk.size());
            s.at += chunk.size();
            if (s.request.body == HttpBody::Collect)
                s.body.insert(s.body.end(), bytes.begin(), bytes.end());
            HttpNext const next = s.callbacks.chunk ? s.callbacks.chunk(bytes, s.resume) : HttpNext::Continue;
            if (next == HttpNext::Stop) {
                HttpFailure stopped { HttpFailure::Kind::Stopped };
                stopped.received = s.at;
                end(s, std::unexpected(stopped));
                return;
            }
            if (between_chunks)
                between_chunks();
            if (next == HttpNext::Pause) {
                ++pauses;
                s.paused = true;
                return;
            }
        }
        if (s.answer.failure) {
            HttpFailure cut = *s.answer.failure;
            cut.received = s.at;
            cut.expected = s.answer.announced;
            end(s, std::unexpected(cut));
            return;
        }
        end(s, std::move(s.body));
    }

    void end(Sending& s, std::expected<std::vector<uint8_t>, HttpFailure> outcome)
    {
        s.ended = true;
        // Released once done, as a real transfer releases what its receiver gave it.
        HttpCallbacks callbacks = std::move(s.callbacks);
        callbacks.done(std::move(outcome));
    }

    std::vector<std::shared_ptr<Sending>> sends; // every transfer, so that a paused one waits for its resume
};

// The texts the update page is tested to sort into the right kinds (the page's nativeUpdaterErrors test).
bool listed_for_the_page(std::string const& text)
{
    std::ifstream file(TINDREL_SOURCE_DIR "/tests/framework/updater/update_error_texts.json");
    Json const fixture = Json::parse(file);
    for (auto const& entry : fixture["texts"])
        if (entry["text"] == text)
            return true;
    return false;
}

constexpr char const* ENDPOINT = "https://updates.example/storage/v1/object/public/app-updates/stable/latest.json";
constexpr char const* DOWNLOAD = "https://updates.example/tindrel-0.4.0";

struct UpdaterFixture : ::testing::Test {
    std::filesystem::path folder = std::filesystem::temp_directory_path()
        / ("tindrel-updater-" + std::to_string(::getpid()) + "-"
            + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::path program = folder / "app" / "tindrel";
    std::string const old_program = "the running program 0.3.3";
    std::string const new_program = std::string(2500, 'N') + " program 0.4.0";
    std::shared_ptr<FakeHttp> http = std::make_shared<FakeHttp>();
    std::optional<MinisignTool> signer;
    std::unique_ptr<Updater> updater;
    std::vector<Json> progress;

    void SetUp() override
    {
        std::filesystem::create_directories(program.parent_path());
        std::ofstream(program, std::ios::binary) << old_program;
        signer.emplace(folder / "keys");
        ASSERT_TRUE(signer->ok());
        updater = make_updater(signer->public_key_base64());
        publish("0.4.0", new_program);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::unique_ptr<Updater> make_updater(
        std::string pubkey, std::filesystem::path target = {}, Updater::RunAside aside = {})
    {
        UpdaterSettings settings;
        settings.endpoints = { ENDPOINT };
        settings.pubkey = std::move(pubkey);
        settings.current_version = "0.3.3";
        settings.program_path = target.empty() ? program : target;
        return std::make_unique<Updater>(std::move(settings), http, std::move(aside));
    }

    std::string signature_of(std::string const& bytes, MinisignTool& by,
        MinisignTool::Algorithm algorithm = MinisignTool::Algorithm::Prehashed)
    {
        std::ofstream(folder / "artifact", std::ios::binary) << bytes;
        return by.sign(folder / "artifact", algorithm).value_or("");
    }

    // Puts a manifest offering `version` and the artifact, signed by our key, on the fake server.
    void publish(std::string const& version, std::string const& artifact,
        MinisignTool::Algorithm algorithm = MinisignTool::Algorithm::Prehashed)
    {
        Json manifest = { { "version", version }, { "notes", "Faster pets" }, { "pub_date", "2026-12-01T10:00:00Z" },
            { "platforms",
                { { "linux-x86_64",
                    { { "signature", testing::base64(signature_of(artifact, *signer, algorithm)) },
                        { "url", DOWNLOAD } } } } } };
        http->answers[ENDPOINT] = { manifest.dump() };
        http->answers[DOWNLOAD] = { artifact, std::nullopt, artifact.size() };
    }

    Result<Json> check()
    {
        std::optional<Result<Json>> answer;
        updater->check([&](Result<Json> r) { answer = std::move(r); });
        return answer.value_or(Err("no answer"));
    }

    Result<Json> install(std::optional<int64_t> rid = std::nullopt)
    {
        std::optional<Result<Json>> answer;
        updater->download_and_install(
            rid, [&](Json const& event) { progress.push_back(event); }, [&](Result<Json> r) { answer = std::move(r); });
        return answer.value_or(Err("no answer"));
    }

    // The names in the program's folder besides the program.
    std::vector<std::string> beside_the_program() const
    {
        std::vector<std::string> names;
        for (auto const& entry : std::filesystem::directory_iterator(program.parent_path()))
            if (entry.path() != program)
                names.push_back(entry.path().filename().string());
        return names;
    }

    bool downloaded() const
    {
        return std::ranges::any_of(http->requests, [](HttpRequest const& r) { return r.url == DOWNLOAD; });
    }

    // The error of a full check and install; the program must be unchanged afterwards.
    std::string refused()
    {
        auto checked = check();
        if (!checked)
            return checked.error();
        EXPECT_TRUE(checked->is_object()) << checked->dump();
        auto installed = install();
        EXPECT_FALSE(installed);
        return installed ? std::string("installed") : installed.error();
    }
};

TEST_F(UpdaterFixture, a_signed_newer_release_is_offered_downloaded_with_progress_and_installed)
{
    auto offer = check();
    ASSERT_TRUE(offer) << offer.error();
    EXPECT_EQ(*offer,
        (Json { { "rid", 1 }, { "currentVersion", "0.3.3" }, { "version", "0.4.0" }, { "date", "2026-12-01T10:00:00Z" },
            { "body", "Faster pets" }, { "installable", true } }));
    EXPECT_EQ(http->requests.at(0).url, ENDPOINT);
    EXPECT_LE(http->requests.at(0).max_bytes, 1024u * 1024u) << "the manifest is small";

    auto installed = install(1);
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(*installed, nullptr);
    EXPECT_EQ(read_file_text(program), new_program);
    ASSERT_EQ(progress.size(), 3u) << "pieces smaller than a progress step are reported together";
    EXPECT_EQ(progress[0], (Json { { "event", "Started" }, { "data", { { "contentLength", new_program.size() } } } }));
    EXPECT_EQ(progress[1], (Json { { "event", "Progress" }, { "data", { { "chunkLength", new_program.size() } } } }));
    EXPECT_EQ(progress[2], (Json { { "event", "Finished" }, { "data", Json::object() } }));
}

// A large update never sits in memory: each piece goes to a locked file beside the program as it arrives, and
// that file is renamed over the program or removed.
TEST_F(UpdaterFixture, the_download_streams_into_a_locked_file_beside_the_program)
{
    ASSERT_TRUE(check());
    std::vector<uint64_t> sizes;
    http->between_chunks = [&] {
        auto names = beside_the_program();
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(names[0].rfind(".tindrel.update-", 0), 0u) << names[0];
        EXPECT_EQ(names[0].size(), std::string(".tindrel.update-XXXXXX").size());
        sizes.push_back(std::filesystem::file_size(program.parent_path() / names[0]));
        EXPECT_EQ(remove_abandoned_update_files(program), 0u) << "the running download's file is not abandoned";
    };
    auto installed = install();
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(sizes, (std::vector<uint64_t> { 1000, 2000, new_program.size() }));
    EXPECT_EQ(http->requests.back().body, HttpBody::Stream);
    EXPECT_EQ(read_file_text(program), new_program);
    EXPECT_TRUE(beside_the_program().empty());
}

TEST_F(UpdaterFixture, a_failed_or_refused_download_leaves_nothing_beside_the_program)
{
    std::string tampered = new_program;
    tampered[2000] ^= 1;
    struct Case {
        char const* what;
        FakeHttp::Answer answer;
    };
    for (auto const& c : {
             Case { "cut short", { new_program.substr(0, 1500), HttpFailure { HttpFailure::Kind::CutShort }, 2514 } },
             Case { "timed out", { "", HttpFailure { HttpFailure::Kind::Timeout } } },
             Case { "changed after signing", { tampered, std::nullopt, tampered.size() } },
         }) {
        http->answers[DOWNLOAD] = c.answer;
        EXPECT_FALSE(refused().empty()) << c.what;
        EXPECT_TRUE(beside_the_program().empty()) << c.what;
        EXPECT_EQ(read_file_text(program), old_program) << c.what;
    }
}

TEST_F(UpdaterFixture, an_old_style_signature_is_verified_over_the_downloaded_file)
{
    publish("0.4.0", new_program, MinisignTool::Algorithm::Legacy);
    ASSERT_TRUE(check());
    auto installed = install();
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(read_file_text(program), new_program);

    std::string tampered = new_program;
    tampered[5] ^= 1;
    std::ofstream(program, std::ios::binary) << old_program;
    http->answers[DOWNLOAD] = { tampered, std::nullopt, tampered.size() };
    EXPECT_EQ(refused(), "The update's signature verification failed: the file does not match its signature");
    EXPECT_EQ(read_file_text(program), old_program);
    EXPECT_TRUE(beside_the_program().empty());
}

// What can be known from the manifest, the key and the program's folder is refused before a byte is fetched.
TEST_F(UpdaterFixture, refusals_known_before_the_download_fetch_nothing)
{
    MinisignTool stranger(folder / "stranger");
    Json manifest = Json::parse(http->answers[ENDPOINT].body);
    manifest["platforms"]["linux-x86_64"]["signature"] = testing::base64(signature_of(new_program, stranger));
    http->answers[ENDPOINT].body = manifest.dump();
    EXPECT_EQ(refused().rfind("The update's signature was made with another key", 0), 0u);
    EXPECT_FALSE(downloaded());

    publish("0.4.0", new_program);
    updater = make_updater(signer->public_key_base64(), "/proc/self/cmdline");
    EXPECT_EQ(refused().rfind("Failed to install the update: cannot write the new program beside", 0), 0u);
    EXPECT_FALSE(downloaded());
}

// Writing, hashing, flushing and renaming run aside; the reply, and the next download, wait for them.
TEST_F(UpdaterFixture, the_install_finishes_aside_before_the_reply)
{
    std::deque<std::pair<std::function<void()>, std::function<void()>>> queued;
    updater
        = make_updater(signer->public_key_base64(), {}, [&](std::function<void()> work, std::function<void()> then) {
              queued.emplace_back(std::move(work), std::move(then));
          });
    ASSERT_TRUE(check());
    std::optional<Result<Json>> answer;
    updater->download_and_install(
        std::nullopt, [](Json const&) {}, [&](Result<Json> r) { answer = std::move(r); });
    EXPECT_EQ(queued.size(), 4u) << "three pieces and the install";
    EXPECT_FALSE(answer);
    EXPECT_EQ(install().error(), "An update download is already running");
    EXPECT_EQ(read_file_text(program), old_program);

    while (queued.size() > 1) {
        queued.front().first();
        queued.front().second();
        queued.pop_front();
    }
    queued.front().first();
    EXPECT_EQ(read_file_text(program), new_program);
    EXPECT_FALSE(answer) << "the reply comes back on the updater's thread";
    queued.front().second();
    queued.pop_front();
    ASSERT_TRUE(answer && *answer) << (answer ? answer->error() : "no answer");
    updater->download_and_install(
        std::nullopt, [](Json const&) {}, [](Result<Json>) {});
    EXPECT_FALSE(queued.empty()) << "the next download may start";
}

// A disk slower than the network does not let the download pile up in memory: above the buffer the transfer
// pauses until the disk caught up.
TEST_F(UpdaterFixture, a_download_waits_for_the_disk_with_a_bounded_buffer)
{
    std::string const large = std::string(20000, 'L') + " program 0.4.0";
    publish("0.4.0", large);
    std::deque<std::pair<std::function<void()>, std::function<void()>>> queued;
    auto settings_with_buffer = [&] {
        UpdaterSettings settings;
        settings.endpoints = { ENDPOINT };
        settings.pubkey = signer->public_key_base64();
        settings.current_version = "0.3.3";
        settings.program_path = program;
        settings.download_buffer_bytes = 4000;
        return settings;
    };
    updater = std::make_unique<Updater>(
        settings_with_buffer(), http, [&](std::function<void()> work, std::function<void()> then) {
            queued.emplace_back(std::move(work), std::move(then));
        });
    ASSERT_TRUE(check());
    std::optional<Result<Json>> answer;
    uint64_t delivered = 0;
    size_t most_waiting = 0;
    updater->download_and_install(
        std::nullopt,
        [&](Json const& event) {
            if (event["event"] == "Progress")
                delivered += event["data"]["chunkLength"].get<uint64_t>();
        },
        [&](Result<Json> r) { answer = std::move(r); });
    // The disk: one piece at a time, while the network would go on.
    while (!queued.empty()) {
        most_waiting = std::max(most_waiting, queued.size());
        auto [work, then] = std::move(queued.front());
        queued.pop_front();
        work();
        then();
    }
    ASSERT_TRUE(answer && *answer) << (answer ? answer->error() : "no answer");
    EXPECT_EQ(delivered, large.size());
    EXPECT_EQ(read_file_text(program), large);
    EXPECT_LE(most_waiting, 5u) << "at most the buffer (4 pieces) and one more wait for the disk";
    EXPECT_GE(http->pauses, 4u);
}

// A full disk (here: a file size limit) stops the download at once; nothing of it is left.
TEST_F(UpdaterFixture, a_file_that_cannot_take_the_download_stops_it)
{
    rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    auto const previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before;
    limited.rlim_cur = 1500;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    uint64_t chunks = 0;
    http->between_chunks = [&] { chunks += http->requests.back().url == DOWNLOAD ? 1 : 0; };
    std::string const error = refused();
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous_handler);

    EXPECT_EQ(
        error.rfind("Failed to install the update: cannot write the new program beside " + program.string(), 0), 0u)
        << error;
    EXPECT_EQ(chunks, 1u) << "the transfer stops at the piece that could not be written";
    EXPECT_TRUE(beside_the_program().empty());
    EXPECT_EQ(read_file_text(program), old_program);
}

TEST_F(UpdaterFixture, progress_is_reported_in_steps_that_add_up_to_the_download)
{
    std::string const large = std::string(1200 * 1024, 'L');
    publish("0.4.0", large);
    ASSERT_TRUE(check());
    ASSERT_TRUE(install());
    std::vector<uint64_t> steps;
    for (auto const& event : progress)
        if (event["event"] == "Progress")
            steps.push_back(event["data"]["chunkLength"].get<uint64_t>());
    // 1000-byte pieces: a step is reported with the piece that reaches 512 KiB.
    EXPECT_EQ(steps, (std::vector<uint64_t> { 525000, 525000, large.size() - 1050000 }));
    EXPECT_EQ(progress.back()["event"], "Finished");
}

TEST_F(UpdaterFixture, no_newer_version_is_no_update)
{
    for (char const* version : { "0.3.3", "0.3.2", "0.3.3-rc.1", "0.3.3+rebuild" }) {
        publish(version, new_program);
        auto offer = check();
        ASSERT_TRUE(offer) << offer.error();
        EXPECT_EQ(*offer, nullptr) << version;
    }
    EXPECT_EQ(install().error(), "No checked update is available: check for updates again");
}

// A build with no update host asks nobody, at start or when the user asks, and tells the page why: not the
// words of a network failure.
TEST_F(UpdaterFixture, a_build_without_an_update_host_asks_nobody_and_says_it_does_not_check)
{
    auto config = context::make_updater_config("update-host-not-configured.invalid", signer->public_key_base64());
    ASSERT_TRUE(config) << config.error();
    UpdaterSettings settings;
    settings.endpoints = config->endpoints;
    settings.pubkey = config->pubkey;
    settings.current_version = "0.3.3";
    settings.program_path = program;
    updater = std::make_unique<Updater>(std::move(settings), http);

    for (int attempt = 0; attempt < 2; ++attempt) {
        auto answer = check();
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(*answer, (Json { { "unavailable", "notConfigured" } }));
    }
    EXPECT_EQ(install().error(), "No checked update is available: check for updates again");
    EXPECT_TRUE(http->requests.empty()) << http->requests.front().url;
    EXPECT_EQ(read_file_text(program), old_program);

    // The same answer reaches the update page through its request.
    auto app = FakeApp::create();
    PageRequests requests(*app, app::page_commands(), [] { return nullptr; });
    requests.set_updater(updater.get());
    std::optional<Result<std::string>> answer;
    requests.handle("update", "framework:updater-check", "{}", [&](Result<std::string> r) { answer = std::move(r); });
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ(Json::parse(**answer), (Json { { "unavailable", "notConfigured" } }));
    EXPECT_TRUE(http->requests.empty());

    // Settings learns it without a check, so it says so from its first paint; any other window is refused.
    answer.reset();
    requests.handle(
        "settings", "framework:updater-is-configured", "{}", [&](Result<std::string> r) { answer = std::move(r); });
    ASSERT_TRUE(answer && *answer) << (answer ? answer->error() : "no answer");
    EXPECT_EQ(**answer, "false");
    answer.reset();
    requests.handle(
        "popover", "framework:updater-is-configured", "{}", [&](Result<std::string> r) { answer = std::move(r); });
    ASSERT_TRUE(answer && !*answer);
    EXPECT_EQ(answer->error(), "framework:updater-is-configured is not allowed for the window `popover`");
    EXPECT_TRUE(http->requests.empty());
}

TEST_F(UpdaterFixture, bad_manifests_are_refused_with_texts_of_their_kind)
{
    struct Case {
        std::string body;
        char const* error;
    };
    Json const entry = { { "signature", testing::base64(signature_of(new_program, *signer)) }, { "url", DOWNLOAD } };
    for (auto const& [body, error] : {
             Case { "<html>not json</html>", "The update manifest is not valid JSON" },
             Case { "[1,2]", "The update manifest is not a JSON object" },
             Case { Json { { "version", "0.4" }, { "platforms", { { "linux-x86_64", entry } } } }.dump(),
                 "The update manifest's version is not a valid semver version" },
             Case {
                 Json { { "platforms", { { "linux-x86_64", entry } } } }.dump(), "The update manifest has no version" },
             Case { Json { { "version", "0.4.0" }, { "platforms", { { "darwin-aarch64", entry } } } }.dump(),
                 "The update manifest has no entry for the platform linux-x86_64" },
             Case { Json { { "version", "0.4.0" } }.dump(), "The update manifest has no list of builds" },
             Case { Json { { "version", "0.4.0" }, { "platforms", { { "linux-x86_64", { { "url", DOWNLOAD } } } } } }
                        .dump(),
                 "The signature is missing from the update manifest" },
             Case { Json { { "version", "0.4.0" },
                        { "platforms",
                            { { "linux-x86_64",
                                { { "url", "http://plain.example/x" }, { "signature", entry["signature"] } } } } } }
                        .dump(),
                 "The update manifest's download URL is not an HTTPS URL" },
         }) {
        http->answers[ENDPOINT] = { body };
        auto offer = check();
        ASSERT_FALSE(offer) << body;
        EXPECT_EQ(offer.error(), error) << body;
        EXPECT_TRUE(listed_for_the_page(error)) << error;
        EXPECT_EQ(install().error(), "No checked update is available: check for updates again")
            << "a refused check keeps no offer";
    }
    EXPECT_EQ(read_file_text(program), old_program);
}

TEST_F(UpdaterFixture, transfer_failures_of_the_manifest_and_the_download_read_as_network_and_download)
{
    for (auto const& text : {
             "Could not fetch a valid release JSON from the remote: the server answered HTTP 503",
             "Could not fetch a valid release JSON from the remote: the request timed out",
             "The update could not be downloaded: the server answered with status 404",
             "The update download was cut short after 1500 of 2514 bytes",
             "The update's signature verification failed: the file does not match its signature",
             "The updater's public key is not valid Base64",
         })
        EXPECT_TRUE(listed_for_the_page(text)) << text;
    http->answers[ENDPOINT].failure = HttpFailure { HttpFailure::Kind::Status, 503 };
    EXPECT_EQ(refused(), "Could not fetch a valid release JSON from the remote: the server answered HTTP 503");
    http->answers[ENDPOINT].failure = HttpFailure { HttpFailure::Kind::Timeout };
    EXPECT_EQ(refused(), "Could not fetch a valid release JSON from the remote: the request timed out");
    http->answers[ENDPOINT].failure = HttpFailure { HttpFailure::Kind::Tls };
    EXPECT_EQ(refused(),
        "Could not fetch a valid release JSON from the remote: the secure connection (TLS) to the server was not "
        "accepted");
    http->answers[ENDPOINT].failure.reset();

    http->answers[DOWNLOAD].failure = HttpFailure { HttpFailure::Kind::Status, 404 };
    EXPECT_EQ(refused(), "The update could not be downloaded: the server answered with status 404");
    http->answers[DOWNLOAD].failure = HttpFailure { HttpFailure::Kind::CutShort };
    http->answers[DOWNLOAD].body = new_program.substr(0, 1500);
    EXPECT_EQ(refused(), "The update download was cut short after 1500 of 2514 bytes");
    EXPECT_EQ(read_file_text(program), old_program);
}

TEST_F(UpdaterFixture, tampered_or_foreign_signatures_leave_the_program_unchanged)
{
    // The artifact changed after it was signed.
    std::string tampered = new_program;
    tampered[100] = 'X';
    http->answers[DOWNLOAD] = { tampered, std::nullopt, tampered.size() };
    EXPECT_EQ(refused(), "The update's signature verification failed: the file does not match its signature");
    EXPECT_EQ(read_file_text(program), old_program);

    // Signed by another key.
    MinisignTool stranger(folder / "stranger");
    Json manifest = Json::parse(http->answers[ENDPOINT].body);
    manifest["platforms"]["linux-x86_64"]["signature"] = testing::base64(signature_of(new_program, stranger));
    http->answers[ENDPOINT].body = manifest.dump();
    http->answers[DOWNLOAD] = { new_program, std::nullopt, new_program.size() };
    EXPECT_EQ(refused().rfind("The update's signature was made with another key", 0), 0u);
    EXPECT_EQ(read_file_text(program), old_program);

    // A build whose key is not a real key accepts nothing.
    publish("0.4.0", new_program);
    updater = make_updater("UPDATER-PUBLIC-KEY-NOT-CONFIGURED");
    EXPECT_EQ(refused(), "The updater's public key is not valid Base64");
    EXPECT_EQ(read_file_text(program), old_program);
}

TEST_F(UpdaterFixture, an_unwritable_program_folder_is_refused_as_an_install_failure)
{
    // /proc is read-only for every user, root included.
    updater = make_updater(signer->public_key_base64(), "/proc/self/cmdline");
    std::string const error = refused();
    EXPECT_EQ(
        error.rfind("Failed to install the update: cannot write the new program beside /proc/self/cmdline", 0), 0u)
        << error;
}

// A packaged or system-wide copy is told of a newer version, but never downloads it or touches its file.
TEST_F(UpdaterFixture, a_copy_that_cannot_replace_itself_is_offered_the_update_but_never_installs_it)
{
    UpdaterSettings settings = updater->settings();
    settings.installable = false;
    updater = std::make_unique<Updater>(std::move(settings), http);
    auto offer = check();
    ASSERT_TRUE(offer) << offer.error();
    EXPECT_EQ((*offer)["version"], "0.4.0");
    EXPECT_EQ((*offer)["installable"], false);
    size_t const requests = http->requests.size();

    EXPECT_EQ(install().error(),
        "The update could not be installed: this copy of Tindrel is updated by the system's package manager");
    EXPECT_EQ(http->requests.size(), requests) << "nothing is downloaded";
    EXPECT_TRUE(progress.empty());
    EXPECT_EQ(read_file_text(program), old_program);
}

TEST_F(UpdaterFixture, a_new_check_replaces_the_offer_and_a_stale_handle_is_refused)
{
    ASSERT_TRUE(check());
    auto second = check();
    ASSERT_TRUE(second);
    EXPECT_EQ((*second)["rid"], 2);
    EXPECT_EQ(install(1).error(), "No checked update is available: check for updates again");
    EXPECT_TRUE(install(2));
}

// The page's side of it: the update window's requests, answered later, with progress to that window only.
TEST_F(UpdaterFixture, page_requests_reach_the_updater_only_from_the_update_window)
{
    auto app = FakeApp::create();
    PageRequests requests(*app, app::page_commands(), [] { return nullptr; });
    requests.set_updater(updater.get());
    auto request = [&](std::string_view label, std::string_view operation, std::string_view args = "{}") {
        std::optional<Result<std::string>> answer;
        requests.handle(label, operation, args, [&](Result<std::string> r) { answer = std::move(r); });
        return answer.value_or(Err("no answer"));
    };

    // A build with an update host: Settings may learn that, and still checks nothing itself.
    EXPECT_EQ(*request("settings", "framework:updater-is-configured"), "true");
    for (char const* label : { "settings", "popover", "activity" }) {
        EXPECT_NE(request(label, "framework:updater-check").error().find("not allowed"), std::string::npos) << label;
        EXPECT_NE(
            request(label, "framework:updater-download-and-install").error().find("not allowed"), std::string::npos);
    }
    EXPECT_TRUE(http->requests.empty());

    auto offer = request("update", "framework:updater-check");
    ASSERT_TRUE(offer) << offer.error();
    EXPECT_EQ(Json::parse(*offer)["version"], "0.4.0");
    EXPECT_FALSE(request("update", "framework:updater-download-and-install", R"({"rid":"1"})"));
    auto installed = request("update", "framework:updater-download-and-install", R"({"rid":1})");
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(*installed, "null");
    auto events = app->events_named(UPDATER_PROGRESS_EVENT);
    ASSERT_EQ(events.size(), 3u);
    for (auto const& event : events)
        EXPECT_EQ(event.target, "update");
    EXPECT_EQ(read_file_text(program), new_program);
}

} // namespace
} // namespace tindrel::framework
