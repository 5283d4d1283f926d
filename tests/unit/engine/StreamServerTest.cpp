// The loopback stream server: serving while downloading, ranges, and the
// requests it must refuse.
#include "ContentServer.h"
#include "EngineTestSupport.h"

#include <arpa/inet.h>
#include <atomic>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <regex>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace kavimo::test;
using kavimo::engine::Engine;

namespace {

// A socket connected to the loopback port, closed at the end.
struct Client {
    int fd = -1;
    explicit Client(std::uint16_t port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~Client()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    bool send(std::string_view text) const
    {
        return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
    }
    // True when the server closed the connection (end of stream or reset).
    bool closedByServer() const
    {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, 0) <= 0)
            return false;
        char byte;
        const ssize_t got = ::recv(fd, &byte, 1, MSG_DONTWAIT);
        return got == 0 || (got < 0 && errno != EAGAIN);
    }
    // Sends a whole request and answers the status of the reply (0: none).
    int exchange(const std::string& request) const
    {
        if (!send(request))
            return 0;
        std::string reply;
        char buffer[4096];
        while (reply.find("\r\n") == std::string::npos) {
            pollfd entry{fd, POLLIN, 0};
            if (::poll(&entry, 1, 5000) <= 0)
                return 0;
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                return 0;
            reply.append(buffer, static_cast<std::size_t>(got));
        }
        return reply.compare(0, 9, "HTTP/1.1 ") == 0 ? std::atoi(reply.c_str() + 9) : 0;
    }
};

class StreamServing : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_body = randomBytes(400000, 21);
        Resource resource;
        resource.body = m_body;
        resource.etag = "\"s\"";
        resource.bytesPerSecond = 800000; // half a second for the whole file
        m_server.put("/3/SLOW.flv", resource);
        ASSERT_TRUE(m_engine.start());
        m_registered = registerAddress(m_engine, m_server.url("/3/SLOW.flv"));
        ASSERT_GT(m_registered.stream, 0);
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(m_engine.port()); }

    TempDir m_dir;
    ContentServer m_server;
    Engine m_engine{fastSettings(m_dir.path()), {}};
    std::shared_ptr<const std::string> m_body;
    Registered m_registered;
};

TEST_F(StreamServing, PlayAddressHasTheFixedForm)
{
    const std::regex form(R"(http://127\.0\.0\.1:(\d+)/([0-9a-f]{32})/P2P/(\d+)\.flv)");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(m_registered.playAddress, match, form)) << m_registered.playAddress;
    EXPECT_EQ(std::stoi(match[1]), m_engine.port());
    EXPECT_EQ(match[2], m_engine.token());
}

TEST_F(StreamServing, WholeStreamWhileItDownloads)
{
    const auto answer = httpGet(m_registered.playAddress);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.header("Content-Length"), "400000");
    EXPECT_EQ(answer.header("Content-Type"), "video/x-flv");
    EXPECT_TRUE(answer.body == *m_body);
}

TEST_F(StreamServing, RangeAheadOfTheDownloadComesFirst)
{
    // Wait for the download to be under way, then ask near the end.
    ASSERT_TRUE(waitUntil([&] {
        const auto progress = m_engine.progress(m_registered.stream);
        return progress && progress->downloaded > 0;
    }));
    const auto answer = httpGet(m_registered.playAddress, {"Range: bytes=350000-350099"});
    const auto progress = m_engine.progress(m_registered.stream);
    EXPECT_EQ(answer.status, 206);
    EXPECT_EQ(answer.header("Content-Range"), "bytes 350000-350099/400000");
    EXPECT_EQ(answer.body, m_body->substr(350000, 100));
    // The bytes came from a request that started there, while the start of
    // the stream was still arriving.
    bool jumped = false;
    for (const auto& request : m_server.requests())
        jumped = jumped || request.range == "bytes=350000-";
    EXPECT_TRUE(jumped);
    EXPECT_LT(progress->percent, 100);
    // And the rest still completes.
    EXPECT_TRUE(completedBytes(m_engine, m_registered.stream) == *m_body);
}

