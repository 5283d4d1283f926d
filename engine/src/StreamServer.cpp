#include "StreamServer.h"

#include "HttpParse.h"

#include "UniqueFd.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <microhttpd.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace kavimo::engine {

namespace {

constexpr std::size_t kBlockSize = 256 * 1024;
// Far more than the player ever opens, and than a web page can hold open to
// one host; idle ones are closed after the idle time-out anyway.
constexpr unsigned kConnectionLimit = 512;
// A connection answering a stream request that stops moving (a player
// paused with a full socket buffer) is closed after this many seconds.
constexpr unsigned kBusyTimeoutSeconds = 120;

// The client closed its end (an abandoned seek): nobody reads any more.
bool clientGone(int fd)
{
    pollfd entry{fd, POLLRDHUP, 0};
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// One request for a stream, registered with it from the start of the
// request to the end of the response: what it waits for is demand.
struct Reader {
    Reader(std::shared_ptr<Stream> s, int c) : stream(std::move(s)), id(stream->addReader()), client(c) {}
    ~Reader() { stream->removeReader(id); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    std::function<bool()> gone() const
    {
        const int fd = client;
        return [fd] { return fd >= 0 && clientGone(fd); };
    }

    std::shared_ptr<Stream> stream;
    std::uint64_t id;
    int client; // the connection's socket, owned by the server library
};

// One response body: a byte range of a stream, read as it arrives.
struct Body {
    std::unique_ptr<Reader> reader;
    std::uint64_t first;
    std::uint64_t size;
    std::uint64_t epoch;
    std::chrono::milliseconds wait;
};

ssize_t readBody(void* context, std::uint64_t position, char* buffer, std::size_t max)
{
    auto* body = static_cast<Body*>(context);
    try {
        if (position >= body->size)
            return MHD_CONTENT_READER_END_OF_STREAM;
        const std::uint64_t offset = body->first + position;
        std::uint64_t available = 0;
        Stream& stream = *body->reader->stream;
        if (stream.waitReadable(body->reader->id, offset, body->epoch, body->wait, available, body->reader->gone()) !=
            Stream::Wait::Ready)
            return MHD_CONTENT_READER_END_WITH_ERROR;
        const std::uint64_t want = std::min<std::uint64_t>({max, body->size - position, available});
        // Fails when the content changed since the response began: the
        // connection ends short, and the player asks again.
        const long got = stream.read(offset, buffer, static_cast<std::size_t>(want), body->epoch);
        return got > 0 ? got : MHD_CONTENT_READER_END_WITH_ERROR;
    } catch (...) {
        return MHD_CONTENT_READER_END_WITH_ERROR;
    }
}

void freeBody(void* context)
{
    std::unique_ptr<Body> owned(static_cast<Body*>(context));
}

const char* contentType(const std::string& extension)
{
    struct Type {
        const char* extension;
        const char* type;
    };
    static constexpr Type types[] = {
        {".flv", "video/x-flv"}, {".mp3", "audio/mpeg"}, {".swf", "application/x-shockwave-flash"},
        {".txt", "text/plain"},  {".zip", "application/zip"}, {".rar", "application/vnd.rar"},
    };
    for (const Type& type : types) {
        if (http::equalsIgnoreCase(extension, type.extension))
            return type.type;
    }
    return "application/octet-stream";
}

// The path as the client sent it: play paths never need decoding, and a
// decoded "%00" would cut the path short where we read it.
std::size_t keepEscapes(void*, MHD_Connection*, char* text)
{
    return std::strlen(text);
}

MHD_KeyValueIterator countHosts = [](void* count, MHD_ValueKind, const char* key, const char*) -> MHD_Result {
    if (key && http::equalsIgnoreCase(key, MHD_HTTP_HEADER_HOST))
        ++*static_cast<int*>(count);
    return MHD_YES;
};

MHD_Result reply(MHD_Connection* connection, unsigned status, const char* text)
{
    MHD_Response* response = MHD_create_response_from_buffer(std::strlen(text), const_cast<char*>(text), MHD_RESPMEM_PERSISTENT);
    if (!response)
        return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain");
    if (status == MHD_HTTP_METHOD_NOT_ALLOWED)
        MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
    const MHD_Result result = MHD_queue_response(connection, status, response);
    MHD_destroy_response(response);
    return result;
}

} // namespace

void StreamServer::DaemonDeleter::operator()(MHD_Daemon* daemon) const
{
    MHD_stop_daemon(daemon);
}

StreamServer::StreamServer(const EngineSettings& settings, Lookup lookup)
    : m_settings(settings), m_lookup(std::move(lookup))
{
}

StreamServer::~StreamServer()
{
    stop();
}

bool StreamServer::start(std::string token)
{
    m_token = std::move(token);
    // The socket is bound here, so that the port is known before any of the
    // daemon's threads reads it.
    UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (!listener || ::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.get(), static_cast<int>(kConnectionLimit)) != 0 ||
        ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return false;
    m_port = ntohs(address.sin_port);
    {
        std::lock_guard lock(m_connectionsMutex);
        m_watchStop = false;
    }
    m_watch = std::thread(&StreamServer::watchIdle, this);
    const unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_THREAD_PER_CONNECTION | MHD_USE_POLL;
    // The daemon owns the listening socket from here on, also when it fails
    // to start.
    m_daemon.reset(MHD_start_daemon(
        flags, 0, nullptr, nullptr,
        &StreamServer::onRequest, this,
        MHD_OPTION_LISTEN_SOCKET, listener.release(),
        MHD_OPTION_CONNECTION_LIMIT, kConnectionLimit,
        MHD_OPTION_CONNECTION_TIMEOUT, kBusyTimeoutSeconds,
        MHD_OPTION_NOTIFY_CONNECTION, &StreamServer::onConnection, this,
        MHD_OPTION_NOTIFY_COMPLETED, &StreamServer::onCompleted, this,
        MHD_OPTION_UNESCAPE_CALLBACK, &keepEscapes, nullptr,
        MHD_OPTION_END));
    if (!m_daemon) {
        stop();
        return false;
    }
    return true;
}

void StreamServer::stop()
{
    m_daemon.reset();
    {
        std::lock_guard lock(m_connectionsMutex);
        m_watchStop = true;
    }
    m_watchWake.notify_all();
    if (m_watch.joinable())
        m_watch.join();
}

void StreamServer::onConnection(void* self, MHD_Connection* connection, void**, MHD_ConnectionNotificationCode code)
{
    auto* server = static_cast<StreamServer*>(self);
    try {
        std::lock_guard lock(server->m_connectionsMutex);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
            server->m_connections[connection] = {info ? info->connect_fd : -1, std::chrono::steady_clock::now()};
        } else {
            // The library closes the socket only after this call.
            server->m_connections.erase(connection);
        }
    } catch (...) {
        // Out of memory: the connection goes unwatched, and still times out
        // after the busy time-out.
    }
}

void StreamServer::onCompleted(void* self, MHD_Connection* connection, void**, MHD_RequestTerminationCode)
{
    static_cast<StreamServer*>(self)->setBusy(connection, false);
}

void StreamServer::setBusy(MHD_Connection* connection, bool busy)
{
    std::lock_guard lock(m_connectionsMutex);
    const auto it = m_connections.find(connection);
    if (it == m_connections.end())
        return;
    it->second.busy = busy;
    it->second.idleSince = std::chrono::steady_clock::now();
}

void StreamServer::watchIdle()
{
    const auto timeout = std::chrono::duration_cast<std::chrono::steady_clock::duration>(m_settings.idleConnectionTimeout);
    const auto period = std::clamp<std::chrono::steady_clock::duration>(timeout / 4, std::chrono::milliseconds(20),
                                                                        std::chrono::milliseconds(500));
    std::unique_lock lock(m_connectionsMutex);
    while (!m_watchStop) {
        const auto now = std::chrono::steady_clock::now();
        for (auto& [connection, state] : m_connections) {
            if (state.busy || state.cut || state.fd < 0 || now - state.idleSince < timeout)
                continue;
            // The connection's thread sees the end of the stream and closes
            // it; the socket stays open until the close notice, which waits
            // for this lock.
            ::shutdown(state.fd, SHUT_RDWR);
            state.cut = true;
        }
        m_watchWake.wait_for(lock, period);
    }
}

MHD_Result StreamServer::onRequest(void* self, MHD_Connection* connection, const char* url, const char* method,
                            const char*, const char*, std::size_t* uploadSize, void**)
{
    try {
        if (*uploadSize != 0) {
            *uploadSize = 0; // a body is never read
            return MHD_YES;
        }
        return static_cast<StreamServer*>(self)->answer(connection, url, method);
    } catch (...) {
        return MHD_NO;
    }
}

MHD_Result StreamServer::answer(MHD_Connection* connection, const char* url, const char* method)
{
    const std::string_view verb = method ? method : "";
    if (verb != MHD_HTTP_METHOD_GET && verb != MHD_HTTP_METHOD_HEAD)
        return reply(connection, MHD_HTTP_METHOD_NOT_ALLOWED, "method not allowed\n");
    // A page in a browser could reach a loopback port through a name that
    // resolves to 127.0.0.1; such requests carry a foreign Host.
    // Two Host headers leave it open which one a proxy or cache believed.
    int hosts = 0;
    MHD_get_connection_values(connection, MHD_HEADER_KIND, countHosts, &hosts);
    if (hosts > 1)
        return reply(connection, MHD_HTTP_BAD_REQUEST, "bad request\n");
    const char* host = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_HOST);
    if (!host || !http::isLoopbackHost(host, m_port))
        return reply(connection, MHD_HTTP_FORBIDDEN, "forbidden\n");
    const auto path = http::parsePlayPath(url ? url : "", m_token);
    if (!path)
        return reply(connection, MHD_HTTP_NOT_FOUND, "not found\n");
    auto stream = m_lookup(path->stream);
    if (!stream || stream->extension() != path->extension)
        return reply(connection, MHD_HTTP_NOT_FOUND, "not found\n");
    // From here the connection may wait for the content server and then
    // send for as long as the player reads; it is no longer idle.
    setBusy(connection, true);
    return serve(connection, stream);
}

