#include "EngineTestSupport.h"
#include "StreamMeta.h"
#include "StreamStore.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;
using kavimo::engine::StreamMeta;
using kavimo::engine::StreamStore;
using kavimo::test::TempDir;

namespace {

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(StreamStore, DefaultFolderFollowsXdgCacheHome)
{
    ScopedEnv home("HOME", "/home/child");
    {
        ScopedEnv xdg("XDG_CACHE_HOME", "/var/cache/me");
        EXPECT_EQ(StreamStore::defaultDirectory(), fs::path("/var/cache/me/kavimo/streams"));
    }
    for (const char* ignored : {static_cast<const char*>(nullptr), "", "relative/cache"}) {
        ScopedEnv xdg("XDG_CACHE_HOME", ignored);
        EXPECT_EQ(StreamStore::defaultDirectory(), fs::path("/home/child/.cache/kavimo/streams"));
    }
}

StreamMeta sampleMeta()
{
    StreamMeta meta;
    meta.address = "http://content.example/1/ABCDEF.flv";
    meta.length = 1000;
    meta.lengthVerified = true;
    meta.validator = "E:\"v1\"";
    meta.usedMs = 1700000000000;
    meta.ranges.add(0, 400);
    meta.ranges.add(600, 1000);
    return meta;
}

TEST(StreamMeta, RoundTripAndConsistency)
{
    const StreamMeta meta = sampleMeta();
    EXPECT_EQ(StreamMeta::parse(meta.serialize()), meta);

    StreamMeta complete = meta;
    complete.ranges.add(400, 600);
    complete.complete = true;
    EXPECT_EQ(StreamMeta::parse(complete.serialize()), complete);

    // Records that would make a wrong stream complete, or list bytes beyond
    // the length, are not believed.
    StreamMeta holes = meta;
    holes.complete = true;
    StreamMeta unverified = complete;
    unverified.lengthVerified = false;
    StreamMeta beyond = meta;
    beyond.ranges.add(1000, 1200);
    for (const StreamMeta& bad : {holes, unverified, beyond})
        EXPECT_FALSE(StreamMeta::parse(bad.serialize())) << bad.serialize();
    for (const char* bad : {"", "kavimoreta-stream 1\n", "kavimoreta-stream 1\naddress=x\nlength=z\nranges=\n",
                            "other 1\naddress=x\nlength=\nranges=\n"})
        EXPECT_FALSE(StreamMeta::parse(bad)) << bad;
}

TEST(StreamStore, PartialStreamResumesWithItsBytes)
{
    TempDir dir;
    StreamStore store(dir.path(), 1 << 30);
    ASSERT_TRUE(store.prepare());
    const StreamMeta meta = sampleMeta();
    {
        auto entry = store.open(meta.address, 1);
        ASSERT_TRUE(entry.persistent);
        ASSERT_EQ(::ftruncate(entry.data.get(), 1000), 0);
        ASSERT_TRUE(store.saveMeta(entry.key, meta));
    }
    auto again = store.open(meta.address, 2);
    EXPECT_EQ(again.meta.ranges, meta.ranges);
    EXPECT_EQ(again.meta.length, meta.length);
    EXPECT_EQ(again.meta.usedMs, 2);

    // Another address never takes over the record.
    auto other = store.open("http://content.example/2/FFFF.flv", 3);
    EXPECT_TRUE(other.meta.ranges.empty());
}

TEST(StreamStore, ShortDataFileIsNotComplete)
{
    TempDir dir;
    StreamStore store(dir.path(), 1 << 30);
    ASSERT_TRUE(store.prepare());
    StreamMeta meta = sampleMeta();
    meta.ranges.add(0, 1000);
    meta.complete = true;
    {
        auto entry = store.open(meta.address, 1);
        ASSERT_EQ(::ftruncate(entry.data.get(), 700), 0);
        ASSERT_TRUE(store.saveMeta(entry.key, meta));
    }
    auto again = store.open(meta.address, 2);
    EXPECT_FALSE(again.meta.complete);
    EXPECT_EQ(again.meta.ranges.toString(), "0-700");
}

TEST(StreamStore, SecondHolderGetsATemporaryFile)
{
    TempDir dir;
    StreamStore store(dir.path(), 1 << 30);
    ASSERT_TRUE(store.prepare());
    auto first = store.open("http://a/1.flv", 1);
    auto second = store.open("http://a/1.flv", 1);
    EXPECT_TRUE(first.persistent);
    EXPECT_FALSE(second.persistent);
    EXPECT_TRUE(second.data);
}

TEST(StreamStore, EvictsLeastRecentlyUsedCompleteStreamsFirst)
{
    TempDir dir;
    StreamStore store(dir.path(), 2500);
    ASSERT_TRUE(store.prepare());
    struct Item {
        std::string address;
        bool complete;
        std::int64_t used;
    };
    const Item items[] = {{"http://a/old.flv", true, 100},
                          {"http://a/new.flv", true, 300},
                          {"http://a/partial.flv", false, 50},
                          {"http://a/middle.flv", true, 200},
                          {"http://a/busy.flv", true, 10}};
    for (const Item& item : items) {
        auto entry = store.open(item.address, item.used);
        ASSERT_EQ(::ftruncate(entry.data.get(), 1000), 0);
        StreamMeta meta;
        meta.address = item.address;
        meta.length = 1000;
        meta.lengthVerified = true;
        meta.usedMs = item.used;
        meta.ranges.add(0, item.complete ? 1000 : 500);
        meta.complete = item.complete;
        ASSERT_TRUE(store.saveMeta(entry.key, meta));
    }
    // 1000 * 4 complete + 500 partial = 4500 bytes; the cap is 2500. The
    // oldest complete one is in use and stays.
    const auto busyKey = StreamStore::keyFor("http://a/busy.flv");
    store.evict({busyKey});
    const auto exists = [&](const char* address) {
        return fs::exists(dir.path() / (StreamStore::keyFor(address) + ".stream"));
    };
    EXPECT_TRUE(exists("http://a/busy.flv"));
    EXPECT_FALSE(exists("http://a/old.flv"));
    EXPECT_FALSE(exists("http://a/middle.flv"));
    EXPECT_TRUE(exists("http://a/new.flv"));
    EXPECT_TRUE(exists("http://a/partial.flv"));
    EXPECT_FALSE(fs::exists(dir.path() / (StreamStore::keyFor("http://a/old.flv") + ".meta")));
}

} // namespace
