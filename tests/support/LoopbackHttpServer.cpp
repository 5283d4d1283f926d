/*
 * Runs two loopback test servers on 127.0.0.1. One answers HTTP through libmicrohttpd, calling the
 * handler once per request on the daemon's threads and counting requests. The other binds and
 * listens but never accepts or replies. Both bind port 0 so the system picks a free port, then
 * read the chosen port back for building addresses.
 */
#include "LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace kavimo::test {

LoopbackHttpServer::LoopbackHttpServer(Handler handler) : m_handler(std::move(handler)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; the bound one is read back after the daemon starts.
    address.sin_port = 0;
    m_daemon = MHD_start_daemon(
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_THREAD_PER_CONNECTION, 0, nullptr, nullptr,
        reinterpret_cast<MHD_AccessHandlerCallback>(&LoopbackHttpServer::onRequest), this,
        MHD_OPTION_SOCK_ADDR, &address, MHD_OPTION_END);
    if (!m_daemon)
        throw std::runtime_error("cannot start the loopback server");
    m_port = MHD_get_daemon_info(m_daemon, MHD_DAEMON_INFO_BIND_PORT)->port;
}

LoopbackHttpServer::~LoopbackHttpServer() { MHD_stop_daemon(m_daemon); }

std::string LoopbackHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

int LoopbackHttpServer::onRequest(void* self, void* connection, const char* url, const char* method,
                                  const char*, const char*, size_t*, void** state) {
    // The first call for a request only announces it.
    if (*state == nullptr) {
        *state = self;
        // Marking the state non-null makes the next call for this request build and queue the
        // response.
        return MHD_YES;
    }
    auto* server = static_cast<LoopbackHttpServer*>(self);
    ++server->m_requests;
    const Response r = server->m_handler(method, url);
    // MUST_COPY makes the daemon keep its own copy of the body, so r may go out of scope when this
    // returns.
    MHD_Response* response = MHD_create_response_from_buffer(
        r.body.size(), const_cast<char*>(r.body.data()), MHD_RESPMEM_MUST_COPY);
    for (const auto& [name, value] : r.headers)
        MHD_add_response_header(response, name.c_str(), value.c_str());
    const auto result = MHD_queue_response(static_cast<MHD_Connection*>(connection),
                                           unsigned(r.status), response);
    // The queued response stays held by the connection, so this releases only the local reference.
    MHD_destroy_response(response);
    return result;
}

SilentServer::SilentServer() {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Each step must succeed in order; getsockname refills address with the port the system chose.
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(m_fd, 16) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot start the silent server");
    m_port = ntohs(address.sin_port);
}

SilentServer::~SilentServer() { ::close(m_fd); }

} // namespace kavimo::test
