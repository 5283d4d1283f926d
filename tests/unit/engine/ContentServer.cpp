/*
 * Serves configured resources over HTTP/1.1 on the loopback interface, with scripted misbehaviour
 * for tests. The constructor binds a port chosen by the kernel and starts acceptLoop, which gives
 * each connection its own thread running serve. serve reads one request head, records it, picks a
 * reply from the resource's settings (404, redirect, failure status, 304, 416, 206 or 200) and
 * closes the connection. Resources, change hooks, answer counts, the request log and the
 * connection list are shared under m_mutex, and put, onAnswer and releaseStalls take effect from
 * the next request onward. stop, which the destructor also runs, shuts everything down and joins
 * every thread.
 */
#include "ContentServer.h"

#include <arpa/inet.h>
#include <cstring>
#include <strings.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace kavimo::test {

namespace {

// Finds a header by its name, ignoring case. The search starts after each CRLF, so the request
// line never matches. The length test keeps head[pos + name.size()] in range, and requiring ':'
// right after the name keeps a longer header name from matching. Leading spaces are skipped and
// the value runs to the next CRLF. The first match wins, and an absent header gives an empty
// string.
std::string headerValue(const std::string& head, const std::string& name)
{
    std::size_t pos = 0;
    while ((pos = head.find("\r\n", pos)) != std::string::npos) {
        pos += 2;
        if (head.size() - pos >= name.size() + 1 && strncasecmp(head.c_str() + pos, name.c_str(), name.size()) == 0 &&
            head[pos + name.size()] == ':') {
            std::size_t start = pos + name.size() + 1;
            while (start < head.size() && head[start] == ' ')
                ++start;
            return head.substr(start, head.find("\r\n", start) - start);
        }
    }
    return {};
}

// "bytes=A-" or "bytes=A-B"; false for anything else.
bool parseRange(const std::string& value, std::uint64_t& first, std::uint64_t& last, bool& open)
{
    // A list of ranges, and a suffix range such as "bytes=-500" (dash at position 0), are both
    // refused.
    if (value.rfind("bytes=", 0) != 0 || value.find(',') != std::string::npos)
        return false;
    const std::string rangeText = value.substr(6);
    const std::size_t dash = rangeText.find('-');
    if (dash == std::string::npos || dash == 0)
        return false;
    // stoull throws on text that does not start with a number, or on overflow; either is caught
    // and treated as a bad range.
    try {
        first = std::stoull(rangeText.substr(0, dash));
        open = dash + 1 == rangeText.size();
        last = open ? 0 : std::stoull(rangeText.substr(dash + 1));
    } catch (...) {
        return false;
    }
    // For example, "bytes=100-" gives first 100 and open, "bytes=100-199" gives last 199, and
    // "bytes=200-100" is refused.
    return open || last >= first;
}

} // namespace

ContentServer::ContentServer(unsigned seed) : m_random(seed)
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed address has port 0, so bind takes any free port and getsockname reads back the
    // one chosen.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listen, 64) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("content server: no socket");
    m_port = ntohs(address.sin_port);
    // The accept thread starts last, once the socket is listening and m_port is known.
    m_acceptThread = std::thread(&ContentServer::acceptLoop, this);
}

ContentServer::~ContentServer()
{
    stop();
}

