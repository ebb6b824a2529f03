#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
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
    };
    Kind kind { Kind::Connection };
    int status { 0 };
    uint64_t received { 0 };
    std::optional<uint64_t> expected;
    std::string detail; // the network layer's own text, for Connection only
};

struct HttpRequest {
    std::string url;
    std::chrono::milliseconds idle_timeout { 10000 };
    std::chrono::milliseconds total_timeout { 60000 };
    uint64_t max_bytes { 0 };
};

// One GET's reports, all on the thread that asked: `started` once the headers arrived (with the announced
// length, when there is one), `chunk` for every piece of the body, then `done` exactly once.
struct HttpCallbacks {
    std::function<void(std::optional<uint64_t> content_length)> started;
    std::function<void(uint64_t chunk_length)> chunk;
    std::function<void(std::expected<std::vector<uint8_t>, HttpFailure>)> done;
};

// HTTPS GETs for the updater. Only HTTPS is fetched, and redirects never leave it.
class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual void get(HttpRequest const& request, HttpCallbacks callbacks) = 0;
};

} // namespace tindrel::framework
