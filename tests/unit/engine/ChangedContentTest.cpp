// A programme that changes on the server between two runs of the client, at
// the same length: the stored bytes are kept only while the server confirms
// them, and a stream never holds bytes of two versions.
#include "ContentServer.h"
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace kavimo::test;
using kavimo::engine::Engine;

namespace {

constexpr std::size_t kSize = 320 * 64 * 1024 / 16; // 20 blocks of 64 KiB
constexpr const char* kPath = "/5/CHANGE.flv";

// One run of the client: plays the programme at its play address.
std::string playOnce(const std::filesystem::path& folder, const ContentServer& server)
{
    Engine engine(fastSettings(folder), {});
    if (!engine.start())
        return {};
    const auto registered = registerAddress(engine, server.url(kPath));
    return httpGet(registered.playAddress).body;
}

struct Version {
    std::string etag;
    std::string lastModified;
};

// A run that breaks off part-way (the client is stopped during a stall),
// then a run after the content changed, or did not.
TEST(ChangedContent, ResumedStreamNeverMixesVersions)
{
    struct Case {
        const char* name;
        Version before;
        Version after;
        bool changes;
        bool ifRange = true; // false: ranges served whatever If-Range says
    };
    const Case cases[] = {
        {"no validator, changed", {}, {}, true},
        {"no validator, unchanged", {}, {}, false},
        {"validator dropped by a server that ignores If-Range", {"\"a\"", ""}, {}, true, false},
        {"last-modified, changed", {"", "Mon, 01 Jan 2024 10:00:00 GMT"}, {"", "Tue, 02 Jan 2024 10:00:00 GMT"}, true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        ContentServer server;
        const auto oldBody = randomBytes(kSize, 21);
        const auto newBody = c.changes ? randomBytes(kSize, 22) : oldBody;
        Resource resource;
        resource.body = oldBody;
        resource.etag = c.before.etag;
        resource.lastModified = c.before.lastModified;
        resource.ifRange = c.ifRange;
        resource.stallCount = 1;
        resource.stallAfter = kSize / 2;
        server.put(kPath, resource);
        {
            auto settings = fastSettings(dir.path());
            settings.stallTimeout = 30s; // the run ends during the stall
            Engine engine(settings, {});
            ASSERT_TRUE(engine.start());
            const auto registered = registerAddress(engine, server.url(kPath));
            ASSERT_TRUE(waitUntil([&] {
                const auto progress = engine.progress(registered.stream);
                return progress && progress->downloaded >= kSize / 2;
            })) << c.name;
            engine.stop();
        }
        server.releaseStalls();
        resource.body = newBody;
        resource.etag = c.after.etag;
        resource.lastModified = c.after.lastModified;
        resource.stallCount = 0;
        server.put(kPath, resource);

        Engine engine(fastSettings(dir.path()), {});
        ASSERT_TRUE(engine.start());
        const auto registered = registerAddress(engine, server.url(kPath));
        const std::string bytes = completedBytes(engine, registered.stream);
        ASSERT_EQ(bytes.size(), kSize) << c.name;
        EXPECT_TRUE(bytes == *newBody) << c.name;
        if (!c.changes) {
            // Nothing changed: the second run resumed instead of starting over.
            const auto requests = server.requests();
            ASSERT_EQ(requests.size(), 2u) << c.name;
            EXPECT_NE(requests[1].range, "bytes=0-") << c.name;
        }
    }
}

// A complete stream from an earlier run is played from the store only when
// the server confirms it, asked once per run; without a validator it cannot
// be asked and is played as stored.
TEST(ChangedContent, CompleteStreamIsConfirmedOncePerRun)
{
    struct Case {
        const char* name;
        Version before;
        Version after;
        bool changes;
        bool conditional = true; // false: the server ignores If-None-Match and If-Modified-Since
        int requests;            // the second run's requests
    };
    const Case cases[] = {
        {"etag, changed", {"\"1\"", ""}, {"\"2\"", ""}, true, true, -1},
        {"last-modified, changed", {"", "Mon, 01 Jan 2024 10:00:00 GMT"}, {"", "Tue, 02 Jan 2024 10:00:00 GMT"}, true,
         true, -1},
        {"etag no longer shown, changed", {"\"1\"", ""}, {}, true, true, -1},
        {"etag, unchanged", {"\"1\"", ""}, {"\"1\"", ""}, false, true, 1},
        {"etag, unchanged, conditions ignored", {"\"1\"", ""}, {"\"1\"", ""}, false, false, 1},
        {"last-modified, unchanged", {"", "Mon, 01 Jan 2024 10:00:00 GMT"}, {"", "Mon, 01 Jan 2024 10:00:00 GMT"},
         false, true, 1},
        {"no validator", {}, {}, false, true, 0},
    };
    for (const Case& c : cases) {
        TempDir dir;
        ContentServer server;
        const auto oldBody = randomBytes(kSize, 31);
        const auto newBody = c.changes ? randomBytes(kSize, 32) : oldBody;
        Resource resource;
        resource.body = oldBody;
        resource.etag = c.before.etag;
        resource.lastModified = c.before.lastModified;
        resource.conditional = c.conditional;
        server.put(kPath, resource);
        ASSERT_TRUE(playOnce(dir.path(), server) == *oldBody) << c.name;

        resource.body = newBody;
        resource.etag = c.after.etag;
        resource.lastModified = c.after.lastModified;
        server.put(kPath, resource);
        const auto asked = server.requests().size();
        Engine engine(fastSettings(dir.path()), {});
        ASSERT_TRUE(engine.start());
        const auto registered = registerAddress(engine, server.url(kPath));
        EXPECT_TRUE(httpGet(registered.playAddress).body == *newBody) << c.name;
        // Played again and asked for again in the same run: not asked again.
        EXPECT_EQ(registerAddress(engine, server.url(kPath)).stream, registered.stream);
        EXPECT_TRUE(httpGet(registered.playAddress).body == *newBody) << c.name;
        const auto requests = server.requests();
        if (c.requests >= 0) {
            EXPECT_EQ(requests.size() - asked, static_cast<std::size_t>(c.requests)) << c.name;
        } else {
            EXPECT_GE(requests.size() - asked, 1u) << c.name;
        }
        if (requests.size() > asked) {
            const auto& first = requests[asked];
            EXPECT_EQ(first.ifNoneMatch, c.before.etag) << c.name;
            EXPECT_EQ(first.ifModifiedSince, c.before.etag.empty() ? c.before.lastModified : "") << c.name;
        }
    }
}

// Without the server, a stored stream still plays, after a bounded wait.
TEST(ChangedContent, StoredStreamPlaysWhenTheServerIsGone)
{
    TempDir dir;
    auto body = randomBytes(kSize, 41);
    std::string address;
    {
        ContentServer server;
        Resource resource;
        resource.body = body;
        resource.etag = "\"1\"";
        server.put(kPath, resource);
        ASSERT_TRUE(playOnce(dir.path(), server) == *body);
        address = server.url(kPath);
    }
    Engine engine(fastSettings(dir.path()), {});
    ASSERT_TRUE(engine.start());
    const auto registered = registerAddress(engine, address);
    EXPECT_TRUE(httpGet(registered.playAddress).body == *body);
    EXPECT_TRUE(waitUntil([&] {
        const auto progress = engine.progress(registered.stream);
        return progress && progress->percent == 100;
    }));
}

} // namespace