MHD_Result StreamServer::serve(MHD_Connection* connection, const std::shared_ptr<Stream>& stream)
{
    std::uint64_t length = 0;
    std::uint64_t epoch = 0;
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    auto reader = std::make_unique<Reader>(stream, info ? info->connect_fd : -1);
    switch (stream->waitForLength(reader->id, m_settings.readerWaitTimeout, length, epoch, reader->gone())) {
    case Stream::Wait::Ready:
        break;
    case Stream::Wait::Failed:
        return reply(connection, MHD_HTTP_BAD_GATEWAY, "download failed\n");
    case Stream::Wait::TimedOut:
        return reply(connection, MHD_HTTP_GATEWAY_TIMEOUT, "content server does not answer\n");
    default:
        return MHD_NO;
    }
    const char* rangeHeader = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_RANGE);
    const http::ByteRangeRequest range = http::resolveRange(rangeHeader ? rangeHeader : "", length);
    if (range.kind == http::ByteRangeRequest::Kind::Unsatisfiable) {
        MHD_Response* response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
        if (!response)
            return MHD_NO;
        const std::string contentRange = "bytes */" + std::to_string(length);
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_RANGE, contentRange.c_str());
        const MHD_Result result = MHD_queue_response(connection, MHD_HTTP_RANGE_NOT_SATISFIABLE, response);
        MHD_destroy_response(response);
        return result;
    }
    const bool partial = range.kind == http::ByteRangeRequest::Kind::Partial;
    const std::uint64_t first = partial ? range.first : 0;
    const std::uint64_t size = partial ? range.last - range.first + 1 : length;

    MHD_Response* response = nullptr;
    if (size == 0) {
        response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
    } else {
        auto body = std::make_unique<Body>(Body{std::move(reader), first, size, epoch, m_settings.readerWaitTimeout});
        response = MHD_create_response_from_callback(size, kBlockSize, &readBody, body.get(), &freeBody);
        if (response)
            body.release(); // freeBody owns it now
    }
    if (!response)
        return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, contentType(stream->extension()));
    MHD_add_response_header(response, MHD_HTTP_HEADER_ACCEPT_RANGES, "bytes");
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
    if (partial) {
        const std::string contentRange = "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" +
                                         std::to_string(length);
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_RANGE, contentRange.c_str());
    }
    const MHD_Result result = MHD_queue_response(connection, partial ? MHD_HTTP_PARTIAL_CONTENT : MHD_HTTP_OK, response);
    MHD_destroy_response(response);
    return result;
}

} // namespace kavimo::engine
