#include "EngineTestSupport.h"
#include "StreamMeta.h"
#include "StreamStore.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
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

// Runs action once, the first time any store is between opening a data
// file and locking it; the action's own opens pass straight through.
class GapAction {
public:
    explicit GapAction(std::function<void()> action)
    {
        StreamStore::setLockGapHook([this, action = std::move(action)](const fs::path&) {
            if (m_done || m_inside)
                return;
            m_inside = true;
            action();
            m_inside = false;
            m_done = true;
        });
    }
    ~GapAction() { StreamStore::setLockGapHook({}); }
    bool done() const { return m_done; }

private:
    bool m_done = false;
    bool m_inside = false;
};

bool namesFile(const fs::path& path, int fd)
{
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
           held.st_dev == named.st_dev;
}

void storeComplete(const StreamStore& store, const std::string& address, std::int64_t used)
{
    auto entry = store.open(address, used);
    ASSERT_TRUE(entry.persistent);
    ASSERT_EQ(::ftruncate(entry.data.get(), 1000), 0);
    StreamMeta meta;
    meta.address = address;
    meta.length = 1000;
    meta.lengthVerified = true;
    meta.usedMs = used;
    meta.ranges.add(0, 1000);
    meta.complete = true;
    ASSERT_TRUE(store.saveMeta(entry.key, meta));
}

// Two clients share the folder. One opens a stream while the other evicts
// it between that open and its lock: the opener must end up holding the file
// the folder names, never a removed one whose bytes and record vanish.
TEST(StreamStoreSharing, EvictionBetweenOpenAndLockIsNoticed)
{
    TempDir dir;
    StreamStore player(dir.path(), 1 << 30);
    StreamStore evicting(dir.path(), 0);
    ASSERT_TRUE(player.prepare());
    ASSERT_TRUE(evicting.prepare());
    const std::string address = "http://a/played.flv";
    storeComplete(player, address, 1);
    const fs::path data = dir.path() / (StreamStore::keyFor(address) + ".stream");

    GapAction gap([&] { evicting.evict({}); });
    auto entry = player.open(address, 2);
    ASSERT_TRUE(gap.done());
    ASSERT_TRUE(entry.persistent);
    EXPECT_TRUE(namesFile(data, entry.data.get()));
    // The record went with the evicted bytes: the stream starts afresh.
    EXPECT_FALSE(entry.meta.complete);
    EXPECT_TRUE(entry.meta.ranges.empty());
}

// The evicting client opens a stream's file, and before it locks it a third
// client evicts that file and a fourth starts the stream anew under the same
// name. The lock the evicting client then gets is on the removed file: it
// must leave the new file and its record alone.
TEST(StreamStoreSharing, EvictionNeverRemovesAFileCreatedInItsGap)
{
    TempDir dir;
    StreamStore evicting(dir.path(), 0);
    StreamStore other(dir.path(), 0);
    StreamStore player(dir.path(), 1 << 30);
    for (StreamStore* store : {&evicting, &other, &player})
        ASSERT_TRUE(store->prepare());
    const std::string address = "http://a/again.flv";
    storeComplete(player, address, 1);
    const fs::path data = dir.path() / (StreamStore::keyFor(address) + ".stream");
    const fs::path record = dir.path() / (StreamStore::keyFor(address) + ".meta");

    StreamStore::Entry fresh;
    GapAction gap([&] {
        other.evict({});
        fresh = player.open(address, 2);
        StreamMeta meta = fresh.meta;
        meta.length = 10;
        meta.ranges.add(0, 10);
        ASSERT_EQ(::pwrite(fresh.data.get(), "0123456789", 10, 0), 10);
        ASSERT_TRUE(player.saveMeta(fresh.key, meta));
    });
    evicting.evict({});
    ASSERT_TRUE(gap.done());
    ASSERT_TRUE(fresh.persistent);
    EXPECT_TRUE(namesFile(data, fresh.data.get()));
    EXPECT_TRUE(fs::exists(record));
}

} // namespace
