#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tindrel::framework {

// Why a download did not deliver the whole answer.
struct HttpFailure {
    enum class Kind : uint8_t {
        Status, // the server answered with a status other than 2xx
        Timeout, // nothing arrived for the idle limit, or the whole transfer took longer than its limit
        CutShort, // the connection ended before the announced length arrived
        TooLarge, // the answer is larger than the request allows
        Tls, // the server's certificate or the secure connection was not accepted
        Connection, // anything else on the way: name lookup, refused or reset connection
        Stopped, // the receiver of the body asked to stop (it could not keep what arrived)
    };
    Kind kind { Kind::Connection };
    int status { 0 };
    uint64_t received { 0 };
    std::optional<uint64_t> expected;
    std::string detail; // the network layer's own text, for Connection only
};

// Whether the client keeps the body for `done` or only hands its pieces to `chunk`.
enum class HttpBody : uint8_t {
    Collect,
    Stream,
};

// Every transfer ends within `total_timeout`, and after `idle_timeout` without a byte; no more than `max_bytes`
// of any answer's body is read, whatever its status.
struct HttpRequest {
    std::string url;
    std::chrono::milliseconds idle_timeout { 10000 };
    std::chrono::milliseconds total_timeout { 60000 };
    uint64_t max_bytes { 0 };
    HttpBody body { HttpBody::Collect };
};

// What the receiver of a piece of the body asks for next. A paused transfer reads no more from the server (which
// then waits) and holds its end back until the receiver calls the `resume` it was given.
enum class HttpNext : uint8_t {
    Continue,
    Pause,
    Stop,
};

// One GET's reports, all on the thread that asked: `started` once the headers of a 2xx answer arrived (with
// the announced length, when there is one), `chunk` for every piece of its body (Stop ends the transfer as
// Stopped), then `done` exactly once: with the whole body when it was collected, else empty. `resume` may be
// called, on the same thread, at any time while the transfer runs; once it has ended it does nothing.
struct HttpCallbacks {
    std::function<void(std::optional<uint64_t> content_length)> started;
    std::function<HttpNext(std::span<uint8_t const> chunk, std::function<void()> const& resume)> chunk;
    std::function<void(std::expected<std::vector<uint8_t>, HttpFailure>)> done;
};

// HTTPS GETs for the updater. Only HTTPS is fetched, and redirects never leave it.
class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual void get(HttpRequest const& request, HttpCallbacks callbacks) = 0;
};

} // namespace tindrel::framework
