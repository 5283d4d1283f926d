// The exported C functions, as the client calls them.
#include "ContentServer.h"
#include "EngineTestSupport.h"
#include "kavimoreta.h"

#include <fstream>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

using namespace kavimo::test;

namespace {

// Guards g_calls, because recordProgress appends from whatever thread the engine calls it on while
// the test thread reads the list through completions.
std::mutex g_callsMutex;
std::vector<std::pair<int32_t, int32_t>> g_calls;
// Stays -1 until a callback has managed to read its own stream's percent through GetProgInfo.
std::atomic<int32_t> g_percentSeenInCallback{-1};

// Queries the engine before taking g_callsMutex, so the lock is never held across a call into the
// engine.
void KAVIMORETA_CALL recordProgress(int32_t stream, int32_t percent)
{
    // A client may ask the engine from inside the callback.
    int32_t seen = -1;
    // Asks only for the percent and stores it only when the engine knows the stream, which proves
    // the engine can be called from inside its own callback.
    if (GetProgInfo(stream, &seen, nullptr, nullptr))
        g_percentSeenInCallback = seen;
    std::lock_guard lock(g_callsMutex);
    g_calls.emplace_back(stream, percent);
}

// Used on /proc/self/fd and /proc/self/task to count open descriptors and threads; the iterator's
// own descriptor is counted on every call, so before and after counts stay comparable.
std::size_t countEntries(const char* folder)
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

// Counts callbacks that reported 100 for this stream; the tests expect exactly one per completed
// run.
int completions(int32_t stream)
{
    std::lock_guard lock(g_callsMutex);
    int n = 0;
    for (const auto& call : g_calls)
        n += call.first == stream && call.second == 100 ? 1 : 0;
    return n;
}

class EngineApi : public ::testing::Test {
protected:
    // Points the engine's cache at the temp folder and remembers the old values so TearDown can
    // restore them exactly, including unsetting ones that were absent.
    void SetUp() override
    {
        if (const char* old = std::getenv("XDG_CACHE_HOME"))
            m_oldCache = old;
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            m_oldConfig = old;
        ::setenv("XDG_CACHE_HOME", m_dir.path().c_str(), 1);
        // These runs follow the plain HTTP download, whose requests they
        // count: the engine's settings file turns sharing off.
        std::filesystem::create_directories(m_dir.path() / "config" / "kavimo");
        std::ofstream(m_dir.path() / "config" / "kavimo" / "kavimoreta.ini") << "[sharing]\nenabled=false\n";
        ::setenv("XDG_CONFIG_HOME", (m_dir.path() / "config").c_str(), 1);
        // g_calls is global and outlives each test, so it is emptied before every run.
        std::lock_guard lock(g_callsMutex);
        g_calls.clear();
    }
    void TearDown() override
    {
        // Ends any engine a test left running; when the test already shut it down, this returns
        // KAVIMORETA_E_STATE, which is ignored.
        UnInitkavimoreta();
        if (m_oldCache)
            ::setenv("XDG_CACHE_HOME", m_oldCache->c_str(), 1);
        else
            ::unsetenv("XDG_CACHE_HOME");
        if (m_oldConfig)
            ::setenv("XDG_CONFIG_HOME", m_oldConfig->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }

    TempDir m_dir;
    ContentServer m_server;
    std::optional<std::string> m_oldCache;
    std::optional<std::string> m_oldConfig;
};

// The play address ends in "P2P/<number>" plus a four-character extension, for example
// "P2P/12.flv" gives substr(4, 10 - 0 - 8) = "12"; this relies on every extension being four
// characters long, as StreamNumbersAndExtensions checks.
int32_t streamOf(const char* playAddress)
{
    const std::string text = playAddress;
    const auto marker = text.find("P2P/");
    return std::stoi(text.substr(marker + 4, text.size() - marker - 8));
}

TEST_F(EngineApi, LifecycleAndSecondRun)
{
    Resource resource;
    resource.body = randomBytes(100000, 31);
    m_server.put("/5/CAFE.flv", resource);
    const std::string address = m_server.url("/5/CAFE.flv");
    char buffer[KAVIMORETA_PLAY_ADDRESS_SIZE] = {};
    // Baselines are taken before Init so the final checks can show the engine left no threads or
    // descriptors behind.
    const std::size_t filesBefore = countEntries("/proc/self/fd");
    const std::size_t threadsBefore = countEntries("/proc/self/task");

    EXPECT_EQ(SetProgramInfo(address.c_str(), 5, 2, 2, buffer), 0) << "before Init";
    EXPECT_EQ(UnInitkavimoreta(), KAVIMORETA_E_STATE);
    ASSERT_EQ(Initkavimoreta(35825524, nullptr, nullptr, nullptr, &recordProgress), KAVIMORETA_OK);
    // A second Init while one is running is refused without disturbing the first.
    EXPECT_EQ(Initkavimoreta(35825524, nullptr, nullptr, nullptr, &recordProgress), KAVIMORETA_E_STATE);

    ASSERT_EQ(SetProgramInfo(address.c_str(), 5, 2, 2, buffer), 1);
    const int32_t stream = streamOf(buffer);
    int32_t percent = -1;
    int32_t downloaded = -1;
    int32_t total = -1;
    // An unknown stream number is answered with 0, not an error code.
    EXPECT_EQ(GetProgInfo(stream + 1000, &percent, &downloaded, &total), 0);
    ASSERT_TRUE(waitUntil([&] { return completions(stream) == 1; }));
    EXPECT_EQ(g_percentSeenInCallback, 100);
    ASSERT_EQ(GetProgInfo(stream, &percent, &downloaded, &total), 1);
    EXPECT_EQ(percent, 100);
    // 97 matches 100000 bytes counted in whole KiB: 100000 / 1024 = 97.6, truncated.
    EXPECT_EQ(downloaded, 97);
    EXPECT_EQ(total, 97);
    // All three out-pointers may be null.
    EXPECT_EQ(GetProgInfo(stream, nullptr, nullptr, nullptr), 1);
    // Fetching the play address from the engine's local server must give back the content byte for
    // byte.
    EXPECT_TRUE(httpGet(buffer).body == *resource.body);
    // The stream is in the user's cache folder.
    EXPECT_TRUE(std::filesystem::exists(m_dir.path() / "kavimo" / "streams"));

    EXPECT_EQ(UnInitkavimoreta(), KAVIMORETA_OK);
    // After UnInit, stream numbers from the earlier run are no longer known.
    EXPECT_EQ(GetProgInfo(stream, &percent, nullptr, nullptr), 0);
    EXPECT_EQ(SetProgramInfo(address.c_str(), 5, 2, 2, buffer), 0);

    // A second run: a new token, the stream complete from the store at once.
    const std::string firstAddress = buffer;
    ASSERT_EQ(Initkavimoreta(35825524, nullptr, nullptr, nullptr, &recordProgress), KAVIMORETA_OK);
    std::memset(buffer, 0, sizeof buffer);
    ASSERT_EQ(SetProgramInfo(address.c_str(), 5, 2, 2, buffer), 1);
    // Each run issues a different play address, even for a stream already in the store.
    EXPECT_NE(firstAddress, std::string(buffer));
    ASSERT_EQ(GetProgInfo(streamOf(buffer), &percent, nullptr, nullptr), 1);
    EXPECT_EQ(percent, 100);
    // Still a single answer: the resource has no ETag, so the second run, finding the stream
    // complete, sends no request at all.
    EXPECT_EQ(m_server.answers("/5/CAFE.flv"), 1);
    EXPECT_TRUE(httpGet(buffer).body == *resource.body);
    // The second run reports completion again, giving two in total.
    EXPECT_TRUE(waitUntil([&] { return completions(streamOf(buffer)) == 2; }));
    EXPECT_EQ(UnInitkavimoreta(), KAVIMORETA_OK);

    // Every thread ended, every socket and file closed.
    EXPECT_TRUE(waitUntil([&] { return countEntries("/proc/self/fd") == filesBefore; }));
    EXPECT_TRUE(waitUntil([&] { return countEntries("/proc/self/task") == threadsBefore; }));
}

TEST_F(EngineApi, BadArgumentsAreRefused)
{
    ASSERT_EQ(Initkavimoreta(1, nullptr, nullptr, nullptr, nullptr), KAVIMORETA_OK);
    char buffer[KAVIMORETA_PLAY_ADDRESS_SIZE] = {};
    // Empty text, other schemes, a missing host, a space and a control character must all be
    // refused.
    for (const char* bad : {"", "ftp://host/1/AB.flv", "http://", "no address", "http://host/1/A B.flv",
                            "http://host/1/\x01.flv", "file:///etc/passwd"})
        EXPECT_EQ(SetProgramInfo(bad, 1, 2, 2, buffer), 0) << bad;
    // Refused calls write nothing into the buffer.
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(SetProgramInfo(nullptr, 1, 2, 2, buffer), 0);
    EXPECT_EQ(SetProgramInfo("http://127.0.0.1:1/1/AB.flv", 1, 2, 2, nullptr), 0);
    EXPECT_EQ(ClientLoginIn(1, nullptr), KAVIMORETA_E_ARGUMENT);
    EXPECT_EQ(ClientLoginIn(1, ""), KAVIMORETA_E_ARGUMENT);
}

TEST_F(EngineApi, StreamNumbersAndExtensions)
{
    ASSERT_EQ(Initkavimoreta(1, nullptr, nullptr, nullptr, nullptr), KAVIMORETA_OK);
    struct Case {
        std::string address;
        const char* extension;
    };
    // Only .flv, .mp3 and .swf are kept; other or missing extensions become .dat, a query string
    // is ignored, and a dot in a folder name does not count.
    const Case cases[] = {
        {m_server.url("/1/AA.flv"), ".flv"},     {m_server.url("/1/BB.mp3"), ".mp3"},
        {m_server.url("/1/CC"), ".dat"},         {m_server.url("/1/DD.jpeg"), ".dat"},
        {m_server.url("/1/EE.swf?x=1"), ".swf"}, {m_server.url("/1.d/FF"), ".dat"},
    };
    std::vector<int32_t> streams;
    for (const Case& c : cases) {
        char buffer[KAVIMORETA_PLAY_ADDRESS_SIZE] = {};
        ASSERT_EQ(SetProgramInfo(c.address.c_str(), 1, 2, 2, buffer), 1) << c.address;
        const std::string play = buffer;
        EXPECT_EQ(play.substr(play.size() - 4), c.extension) << c.address;
        streams.push_back(streamOf(buffer));
    }
    // One number per address, the same one when asked again.
    std::vector<int32_t> sorted = streams;
    // After sorting, unique leaves the end unchanged only if all numbers differ.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
    char again[KAVIMORETA_PLAY_ADDRESS_SIZE] = {};
    ASSERT_EQ(SetProgramInfo(cases[0].address.c_str(), 1, 2, 2, again), 1);
    EXPECT_EQ(streamOf(again), streams[0]);
}

TEST_F(EngineApi, UnInitEndsStalledDownloadsAndWaitingPlayers)
{
    Resource resource;
    resource.body = randomBytes(100000, 4);
    // Enough stalls before the headers that the engine never receives an answer during the test.
    resource.stallCount = 100;
    resource.stallBeforeHeaders = true;
    m_server.put("/7/STALL.flv", resource);
    ASSERT_EQ(Initkavimoreta(1, nullptr, nullptr, nullptr, &recordProgress), KAVIMORETA_OK);
    char buffer[KAVIMORETA_PLAY_ADDRESS_SIZE] = {};
    ASSERT_EQ(SetProgramInfo(m_server.url("/7/STALL.flv").c_str(), 7, 2, 2, buffer), 1);
    HttpAnswer answer;
    // The player's own timeout is long, so only UnInit can end its wait within the 10 s checked
    // below.
    std::thread player([&] { answer = httpGet(buffer, {}, 120s); });
    // Waiting for the server to see the request makes sure the download is really stalled before
    // shutdown.
    ASSERT_TRUE(waitUntil([&] { return m_server.requests().size() == 1; }));
    std::this_thread::sleep_for(50ms); // the player is waiting by now
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(UnInitkavimoreta(), KAVIMORETA_OK);
    player.join();
    // The wait ended with the engine, long before any time-out could have
    // ended it, and without a stream.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    // The player gets neither a 200 nor any body, and no completion is reported.
    EXPECT_NE(answer.status, 200);
    EXPECT_TRUE(answer.body.empty());
    EXPECT_EQ(completions(streamOf(buffer)), 0);
}

} // namespace
