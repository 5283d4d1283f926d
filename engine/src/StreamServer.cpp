#include "StreamServer.h"

#include "HttpParse.h"

#include <arpa/inet.h>
#include <cstring>
#include <microhttpd.h>
#include <netinet/in.h>

namespace kavimo::engine {

namespace {

constexpr std::size_t kBlockSize = 256 * 1024;

// One response body: a byte range of a stream, read as it arrives.
struct Body {
    Body(std::shared_ptr<Stream> s, std::uint64_t f, std::uint64_t n, std::uint64_t e, std::chrono::milliseconds w)
        : stream(std::move(s)), first(f), size(n), epoch(e), wait(w)
    {
        stream->addReader();
    }
    ~Body() { stream->removeReader(); }
    Body(const Body&) = delete;
    Body& operator=(const Body&) = delete;

    std::shared_ptr<Stream> stream;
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
        if (body->stream->waitReadable(offset, body->epoch, body->wait, available) != Stream::Wait::Ready)
            return MHD_CONTENT_READER_END_WITH_ERROR;
        const std::uint64_t want = std::min<std::uint64_t>({max, body->size - position, available});
        const long got = body->stream->read(offset, buffer, static_cast<std::size_t>(want));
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
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_THREAD_PER_CONNECTION | MHD_USE_POLL;
    m_daemon.reset(MHD_start_daemon(
        flags, 0, nullptr, nullptr,
        &StreamServer::onRequest, this,
        MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&address),
        MHD_OPTION_CONNECTION_LIMIT, 64u,
        MHD_OPTION_CONNECTION_TIMEOUT, 120u,
        MHD_OPTION_END));
    if (!m_daemon)
        return false;
    const MHD_DaemonInfo* info = MHD_get_daemon_info(m_daemon.get(), MHD_DAEMON_INFO_BIND_PORT);
    m_port = info ? info->port : 0;
    if (m_port == 0) {
        m_daemon.reset();
        return false;
    }
    return true;
}

void StreamServer::stop()
{
    m_daemon.reset();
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
    const char* host = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_HOST);
    if (!host || !http::isLoopbackHost(host, m_port))
        return reply(connection, MHD_HTTP_FORBIDDEN, "forbidden\n");
    const auto path = http::parsePlayPath(url ? url : "", m_token);
    if (!path)
        return reply(connection, MHD_HTTP_NOT_FOUND, "not found\n");
    auto stream = m_lookup(path->stream);
    if (!stream || stream->extension() != path->extension)
        return reply(connection, MHD_HTTP_NOT_FOUND, "not found\n");
    return serve(connection, stream);
}

MHD_Result StreamServer::serve(MHD_Connection* connection, const std::shared_ptr<Stream>& stream)
{
    std::uint64_t length = 0;
    std::uint64_t epoch = 0;
    switch (stream->waitForLength(m_settings.readerWaitTimeout, length, epoch)) {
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
        auto body = std::make_unique<Body>(stream, first, size, epoch, m_settings.readerWaitTimeout);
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