TEST_F(StreamServing, RangesHeadAndUnsatisfiable)
{
    ASSERT_FALSE(completedBytes(m_engine, m_registered.stream).empty());
    const auto head = httpGet(m_registered.playAddress, {}, 5s, true);
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.header("Accept-Ranges"), "bytes");
    EXPECT_EQ(head.header("Content-Length"), "400000");
    EXPECT_TRUE(head.body.empty());

    const auto suffix = httpGet(m_registered.playAddress, {"Range: bytes=-10"});
    EXPECT_EQ(suffix.status, 206);
    EXPECT_EQ(suffix.body, m_body->substr(399990));

    // An end beyond the stream is clamped to its last byte.
    const auto clamped = httpGet(m_registered.playAddress, {"Range: bytes=399990-999999"});
    EXPECT_EQ(clamped.status, 206);
    EXPECT_EQ(clamped.header("Content-Range"), "bytes 399990-399999/400000");
    EXPECT_EQ(clamped.body, m_body->substr(399990));

    const auto beyond = httpGet(m_registered.playAddress, {"Range: bytes=400000-"});
    EXPECT_EQ(beyond.status, 416);
    EXPECT_EQ(beyond.header("Content-Range"), "bytes */400000");

    // Two ranges at once are answered with the whole stream.
    const auto multi = httpGet(m_registered.playAddress, {"Range: bytes=0-1,5-6"});
    EXPECT_EQ(multi.status, 200);
    EXPECT_EQ(multi.body.size(), 400000u);
}

TEST_F(StreamServing, RefusesOtherHostsTokensAndPaths)
{
    const std::string token = m_engine.token();
    const std::string port = std::to_string(m_engine.port());
    const std::string stream = std::to_string(m_registered.stream);
    struct Case {
        std::string path;
        std::vector<std::string> headers;
        long status;
    };
    const Case cases[] = {
        {"/" + token + "/P2P/" + stream + ".flv", {"Host: evil.example"}, 403},
        {"/" + token + "/P2P/" + stream + ".flv", {"Host: evil.example:" + port}, 403},
        {"/" + token + "/P2P/" + stream + ".flv", {"Host: 127.0.0.1:1"}, 403},
        {"/" + token + "/P2P/" + stream + ".flv", {"Host:"}, 403},
        {"/00000000000000000000000000000000/P2P/" + stream + ".flv", {}, 404},
        {"/" + token.substr(0, 31) + "/P2P/" + stream + ".flv", {}, 404},
        {"/", {}, 404},
        {"/" + token + "/", {}, 404},
        {"/" + token + "/P2P/", {}, 404},
        {"/" + token + "/P2P/999.flv", {}, 404},
        {"/" + token + "/P2P/" + stream + ".mp3", {}, 404},
        {"/" + token + "/x/../P2P/" + stream + ".flv", {}, 404},
        {"/" + token + "/P2P/../P2P/" + stream + ".flv", {}, 404},
        {"/P2P/" + stream + ".flv", {}, 404},
        {"/" + token + "/P2P/" + stream + ".flv", {"Host: localhost:" + port}, 200},
    };
    for (const Case& c : cases) {
        const auto answer = httpGet(base() + c.path, c.headers);
        EXPECT_EQ(answer.status, c.status) << c.path << " " << (c.headers.empty() ? "" : c.headers[0]);
    }
    std::string post;
    {
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, m_registered.playAddress.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "x");
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t s, size_t n, void*) { return s * n; });
        long status = 0;
        if (curl_easy_perform(curl) == CURLE_OK)
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_cleanup(curl);
        EXPECT_EQ(status, 405);
    }
}