std::string ContentServer::url(const std::string& path) const
{
    // The path is appended as given, so an empty path yields the bare server address.
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void ContentServer::put(const std::string& path, Resource resource)
{
    std::lock_guard lock(m_mutex);
    // Replaces the whole resource; a connection already being served keeps the copy it took.
    m_resources[path] = std::move(resource);
}

void ContentServer::onAnswer(const std::string& path, std::function<void(Resource&, int)> change)
{
    std::lock_guard lock(m_mutex);
    // The hook runs under the lock for each request to this path, with the stored resource and the
    // answer index. It runs before serve copies the resource, so its edits also stay for later
    // requests.
    m_changes[path] = std::move(change);
}

std::vector<RequestRecord> ContentServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

int ContentServer::answers(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_answers.find(path);
    // Counts only requests whose path matched a resource.
    return it == m_answers.end() ? 0 : it->second;
}

void ContentServer::releaseStalls()
{
    std::lock_guard lock(m_mutex);
    // Wakes every waiting stall now. While m_released stays set, stallWait returns at once.
    m_released = true;
    m_stallWake.notify_all();
}

void ContentServer::stop()
{
    // exchange makes stop run only once, whether a test calls it or the destructor does.
    if (m_stopping.exchange(true))
        return;
    ::shutdown(m_listen, SHUT_RDWR);
    {
        std::lock_guard lock(m_mutex);
        // Waking stall waiters and shutting down open sockets frees serve threads that are blocked
        // in a wait, in recv or in send.
        m_stallWake.notify_all();
        for (auto& [fd, thread] : m_connections) {
            if (fd >= 0)
                ::shutdown(fd, SHUT_RDWR);
        }
    }
    // The accept thread is joined before the connection list is taken, so no thread can be added
    // after the move.
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    // The serve threads are joined outside the lock, because each one takes the lock in
    // closeConnection before it ends.
    std::vector<std::pair<int, std::thread>> connections;
    {
        std::lock_guard lock(m_mutex);
        connections = std::move(m_connections);
    }
    for (auto& [fd, thread] : connections)
        thread.join();
    ::close(m_listen);
}

void ContentServer::acceptLoop()
{
    while (!m_stopping) {
        // Once stop shuts down the listening socket, accept4 fails and m_stopping ends the loop;
        // any other failure simply retries.
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (m_stopping)
                return;
            continue;
        }
        // TCP_NODELAY sends the small header and chunk-size writes without delay.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::lock_guard lock(m_mutex);
        // m_stopping is checked again under the lock, so no connection is added once stop may have
        // taken the list.
        if (m_stopping) {
            ::close(fd);
            return;
        }
        m_connections.emplace_back(fd, std::thread(&ContentServer::serve, this, fd));
    }
}

bool ContentServer::stallWait(std::chrono::milliseconds duration)
{
    std::unique_lock lock(m_mutex);
    // Waits for the duration, for a release, or for stop. It returns false only when stopping, so
    // both a time-out and a release let the reply continue.
    m_stallWake.wait_for(lock, duration, [this] { return m_stopping || m_released; });
    return !m_stopping;
}

bool ContentServer::sendAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE. Partial
        // sends loop until everything is written.
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

