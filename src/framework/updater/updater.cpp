#include "framework/updater/updater.h"

#include "framework/text.h"
#include "framework/updater/minisign.h"
#include "framework/updater/program_install.h"

#include <span>

namespace tindrel::framework {

namespace {

Json progress_event(char const* name, Json data) { return Json { { "event", name }, { "data", std::move(data) } }; }

// Progress is reported in steps of this many bytes (and the rest before Finished): a page event for every piece
// that arrives would keep the page and the main thread busy redrawing the same percent.
constexpr uint64_t PROGRESS_STEP_BYTES = 512 * 1024;

} // namespace

std::string manifest_fetch_error(HttpFailure const& failure)
{
    constexpr char const* PREFIX = "Could not fetch a valid release JSON from the remote: ";
    switch (failure.kind) {
    case HttpFailure::Kind::Status:
        return format_text("{}the server answered HTTP {}", PREFIX, failure.status);
    case HttpFailure::Kind::Timeout:
        return format_text("{}the request timed out", PREFIX);
    case HttpFailure::Kind::CutShort:
        return format_text("{}the answer was cut short", PREFIX);
    case HttpFailure::Kind::TooLarge:
        return format_text("{}the answer is larger than any release file", PREFIX);
    case HttpFailure::Kind::Tls:
        return format_text("{}the secure connection (TLS) to the server was not accepted", PREFIX);
    case HttpFailure::Kind::Stopped:
        return format_text("{}the answer could not be kept", PREFIX);
    case HttpFailure::Kind::Connection:
        break;
    }
    return format_text("{}the connection failed ({})", PREFIX, failure.detail);
}

// Worded so that a failed transfer reads as a download failure, not as a failed check.
std::string download_error(HttpFailure const& failure)
{
    switch (failure.kind) {
    case HttpFailure::Kind::Status:
        return format_text("The update could not be downloaded: the server answered with status {}", failure.status);
    case HttpFailure::Kind::Timeout:
        return "The update download timed out";
    case HttpFailure::Kind::CutShort:
        if (failure.expected)
            return format_text(
                "The update download was cut short after {} of {} bytes", failure.received, *failure.expected);
        return format_text("The update download was cut short after {} bytes", failure.received);
    case HttpFailure::Kind::TooLarge:
        return "The update download is larger than any program file";
    case HttpFailure::Kind::Tls:
        return "The update could not be downloaded: the server's certificate was not accepted";
    case HttpFailure::Kind::Stopped:
        return "The update download was stopped";
    case HttpFailure::Kind::Connection:
        break;
    }
    return format_text("The update could not be downloaded: {}", failure.detail);
}

// One download: the file it streams into beside the program, and what is known of it before it is installed.
struct Updater::Download {
    // Set before the transfer starts, then only read.
    MinisignPublicKey key;
    MinisignSignature signature;
    // Only the work run aside touches these, one piece after another.
    std::unique_ptr<ProgramUpdateFile> file;
    MinisignHasher hasher;
    std::optional<std::string> write_error; // why the file could not take what arrived
    Result<void> outcome;
    // Only the updater's thread touches these.
    uint64_t waiting_bytes { 0 }; // handed aside, not yet written
    std::function<void()> resume; // the paused transfer's
    std::optional<std::string> failed_write; // a write error, once the updater's thread learnt of it
    uint64_t unreported { 0 }; // arrived since the last Progress event
};

Updater::Updater(UpdaterSettings settings, std::shared_ptr<HttpClient> http, RunAside aside)
    : m_settings(std::move(settings))
    , m_http(std::move(http))
    , m_aside(std::move(aside))
{
    if (!m_aside)
        m_aside = [](std::function<void()> work, std::function<void()> then) {
            work();
            then();
        };
}

void Updater::check(Reply reply)
{
    if (m_settings.endpoints.empty()) {
        m_offer.reset();
        reply(Json { { "unavailable", UPDATES_NOT_CONFIGURED } });
        return;
    }
    check_endpoint(0, {}, std::move(reply));
}

void Updater::check_endpoint(size_t index, std::string last_error, Reply reply)
{
    if (index >= m_settings.endpoints.size()) {
        m_offer.reset();
        reply(Err(std::move(last_error)));
        return;
    }
    HttpRequest request { m_settings.endpoints[index], m_settings.manifest_timeout, m_settings.manifest_timeout,
        m_settings.max_manifest_bytes };
    HttpCallbacks callbacks;
    callbacks.done = [this, index, reply = std::move(reply)](auto fetched) mutable {
        if (!fetched) {
            check_endpoint(index + 1, manifest_fetch_error(fetched.error()), std::move(reply));
            return;
        }
        auto accepted = accept_manifest(*fetched);
        if (!accepted || accepted->is_null())
            m_offer.reset(); // a finished check always replaces the offer, also with none
        reply(std::move(accepted));
    };
    m_http->get(request, std::move(callbacks));
}

Result<Json> Updater::accept_manifest(std::vector<uint8_t> const& body)
{
    auto manifest = parse_update_manifest(
        std::string_view(reinterpret_cast<char const*>(body.data()), body.size()), m_settings.platform);
    if (!manifest)
        return Err(manifest.error());
    auto current = SemVer::parse(m_settings.current_version);
    if (!current)
        return Err(format_text("The running version is not a valid semver version: {}", current.error()));
    if (manifest->version <= *current)
        return Json(nullptr);

    int64_t const rid = m_next_rid++;
    Json offer { { "rid", rid }, { "currentVersion", m_settings.current_version },
        { "version", manifest->version.text() },
        { "date", manifest->pub_date ? Json(*manifest->pub_date) : Json(nullptr) },
        { "body", manifest->notes ? Json(*manifest->notes) : Json(nullptr) },
        { "installable", m_settings.installable } };
    m_offer = Offer { rid, std::move(*manifest) };
    return offer;
}

void Updater::download_and_install(std::optional<int64_t> rid, ProgressSink progress, Reply reply)
{
    if (!m_offer || (rid && *rid != m_offer->rid)) {
        reply(Err("No checked update is available: check for updates again"));
        return;
    }
    if (!m_settings.installable) {
        reply(Err("The update could not be installed: this copy of Tindrel is updated by the system's package "
                  "manager"));
        return;
    }
    if (m_downloading) {
        reply(Err("An update download is already running"));
        return;
    }
    // The offer stays for a retry; the download works on its own copy.
    UpdateManifest manifest = m_offer->manifest;
    // What can be refused without the file is refused before a byte is fetched.
    auto prepared = prepare_download(manifest);
    if (!prepared) {
        reply(Err(prepared.error()));
        return;
    }
    m_downloading = true;
    std::shared_ptr<Download> download = std::move(*prepared);
    HttpRequest request { manifest.url, m_settings.download_idle_timeout, m_settings.download_total_timeout,
        m_settings.max_download_bytes, HttpBody::Stream };
    auto sink = std::make_shared<ProgressSink>(std::move(progress));
    HttpCallbacks callbacks;
    callbacks.started = [sink](std::optional<uint64_t> length) {
        Json data = Json::object();
        if (length)
            data["contentLength"] = *length;
        (*sink)(progress_event("Started", std::move(data)));
    };
    // Each piece goes aside to the file and the hash as it arrives. What waits for the disk is bounded: above
    // the buffer the transfer pauses, and the last piece written below a quarter of it resumes it.
    uint64_t const pause_above = m_settings.download_buffer_bytes;
    uint64_t const resume_at = m_settings.download_buffer_bytes / 4;
    callbacks.chunk = [this, sink, download, pause_above, resume_at](
                          std::span<uint8_t const> chunk, std::function<void()> const& resume) {
        if (download->failed_write)
            return HttpNext::Stop;
        auto piece = std::make_shared<std::vector<uint8_t>>(chunk.begin(), chunk.end());
        auto written = std::make_shared<std::optional<std::string>>();
        download->waiting_bytes += piece->size();
        download->unreported += piece->size();
        if (download->unreported >= PROGRESS_STEP_BYTES)
            (*sink)(progress_event("Progress", Json { { "chunkLength", std::exchange(download->unreported, 0) } }));
        auto work = [download, piece, written] {
            if (download->write_error)
                return;
            if (auto appended = download->file->append(*piece); !appended) {
                download->write_error = appended.error();
                *written = appended.error();
                return;
            }
            download->hasher.update(*piece);
        };
        auto then = [download, length = piece->size(), written, resume_at] {
            download->waiting_bytes -= length;
            if (*written && !download->failed_write)
                download->failed_write = *written;
            if (download->resume && (download->failed_write || download->waiting_bytes <= resume_at))
                std::exchange(download->resume, {})();
        };
        m_aside(std::move(work), std::move(then));
        if (!download->failed_write && download->waiting_bytes > pause_above) {
            download->resume = resume;
            return HttpNext::Pause;
        }
        return download->failed_write ? HttpNext::Stop : HttpNext::Continue;
    };
    callbacks.done = [this, sink, download, reply = std::move(reply)](auto fetched) mutable {
        download->resume = {};
        if (download->failed_write || !fetched) {
            m_downloading = false;
            reply(Err(download->failed_write ? *download->failed_write : download_error(fetched.error())));
            return; // the download's file goes with its last piece
        }
        if (download->unreported > 0)
            (*sink)(progress_event("Progress", Json { { "chunkLength", std::exchange(download->unreported, 0) } }));
        (*sink)(progress_event("Finished", Json::object()));
        verify_and_install(std::move(download), std::move(reply));
    };
    m_http->get(request, std::move(callbacks));
}

Result<std::shared_ptr<Updater::Download>> Updater::prepare_download(UpdateManifest const& manifest)
{
    auto download = std::make_shared<Download>();
    auto key = MinisignPublicKey::from_base64_file(m_settings.pubkey);
    if (!key)
        return Err(key.error());
    download->key = *key;
    auto signature = MinisignSignature::parse(manifest.signature);
    if (!signature)
        return Err(signature.error());
    if (auto named = check_minisign_key(*key, *signature); !named)
        return Err(named.error());
    download->signature = std::move(*signature);
    auto file = ProgramUpdateFile::create(m_settings.program_path);
    if (!file)
        return Err(file.error());
    download->file = std::move(*file);
    return download;
}

void Updater::verify_and_install(std::shared_ptr<Download> download, Reply reply)
{
    // After the last piece: flushing a large file to disk takes seconds, and an old-style signature covers the
    // whole file, so none of it runs on the updater's thread, which serves every window.
    auto work = [download] {
        if (download->write_error) {
            download->outcome = Err(*download->write_error);
        } else if (download->signature.algorithm == MinisignSignature::Algorithm::Prehashed) {
            MinisignPrehash const prehash = download->hasher.finish();
            download->outcome = verify_minisign(download->key, download->signature, &prehash, {});
        } else {
            download->outcome = download->file->with_contents([&](std::span<uint8_t const> contents) {
                return verify_minisign(download->key, download->signature, nullptr, contents);
            });
        }
        if (download->outcome)
            download->outcome = download->file->install();
        download->file.reset(); // a refused file is removed here, off the updater's thread too
    };
    auto then = [this, download, reply = std::move(reply)] {
        m_downloading = false;
        if (!download->outcome) {
            reply(Err(download->outcome.error()));
            return;
        }
        reply(Json(nullptr));
    };
    m_aside(std::move(work), std::move(then));
}

} // namespace tindrel::framework
