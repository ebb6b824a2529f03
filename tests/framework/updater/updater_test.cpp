#include "framework/updater/updater.h"

#include "framework/page_requests.h"
#include "support/fake_app.h"
#include "support/minisign_tool.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace tindrel::framework {
namespace {

using testing::FakeApp;
using testing::MinisignTool;
using testing::read_file_text;

// Answers every GET at once from a table of URLs: a body (sent in 1000-byte chunks), or a failure after
// `cut_after` bytes.
struct FakeHttp final : HttpClient {
    struct Answer {
        std::string body;
        std::optional<HttpFailure> failure;
        std::optional<uint64_t> announced; // Content-Length, when the server sends one
    };
    std::map<std::string, Answer> answers;
    std::vector<HttpRequest> requests;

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
        std::vector<uint8_t> body;
        for (size_t at = 0; at < answer.body.size(); at += 1000) {
            std::string_view chunk = std::string_view(answer.body).substr(at, 1000);
            body.insert(body.end(), chunk.begin(), chunk.end());
            if (callbacks.chunk)
                callbacks.chunk(chunk.size());
        }
        if (answer.failure) {
            HttpFailure cut = *answer.failure;
            cut.received = body.size();
            cut.expected = answer.announced;
            callbacks.done(std::unexpected(cut));
            return;
        }
        callbacks.done(std::move(body));
    }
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

    std::unique_ptr<Updater> make_updater(std::string pubkey, std::filesystem::path target = {})
    {
        UpdaterSettings settings;
        settings.endpoints = { ENDPOINT };
        settings.pubkey = std::move(pubkey);
        settings.current_version = "0.3.3";
        settings.program_path = target.empty() ? program : target;
        return std::make_unique<Updater>(std::move(settings), http);
    }

    std::string signature_of(std::string const& bytes, MinisignTool& by)
    {
        std::ofstream(folder / "artifact", std::ios::binary) << bytes;
        return by.sign(folder / "artifact").value_or("");
    }

    // Puts a manifest offering `version` and the artifact, signed by our key, on the fake server.
    void publish(std::string const& version, std::string const& artifact)
    {
        Json manifest = { { "version", version }, { "notes", "Faster pets" }, { "pub_date", "2026-12-01T10:00:00Z" },
            { "platforms",
                { { "linux-x86_64",
                    { { "signature", testing::base64(signature_of(artifact, *signer)) }, { "url", DOWNLOAD } } } } } };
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
    ASSERT_EQ(progress.size(), 5u);
    EXPECT_EQ(progress[0], (Json { { "event", "Started" }, { "data", { { "contentLength", new_program.size() } } } }));
    EXPECT_EQ(progress[1], (Json { { "event", "Progress" }, { "data", { { "chunkLength", 1000 } } } }));
    EXPECT_EQ(progress[3]["data"]["chunkLength"], new_program.size() - 2000);
    EXPECT_EQ(progress[4], (Json { { "event", "Finished" }, { "data", Json::object() } }));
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
    PageRequests requests(*app, [] { return nullptr; });
    requests.set_updater(updater.get());
    auto request = [&](std::string_view label, std::string_view operation, std::string_view args = "{}") {
        std::optional<Result<std::string>> answer;
        requests.handle(label, operation, args, [&](Result<std::string> r) { answer = std::move(r); });
        return answer.value_or(Err("no answer"));
    };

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
    ASSERT_EQ(events.size(), 5u);
    for (auto const& event : events)
        EXPECT_EQ(event.target, "update");
    EXPECT_EQ(read_file_text(program), new_program);
}

} // namespace
} // namespace tindrel::framework