TEST_F(StreamServing, RefusesAmbiguousRequests)
{
    // Requests as they go over the wire, with nothing a client library
    // would tidy up.
    const std::string path = "/" + m_engine.token() + "/P2P/" + std::to_string(m_registered.stream);
    const std::string host = "Host: 127.0.0.1:" + std::to_string(m_engine.port()) + "\r\n";
    struct Case {
        std::string request;
        int status;
    };
    const Case cases[] = {
        {"GET " + path + ".flv HTTP/1.1\r\n" + host + "\r\n", 200},
        {"GET " + path + ".flv?start=1 HTTP/1.1\r\n" + host + "\r\n", 200},
        // Two Host headers, ours first or second.
        {"GET " + path + ".flv HTTP/1.1\r\n" + host + "Host: evil.example\r\n\r\n", 400},
        {"GET " + path + ".flv HTTP/1.1\r\nHost: evil.example\r\n" + host + "\r\n", 400},
        {"GET " + path + ".flv HTTP/1.1\r\n" + host + host + "\r\n", 400},
        // Escapes are never decoded: an escaped NUL must not cut the path
        // short, and no play path needs one.
        {"GET " + path + ".flv%00.txt HTTP/1.1\r\n" + host + "\r\n", 404},
        {"GET " + path + "%2eflv HTTP/1.1\r\n" + host + "\r\n", 404},
        {"GET /" + m_engine.token() + "%2FP2P/" + std::to_string(m_registered.stream) + ".flv HTTP/1.1\r\n" + host +
             "\r\n",
         404},
    };
    for (const Case& c : cases) {
        Client client(m_engine.port());
        EXPECT_EQ(client.exchange(c.request), c.status) << c.request;
    }
}

