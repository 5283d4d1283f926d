// The loopback stream server: serving while downloading, ranges, and the
// requests it must refuse.
#include "ContentServer.h"
#include "EngineTestSupport.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <regex>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace kavimo::test;
using kavimo::engine::Engine;

namespace {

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

} // namespace