void ContentServer::serve(int fd)
{
    std::string head;
    char buffer[4096];
    // Reads until the blank line that ends the head, until 16 KiB have arrived, or until the peer
    // closes; any request body is ignored.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 16384) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        head.append(buffer, static_cast<std::size_t>(got));
    }
    const std::size_t lineEnd = head.find("\r\n");
    const std::size_t firstSpace = head.find(' ');
    const std::size_t secondSpace = head.find(' ', firstSpace + 1);
    // A head without a request line holding at least two spaces closes the connection with no
    // reply and no record.
    if (lineEnd == std::string::npos || secondSpace == std::string::npos || secondSpace > lineEnd) {
        closeConnection(fd);
        return;
    }
    RequestRecord record;
    // The path includes any query text, and resources are looked up by that exact text.
    record.path = head.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    record.range = headerValue(head, "Range");
    record.ifRange = headerValue(head, "If-Range");
    record.ifNoneMatch = headerValue(head, "If-None-Match");
    record.ifModifiedSince = headerValue(head, "If-Modified-Since");
    record.host = headerValue(head, "Host");

    Resource resource;
    bool found = false;
    int answer = 0;
    bool drop = false;
    double dropShare = 0;
    std::size_t recordIndex = 0;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_resources.find(record.path);
        found = it != m_resources.end();
        if (found) {
            // answer is the number of earlier requests to this path, 0 for the first; stallCount
            // and failCount are compared against it.
            answer = m_answers[record.path]++;
            if (auto change = m_changes.find(record.path); change != m_changes.end())
                change->second(it->second, answer);
            resource = it->second;
            // Two numbers are drawn for each matched request, whether used or not, so a given seed
            // always gives the same sequence of drops.
            std::uniform_real_distribution<double> share(0.0, 1.0);
            drop = share(m_random) < resource.dropChance;
            dropShare = share(m_random);
        }
        recordIndex = m_requests.size();
        // Every request is logged, 404s included; recordIndex keeps its place for the time stamp
        // set later.
        m_requests.push_back(record);
    }

    std::string reply;
    const std::string& body = *resource.body;
    std::uint64_t first = 0;
    // Without a range, the reply covers the whole body, from 0 to size - 1.
    std::uint64_t last = body.empty() ? 0 : body.size() - 1;
    bool hasBody = false;
    const bool stall = answer < resource.stallCount;
    if (!found) {
        reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    } else if (!resource.redirectTo.empty()) {
        reply = "HTTP/1.1 302 Found\r\nLocation: " + resource.redirectTo + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    } else if (resource.failStatus != 0 && (resource.failCount < 0 || answer < resource.failCount)) {
        reply = "HTTP/1.1 " + std::to_string(resource.failStatus) + " Trouble\r\nContent-Length: 6\r\nConnection: close\r\n\r\nerror\n";
    } else {
        std::uint64_t rangeFirst = 0;
        std::uint64_t rangeLast = 0;
        bool open = false;
        // If-Range holds when it is absent, or when it equals the ETag or a non-empty
        // Last-Modified.
        const bool sameVersion = record.ifRange.empty() || record.ifRange == resource.etag ||
                                 (!resource.lastModified.empty() && record.ifRange == resource.lastModified);
        // With ifRange set, a range sent with a stale If-Range is ignored and the full body comes
        // back with 200. With ifRange unset, the range is served whatever If-Range says.
        const bool ranged = resource.ranges && parseRange(record.range, rangeFirst, rangeLast, open) &&
                            (!resource.ifRange || sameVersion);
        // Exact comparison of dates is enough here: they are this server's own.
        const bool unchanged =
            resource.conditional &&
            (!record.ifNoneMatch.empty() ? record.ifNoneMatch == resource.etag
                                         : !record.ifModifiedSince.empty() && record.ifModifiedSince == resource.lastModified);
        std::string status = "200 OK";
        std::string extra;
        // If-None-Match, when sent, decides alone, and If-Modified-Since counts only without it.
        // With conditional false, no answer is ever 304.
        if (unchanged) {
            reply = "HTTP/1.1 304 Not Modified\r\n";
            if (!resource.etag.empty())
                reply += "ETag: " + resource.etag + "\r\n";
            reply += "Connection: close\r\n\r\n";
        } else if (ranged && rangeFirst >= body.size()) {
            // A range that starts at or past the end, including any range on an empty body, gets
            // 416. This also keeps body.size() - 1 below from wrapping around.
            reply = "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" + std::to_string(body.size()) +
                    "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        } else {
            if (ranged) {
                first = rangeFirst;
                // The end is clipped to the body. For a 100-byte body, "bytes=90-200" serves bytes
                // 90-99 with Content-Range bytes 90-99/100 and Content-Length 10.
                last = open ? body.size() - 1 : std::min<std::uint64_t>(rangeLast, body.size() - 1);
                status = "206 Partial Content";
                extra = "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                        std::to_string(body.size()) + "\r\n";
            }
            hasBody = !body.empty();
            reply = "HTTP/1.1 " + status + "\r\n" + extra;
            if (!resource.etag.empty())
                reply += "ETag: " + resource.etag + "\r\n";
            if (!resource.lastModified.empty())
                reply += "Last-Modified: " + resource.lastModified + "\r\n";
            // Framing other than Length or Chunked sends no length header at all, so the body ends
            // only when the connection closes.
            const std::uint64_t announced = body.empty() ? 0 : last - first + 1;
            if (resource.framing == Resource::Framing::Length)
                reply += "Content-Length: " + std::to_string(announced) + "\r\n";
            else if (resource.framing == Resource::Framing::Chunked)
                reply += "Transfer-Encoding: chunked\r\n";
            reply += "Connection: close\r\n\r\n";
        }
    }

    bool ok = true;
    // A stall before the headers delays the whole reply; stopping during it sends nothing.
    if (stall && resource.stallBeforeHeaders)
        ok = stallWait(resource.stallFor);
    ok = ok && sendAll(fd, reply.data(), reply.size());
    if (ok && hasBody) {
        std::uint64_t end = last + 1;
        // shortBy trims the end but never below first. With first 0, last 99 and shortBy 10, 90
        // bytes are sent under the announced 100.
        if (resource.shortBy > 0)
            end -= std::min(resource.shortBy, end - first);
        // A drop cuts the body at a random share of what remains.
        if (drop)
            end = first + static_cast<std::uint64_t>(dropShare * static_cast<double>(end - first));
        // stallAt is counted from the start of this reply's range; UINT64_MAX means no stall.
        const std::uint64_t stallAt = stall && !resource.stallBeforeHeaders ? first + resource.stallAfter : UINT64_MAX;
        // Throttled replies go out in pieces of one fiftieth of the rate, with 20 ms pauses
        // between them, which comes to about the rate per second. For example, 100000 B/s gives
        // 2000-byte pieces. Unthrottled pieces are 1 MiB.
        std::uint64_t chunk = resource.bytesPerSecond ? std::max<std::uint64_t>(1, resource.bytesPerSecond / 50) : (1 << 20);
        std::uint64_t at = first;
        while (ok && at < end) {
            if (at == stallAt)
                ok = stallWait(resource.stallFor);
            std::uint64_t n = std::min(chunk, end - at);
            // A piece that would pass stallAt is cut to end there, so a later pass meets at ==
            // stallAt exactly.
            if (stallAt > at && stallAt < at + n)
                n = stallAt - at;
            if (!ok)
                break;
            if (resource.framing == Resource::Framing::Chunked) {
                char size[32];
                std::snprintf(size, sizeof size, "%llx\r\n", static_cast<unsigned long long>(n));
                ok = sendAll(fd, size, std::strlen(size));
            }
            // The time of the first body byte is set once, just before that piece is sent.
            if (at == first) {
                std::lock_guard lock(m_mutex);
                m_requests[recordIndex].firstBodyByteAt = std::chrono::steady_clock::now();
            }
            ok = ok && sendAll(fd, body.data() + at, n);
            if (resource.framing == Resource::Framing::Chunked)
                ok = ok && sendAll(fd, "\r\n", 2);
            at += n;
            // There is no pause after the last piece.
            if (resource.bytesPerSecond && at < end)
                std::this_thread::sleep_for(20ms);
        }
        // The chunked terminator goes out only when the whole range was sent, so a short or
        // dropped chunked body reads as cut off.
        const bool whole = at == last + 1;
        if (ok && whole && resource.framing == Resource::Framing::Chunked)
            sendAll(fd, "0\r\n\r\n", 5);
    }
    closeConnection(fd);
}

void ContentServer::closeConnection(int fd)
{
    // Under the lock, so that stop() never shuts down a reused descriptor.
    std::lock_guard lock(m_mutex);
    // The slot is marked -1 instead of being removed, so stop still finds the thread to join.
    for (auto& connection : m_connections) {
        if (connection.first == fd)
            connection.first = -1;
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

} // namespace kavimo::test