TEST_F(StreamServing, ListensOnLoopbackAddressOnly)
{
    // 127.0.0.2 is routed to the same interface; a socket bound to any
    // address would answer there.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_engine.port());
    ::inet_pton(AF_INET, "127.0.0.2", &address.sin_addr);
    EXPECT_NE(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

TEST(StreamServer, FailedDownloadAnswersBadGateway)
{
    TempDir dir;
    ContentServer server;
    Engine engine(fastSettings(dir.path()), {});
    ASSERT_TRUE(engine.start());
    const auto registered = registerAddress(engine, server.url("/nothing.flv"));
    EXPECT_EQ(httpGet(registered.playAddress).status, 502);
}

TEST(StreamServer, StopEndsWaitingReadersAndStalledDownloads)
{
    TempDir dir;
    ContentServer server;
    Resource resource;
    resource.body = randomBytes(100000, 2);
    resource.stallCount = 100;
    resource.stallAfter = 1000;
    server.put("/stall.flv", resource);
    auto settings = fastSettings(dir.path());
    settings.stallTimeout = 60s;
    settings.readerWaitTimeout = 60s;
    Engine engine(settings, {});
    ASSERT_TRUE(engine.start());
    const auto registered = registerAddress(engine, server.url("/stall.flv"));
    HttpAnswer answer;
    std::thread reader([&] { answer = httpGet(registered.playAddress, {}, 60s); });
    ASSERT_TRUE(waitUntil([&] { return engine.streamByNumber(registered.stream)->readers() == 1; }));
    const auto started = std::chrono::steady_clock::now();
    engine.stop();
    reader.join();
    // Stopped well before any time-out could have ended it.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_LT(answer.body.size(), 100000u);
}

TEST(StreamServer, ResponseNeverMixesTwoVersions)
{
    TempDir dir;
    ContentServer server;
    const auto before = randomBytes(1 << 20, 5);
    const auto after = randomBytes(1 << 20, 6);
    Resource resource;
    resource.body = before;
    server.put("/v.flv", resource);
    Engine engine(fastSettings(dir.path()), {});
    ASSERT_TRUE(engine.start());
    const auto registered = registerAddress(engine, server.url("/v.flv"));
    ASSERT_TRUE(completedBytes(engine, registered.stream) == *before);

    // The content changes on the server, and the engine drops and refills
    // the stream between a reader's wait and its read.
    const auto stream = engine.streamByNumber(registered.stream);
    std::atomic<int> reads{0};
    std::atomic<bool> changed{false};
    stream->setBeforeReadHook([&] {
        if (++reads != 2)
            return;
        Resource next;
        next.body = after;
        server.put("/v.flv", next);
        stream->reset();
        stream->setLength(after->size(), true);
        stream->write(0, after->data(), after->size());
        changed = true;
    });
    const auto answer = httpGet(registered.playAddress);
    ASSERT_TRUE(changed);
    // The response ends short rather than go on with the other version.
    EXPECT_NE(answer.status, 200);
    ASSERT_FALSE(answer.body.empty());
    EXPECT_TRUE(answer.body == before->substr(0, answer.body.size()));
    // The player's next request gets the new version whole.
    stream->setBeforeReadHook({});
    EXPECT_TRUE(httpGet(registered.playAddress).body == *after);
}

TEST(StreamServer, AbandonedSeekEndsItsDemand)
{
    TempDir dir;
    ContentServer server;
    Resource slow;
    slow.body = randomBytes(1 << 20, 7);
    slow.bytesPerSecond = 200000; // five seconds
    server.put("/a.flv", slow);
    Resource stalled;
    stalled.body = randomBytes(1 << 20, 8);
    stalled.stallCount = 1;
    stalled.stallBeforeHeaders = true;
    server.put("/b.flv", stalled);
    auto settings = fastSettings(dir.path());
    settings.maxParallelDownloads = 1;
    settings.stallTimeout = 60s;
    Engine engine(settings, {});
    ASSERT_TRUE(engine.start());
    const auto a = registerAddress(engine, server.url("/a.flv"));
    ASSERT_TRUE(waitUntil([&] { return engine.progress(a.stream)->downloaded > 0; }));
    // b waits its turn behind a, until a player seeks into it; the player
    // gives up before any byte comes.
    const auto b = registerAddress(engine, server.url("/b.flv"));
    const auto stream = engine.streamByNumber(b.stream);
    const auto seek = httpGet(b.playAddress, {"Range: bytes=500000-"}, 300ms);
    EXPECT_EQ(seek.status, 0);
    const auto requestsOf = [&](const std::string& path) {
        int count = 0;
        for (const auto& request : server.requests())
            count += request.path == path ? 1 : 0;
        return count;
    };
    EXPECT_EQ(requestsOf("/b.flv"), 1);

    // The reader and its demand are gone at once, not after the reader's
    // time-out.
    EXPECT_TRUE(waitUntil([&] { return stream->readers() == 0 && !stream->state().demand; }, 2s));
    // The transfer the seek started no longer passes the limit: when the
    // content server answers at last, b still waits for a.
    server.releaseStalls();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(engine.progress(b.stream)->downloaded, 0u);
    EXPECT_LT(engine.progress(a.stream)->percent, 100);
}

TEST(StreamServer, IdleAndTricklingConnectionsDoNotLockThePlayerOut)
{
    TempDir dir;
    ContentServer server;
    Resource resource;
    resource.body = randomBytes(100000, 9);
    server.put("/p.flv", resource);
    auto settings = fastSettings(dir.path());
    settings.idleConnectionTimeout = 1s;
    Engine engine(settings, {});
    ASSERT_TRUE(engine.start());
    const auto registered = registerAddress(engine, server.url("/p.flv"));

    std::vector<std::unique_ptr<Client>> idle;
    for (int i = 0; i < 200; ++i)
        idle.push_back(std::make_unique<Client>(engine.port()));
    std::vector<std::unique_ptr<Client>> trickling;
    for (int i = 0; i < 70; ++i)
        trickling.push_back(std::make_unique<Client>(engine.port()));
    std::atomic<bool> stop{false};
    std::thread trickler([&] {
        const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: ";
        for (std::size_t i = 0; !stop; ++i) {
            for (const auto& client : trickling)
                client->send(std::string_view(&request[std::min(i, request.size() - 1)], 1));
            std::this_thread::sleep_for(200ms);
        }
    });

    // The player is answered at once while all of them hang.
    const auto started = std::chrono::steady_clock::now();
    const auto answer = httpGet(registered.playAddress, {}, 5s);
    EXPECT_EQ(answer.status, 200);
    EXPECT_TRUE(answer.body == *resource.body);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);

    // And every one of them is closed within seconds, trickling or not.
    const auto allClosed = [](const std::vector<std::unique_ptr<Client>>& clients) {
        for (const auto& client : clients) {
            if (client->fd < 0 || !client->closedByServer())
                return false;
        }
        return true;
    };
    EXPECT_TRUE(waitUntil([&] { return allClosed(idle); }, 4s));
    EXPECT_TRUE(waitUntil([&] { return allClosed(trickling); }, 4s));
    stop = true;
    trickler.join();
}

} // namespace
