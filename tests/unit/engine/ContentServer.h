#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace kavimo::test {

using namespace std::chrono_literals;

// What the content server answers for one path, and how it misbehaves.
struct Resource {
    std::shared_ptr<const std::string> body = std::make_shared<const std::string>();
    std::string etag;   // sent as ETag and checked against If-Range when set
    std::string lastModified; // sent as Last-Modified and checked likewise when set
    bool conditional = true;  // false: If-None-Match and If-Modified-Since are ignored
    bool ranges = true; // false: every answer is the whole body with 200
    bool ifRange = true; // false: ranges are served whatever If-Range says
    enum class Framing { Length, Chunked, Close } framing = Framing::Length;
    std::string redirectTo; // 302 to this path or URL
    int failStatus = 0;     // the first failCount answers carry this status ...
    int failCount = 0;      // ... (-1: every answer)
    double dropChance = 0;  // chance that an answer stops at a random byte and the connection closes
    std::uint64_t shortBy = 0; // announce the full length, send this many bytes fewer
    int stallCount = 0;        // the first stallCount answers stop ...
    std::uint64_t stallAfter = 0; // ... after this many body bytes (after the headers) ...
    bool stallBeforeHeaders = false; // ... or before the headers ...
    std::chrono::milliseconds stallFor = 60s; // ... for this long (or until releaseStalls)
    std::uint64_t bytesPerSecond = 0;         // 0: as fast as the socket takes them
};

struct RequestRecord {
    std::string path;
    std::string range;
    std::string ifRange;
    std::string ifNoneMatch;
    std::string ifModifiedSince;
    std::string host;
    std::chrono::steady_clock::time_point firstBodyByteAt{}; // when the first body byte went out
};

// A loopback HTTP/1.1 content server on raw sockets, one connection per
// request, that can drop, stall, short-change and redirect on purpose.
class ContentServer {
public:
    explicit ContentServer(unsigned seed = 1);
    ~ContentServer();
    ContentServer(const ContentServer&) = delete;
    ContentServer& operator=(const ContentServer&) = delete;

    std::uint16_t port() const { return m_port; }
    std::string url(const std::string& path) const;
    void put(const std::string& path, Resource resource);
    // Runs change on the path's resource before each answer (under the lock).
    void onAnswer(const std::string& path, std::function<void(Resource&, int answer)> change);
    std::vector<RequestRecord> requests() const;
    int answers(const std::string& path) const;
    void releaseStalls();
    void stop();

private:
    void acceptLoop();
    void serve(int fd);
    bool stallWait(std::chrono::milliseconds duration);
    bool sendAll(int fd, const char* data, std::size_t size);
    void closeConnection(int fd);

    int m_listen = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptThread;

    mutable std::mutex m_mutex;
    std::condition_variable m_stallWake;
    bool m_released = false;
    std::map<std::string, Resource> m_resources;
    std::map<std::string, std::function<void(Resource&, int)>> m_changes;
    std::map<std::string, int> m_answers;
    std::vector<RequestRecord> m_requests;
    std::vector<std::pair<int, std::thread>> m_connections;
    std::mt19937_64 m_random;
};

} // namespace kavimo::test
