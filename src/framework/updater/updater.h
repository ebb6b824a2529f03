#pragma once

#include "framework/json.h"
#include "framework/result.h"
#include "framework/updater/http_client.h"
#include "framework/updater/update_manifest.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tindrel::framework {

inline constexpr std::string_view UPDATER_PROGRESS_EVENT = "framework:updater-progress";
// Why a check asked nobody, as its answer tells the page: {"unavailable": UPDATES_NOT_CONFIGURED}.
inline constexpr std::string_view UPDATES_NOT_CONFIGURED = "notConfigured";

struct UpdaterSettings {
    std::vector<std::string> endpoints; // manifest URLs, tried in order
    std::string pubkey; // Base64 of the minisign public-key file
    std::string current_version;
    std::string platform { UPDATE_PLATFORM };
    std::filesystem::path program_path; // the file an update replaces
    // False where the program's package manager brings updates: offers say so and are never installed.
    bool installable { true };
    std::chrono::milliseconds manifest_timeout { std::chrono::seconds(10) };
    std::chrono::milliseconds download_idle_timeout { std::chrono::seconds(30) };
    std::chrono::milliseconds download_total_timeout { std::chrono::seconds(280) };
    uint64_t max_manifest_bytes { 1024 * 1024 };
    uint64_t max_download_bytes { 512ull * 1024 * 1024 };
    // At most this much of a download waits for the disk: the transfer pauses above it (the server then waits)
    // and goes on once a quarter of it is left.
    uint64_t download_buffer_bytes { 4 * 1024 * 1024 };
};

// The updater behind the update page: checks the manifest, then downloads the offered program into a file beside
// the running one, hashing it as it arrives, verifies its minisign signature against the configured key and
// renames it over the running program. The program file is replaced only when every check passed. Every call
// and every reply runs on one thread (the main thread); writing, hashing, flushing and renaming run aside.
class Updater final {
public:
    using Reply = std::function<void(Result<Json>)>;
    using ProgressSink = std::function<void(Json const& event)>;
    // Runs each `work` off the updater's thread, one after another in the order given, and each `then` back on
    // the updater's thread in the same order. Without one both run at once, in order.
    using RunAside = std::function<void(std::function<void()> work, std::function<void()> then)>;

    Updater(UpdaterSettings settings, std::shared_ptr<HttpClient> http, RunAside aside = {});

    // Null when no newer version is offered, else {rid, currentVersion, version, date, body, installable}. When it
    // ends, the check's offer (or none) replaces the one kept for the download. Without an endpoint (a build with no
    // update host) nothing is asked and the answer is {unavailable: "notConfigured"}: the page then says that this
    // build does not check for updates, rather than that the service could not be reached.
    void check(Reply reply);

    // Downloads, verifies and installs the kept offer (`rid` must name it when given); null when installed.
    // Progress: {event: "Started", data: {contentLength?}}, {event: "Progress", data: {chunkLength}} for every
    // 512 KiB that arrived and for the rest at the end, {event: "Finished", data: {}}, all before the reply.
    void download_and_install(std::optional<int64_t> rid, ProgressSink progress, Reply reply);

    UpdaterSettings const& settings() const { return m_settings; }
    // False in a build without an update host: every check answers {unavailable: "notConfigured"} without asking.
    bool has_update_host() const { return !m_settings.endpoints.empty(); }

private:
    struct Offer {
        int64_t rid;
        UpdateManifest manifest;
    };

    struct Download;

    void check_endpoint(size_t index, std::string last_error, Reply reply);
    Result<Json> accept_manifest(std::vector<uint8_t> const& body);
    Result<std::shared_ptr<Download>> prepare_download(UpdateManifest const& manifest);
    void verify_and_install(std::shared_ptr<Download> download, Reply reply);

    UpdaterSettings m_settings;
    std::shared_ptr<HttpClient> m_http;
    RunAside m_aside;
    std::optional<Offer> m_offer;
    int64_t m_next_rid { 1 };
    bool m_downloading { false };
};

// The texts the update page sorts into its kinds of failure.
std::string manifest_fetch_error(HttpFailure const& failure);
std::string download_error(HttpFailure const& failure);

} // namespace tindrel::framework
