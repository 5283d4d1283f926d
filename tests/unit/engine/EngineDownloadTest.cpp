// Downloads from a content server that misbehaves: every download that can
// end must end byte-identical, and none may be marked complete otherwise.
#include "ContentServer.h"
#include "EngineTestSupport.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

using namespace kavimo::test;
using kavimo::engine::Engine;
using kavimo::engine::StreamMeta;
using kavimo::engine::StreamStore;

namespace {

struct Misbehaviour {
    const char* name;
    std::size_t size;
    std::function<void(Resource&)> setUp;
    std::function<void(Resource&, int answer)> perAnswer; // may be empty
    int minAnswers = 1; // the misbehaviour really happened
};

// The first answers always break off, later ones by chance.
std::function<void(Resource&, int)> dropFirst(int count, double chance)
{
    return [count, chance](Resource& r, int answer) { r.dropChance = answer < count ? 1.0 : chance; };
}

class EngineDownload : public ::testing::TestWithParam<Misbehaviour> {
protected:
    TempDir m_dir;
    ContentServer m_server{7};
    CompletionLog m_log;
};

TEST_P(EngineDownload, EndsByteIdenticalAndCompleteOnce)
{
    const Misbehaviour& c = GetParam();
    Resource resource;
    resource.body = randomBytes(c.size, static_cast<unsigned>(c.size));
    resource.etag = "\"v1\"";
    m_server.put("/elsewhere/AB.flv", resource);
    c.setUp(resource);
    const auto body = resource.body;
    m_server.put("/1/AB.flv", resource);
    if (c.perAnswer)
        m_server.onAnswer("/1/AB.flv", c.perAnswer);

    {
        Engine engine(fastSettings(m_dir.path()), m_log.callbacks());
        ASSERT_TRUE(engine.start());
        const auto registered = registerAddress(engine, m_server.url("/1/AB.flv"));
        ASSERT_GT(registered.stream, 0);
        const std::string bytes = completedBytes(engine, registered.stream);
        EXPECT_TRUE(bytes == *body) << "got " << bytes.size() << " of " << body->size() << " bytes";
        // The callback follows the record of the complete stream, on the
        // engine's thread, a moment after the progress reads 100.
        waitUntil([&] { return m_log.count(registered.stream) > 0; }, std::chrono::seconds(5));
        EXPECT_EQ(m_log.count(registered.stream), 1);
        EXPECT_GE(m_server.answers("/1/AB.flv"), c.minAnswers);
        // A second request for the same address changes nothing.
        EXPECT_EQ(registerAddress(engine, m_server.url("/1/AB.flv")).stream, registered.stream);
        engine.stop();
    }
    for (const auto& call : m_log.calls())
        EXPECT_EQ(call.second, 100);

    // The next run finds it complete; it only asks whether the server still
    // has that version, when the server gave a validator.
    const auto asked = m_server.requests().size();
    Engine again(fastSettings(m_dir.path()), {});
    ASSERT_TRUE(again.start());
    const auto registered = registerAddress(again, m_server.url("/1/AB.flv"));
    EXPECT_TRUE(waitUntil([&] {
        const auto progress = again.progress(registered.stream);
        return progress && progress->percent == 100;
    }));
    const auto requests = m_server.requests();
    // An empty content's only answer (416) shows no validator.
    const bool validator = !resource.etag.empty() && c.size > 0;
    const std::size_t expected = !validator ? 0 : resource.redirectTo.empty() ? 1 : 2;
    ASSERT_EQ(requests.size(), asked + expected);
    for (std::size_t i = asked; i < requests.size(); ++i)
        EXPECT_EQ(requests[i].ifNoneMatch, resource.etag);
}

INSTANTIATE_TEST_SUITE_P(
    Misbehaving, EngineDownload,
    ::testing::Values(
        Misbehaviour{"plain", 300 * 1024, [](Resource&) {}, {}},
        Misbehaviour{"empty", 0, [](Resource&) {}, {}},
        Misbehaviour{"drops", 256 * 1024, [](Resource&) {}, dropFirst(3, 0.8), 4},
        Misbehaviour{"dropsWithoutEtag", 200 * 1024, [](Resource& r) { r.etag.clear(); }, dropFirst(3, 0.8), 4},
        Misbehaviour{"serverErrorsFirst", 64 * 1024, [](Resource& r) { r.failStatus = 500; r.failCount = 2; }, {}, 3},
        Misbehaviour{"tooManyRequestsFirst", 64 * 1024, [](Resource& r) { r.failStatus = 429; r.failCount = 1; }, {}, 2},
        Misbehaviour{"stallMidBody", 128 * 1024, [](Resource& r) { r.stallCount = 1; r.stallAfter = 50000; }, {}, 2},
        Misbehaviour{"stallBeforeHeaders", 64 * 1024, [](Resource& r) { r.stallCount = 1; r.stallBeforeHeaders = true; }, {}, 2},
        Misbehaviour{"fewerBytesThanAnnounced", 128 * 1024, [](Resource&) {},
                     [](Resource& r, int answer) { r.shortBy = answer < 3 ? 20000 : 0; }, 4},
        Misbehaviour{"redirect", 64 * 1024, [](Resource& r) { r.redirectTo = "/elsewhere/AB.flv"; }, {}},
        Misbehaviour{"noRangesAndDrops", 128 * 1024, [](Resource& r) { r.ranges = false; }, dropFirst(2, 0.4), 3},
        Misbehaviour{"chunkedAndDrops", 128 * 1024, [](Resource& r) { r.framing = Resource::Framing::Chunked; },
                     dropFirst(3, 0.5), 4},
        Misbehaviour{"closeDelimitedAndDrops", 128 * 1024, [](Resource& r) { r.framing = Resource::Framing::Close; },
                     dropFirst(3, 0.5), 4}),
    [](const ::testing::TestParamInfo<Misbehaviour>& info) { return std::string(info.param.name); });

std::optional<StreamMeta> storedMeta(const std::filesystem::path& dir, const std::string& address)
{
    std::ifstream in(dir / (StreamStore::keyFor(address) + ".meta"));
    std::stringstream text;
    text << in.rdbuf();
    return StreamMeta::parse(text.str());
}

class EngineRefusal : public ::testing::Test {
protected:
    TempDir m_dir;
    ContentServer m_server{3};
    CompletionLog m_log;
};

TEST_F(EngineRefusal, BrokenContentIsNeverComplete)
{
    struct Case {
        const char* path;
        std::function<void(Resource&)> setUp;
    };
    const Case cases[] = {
        {"/missing.flv", nullptr},
        {"/gone.flv", [](Resource& r) { r.failStatus = 410; r.failCount = -1; }},
        {"/broken.flv", [](Resource& r) { r.failStatus = 500; r.failCount = -1; }},
        {"/short.flv", [](Resource& r) { r.shortBy = 1000; }},
        {"/loop.flv", [](Resource& r) { r.redirectTo = "/loop.flv"; }},
    };
    Engine engine(fastSettings(m_dir.path()), m_log.callbacks());
    ASSERT_TRUE(engine.start());
    std::vector<std::int32_t> streams;
    for (const Case& c : cases) {
        if (c.setUp) {
            Resource resource;
            resource.body = randomBytes(50000, 1);
            c.setUp(resource);
            m_server.put(c.path, resource);
        }
        streams.push_back(registerAddress(engine, m_server.url(c.path)).stream);
    }
    for (std::size_t i = 0; i < streams.size(); ++i) {
        // A stream that failed for good has no progress to report.
        EXPECT_TRUE(waitUntil([&] { return !engine.progress(streams[i]); })) << cases[i].path;
    }
    engine.flushStore();
    EXPECT_TRUE(m_log.calls().empty());
    for (const Case& c : cases) {
        const auto meta = storedMeta(m_dir.path(), m_server.url(c.path));
        EXPECT_FALSE(meta && meta->complete) << c.path;
    }

    // Once the server has it, asking again brings it.
    Resource repaired;
    repaired.body = randomBytes(50000, 2);
    m_server.put("/broken.flv", repaired);
    const auto again = registerAddress(engine, m_server.url("/broken.flv"));
    EXPECT_EQ(again.stream, streams[2]);
    EXPECT_TRUE(completedBytes(engine, again.stream) == *repaired.body);
}

TEST_F(EngineRefusal, ChangedContentStartsOverInsteadOfMixing)
{
    // The content changes after the first answer, which breaks off early:
    // with an ETag (If-Range brings the new version whole, or a server that
    // ignores If-Range sends a piece with the new tag), and without one but
    // with another length (the Content-Range total tells) or the same length
    // (the stored bytes asked for again differ).
    struct Case {
        const char* path;
        std::string oldTag;
        std::string newTag;
        std::size_t newSize;
        bool ifRange;
    };
    const Case cases[] = {{"/tagged.flv", "\"old\"", "\"new\"", 100000, true},
                          {"/ignoresIfRange.flv", "\"old\"", "\"new\"", 100000, false},
                          {"/untagged.flv", "", "", 90000, true},
                          {"/untaggedSameSize.flv", "", "", 100000, true}};
    Engine engine(fastSettings(m_dir.path()), m_log.callbacks());
    ASSERT_TRUE(engine.start());
    for (const Case& c : cases) {
        Resource resource;
        resource.body = randomBytes(100000, 11);
        resource.etag = c.oldTag;
        resource.dropChance = 1;
        resource.ifRange = c.ifRange;
        const auto newBody = randomBytes(c.newSize, 12);
        m_server.put(c.path, resource);
        m_server.onAnswer(c.path, [&c, newBody](Resource& r, int answer) {
            if (answer >= 1) {
                r.body = newBody;
                r.etag = c.newTag;
                r.dropChance = 0;
            }
        });
        const auto registered = registerAddress(engine, m_server.url(c.path));
        EXPECT_TRUE(completedBytes(engine, registered.stream) == *newBody) << c.path;
    }
}

TEST(EngineResume, PartialStreamResumesAtTheNextStart)
{
    TempDir dir;
    ContentServer server;
    Resource resource;
    resource.body = randomBytes(300000, 5);
    resource.etag = "\"r\"";
    resource.stallCount = 1;
    resource.stallAfter = 120000;
    server.put("/9/RES.mp3", resource);

    auto settings = fastSettings(dir.path());
    settings.stallTimeout = 30s; // the first run ends during the stall
    {
        Engine engine(settings, {});
        ASSERT_TRUE(engine.start());
        const auto registered = registerAddress(engine, server.url("/9/RES.mp3"));
        ASSERT_TRUE(waitUntil([&] {
            const auto progress = engine.progress(registered.stream);
            return progress && progress->downloaded >= 120000;
        }));
        engine.stop();
    }
    Engine engine(fastSettings(dir.path()), {});
    ASSERT_TRUE(engine.start());
    const auto registered = registerAddress(engine, server.url("/9/RES.mp3"));
    EXPECT_TRUE(completedBytes(engine, registered.stream) == *resource.body);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // It resumes where it stopped, asking again for the last stored bytes to
    // compare them.
    EXPECT_EQ(requests[1].range, "bytes=" + std::to_string(120000 - kavimo::engine::EngineSettings{}.overlapBytes) + "-");
    EXPECT_EQ(requests[1].ifRange, "\"r\"");
}

TEST(EngineProgress, PercentStaysBelowHundredUntilComplete)
{
    TempDir dir;
    ContentServer server;
    Resource resource;
    resource.body = randomBytes(200000, 6);
    resource.stallCount = 1;
    resource.stallAfter = 100000;
    server.put("/half.flv", resource);
    auto settings = fastSettings(dir.path());
    settings.stallTimeout = 2s;
    Engine engine(settings, {});
    ASSERT_TRUE(engine.start());
    EXPECT_FALSE(engine.progress(1));
    const auto registered = registerAddress(engine, server.url("/half.flv"));
    ASSERT_TRUE(waitUntil([&] {
        const auto progress = engine.progress(registered.stream);
        return progress && progress->percent >= 50;
    }));
    const auto half = engine.progress(registered.stream);
    EXPECT_EQ(half->percent, 50);
    EXPECT_EQ(half->length, 200000u);
    server.releaseStalls();
    EXPECT_TRUE(completedBytes(engine, registered.stream) == *resource.body);
}

// A killed client keeps what its last record lists: with the engine's own
// settings the record trails the bytes on disk by about 1 MiB, or by 1 s of
// download where 1 MiB takes longer. Sampling the record while the
// download runs sees what a kill at that moment would leave.
TEST(EngineProgress, RecordTrailsTheDownloadByLittle)
{
    struct Case {
        std::uint64_t bytesPerSecond;
        std::uint64_t allowedLag; // the bound, plus a receive buffer or the loop's wake-up, and the flush
    };
    const kavimo::engine::EngineSettings defaults;
    for (const Case c : {Case{3'000'000, (1 << 20) + 768 * 1024},
                         Case{300'000, 450'000 + 64 * 1024}}) {
        TempDir dir;
        ContentServer server;
        Resource resource;
        resource.body = randomBytes(static_cast<std::size_t>(c.bytesPerSecond * 3), 8);
        resource.bytesPerSecond = c.bytesPerSecond;
        server.put("/slow.flv", resource);
        auto settings = fastSettings(dir.path());
        settings.checkpointBytes = defaults.checkpointBytes;
        settings.checkpointInterval = defaults.checkpointInterval;
        Engine engine(settings, {});
        ASSERT_TRUE(engine.start());
        const auto registered = registerAddress(engine, server.url("/slow.flv"));
        std::uint64_t worst = 0;
        int samples = 0;
        const auto until = std::chrono::steady_clock::now() + 2500ms;
        while (std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(20ms);
            const auto meta = storedMeta(dir.path(), server.url("/slow.flv"));
            const auto recorded = meta ? meta->ranges.coveredBytes() : 0;
            const auto progress = engine.progress(registered.stream);
            ASSERT_TRUE(progress);
            if (progress->downloaded == resource.body->size())
                break;
            worst = std::max(worst, progress->downloaded - std::min(progress->downloaded, recorded));
            ++samples;
        }
        EXPECT_GT(samples, 50);
        EXPECT_LE(worst, c.allowedLag) << c.bytesPerSecond << " bytes/s";
        engine.stop();
    }
}

} // namespace
