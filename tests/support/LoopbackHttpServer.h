#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>

struct MHD_Daemon;

namespace kavimo::test {

// A small HTTP server on 127.0.0.1 for tests, answering each request through
// a handler on the server's own thread.
class LoopbackHttpServer {
public:
    struct Response {
        int status = 200;
        std::string body;
        std::map<std::string, std::string> headers;
    };
    using Handler = std::function<Response(const std::string& method, const std::string& path)>;

    explicit LoopbackHttpServer(Handler handler);
    ~LoopbackHttpServer();

    int port() const { return m_port; }
    std::string url(const std::string& path = "/") const;
    int requestCount() const { return m_requests.load(); }

private:
    static int onRequest(void* self, void* connection, const char* url, const char* method,
                         const char* version, const char* data, size_t* size, void** state);
    Handler m_handler;
    MHD_Daemon* m_daemon = nullptr;
    int m_port = 0;
    std::atomic<int> m_requests{0};
};

// A TCP port that accepts connections into its backlog and never answers.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

} // namespace kavimo::test
