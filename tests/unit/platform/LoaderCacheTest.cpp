/*
 * Tests looking up a library name in the dynamic loader's cache file. makeCache builds a cache
 * image in memory, optionally behind an old-format table. loaderCachePaths must return every path
 * stored under the exact name, in file order, whatever precedes the new table. Damaged images give
 * nothing rather than reading past the end.
 */
#include "platform/media/LoaderCache.h"

#include <QFile>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>

using namespace kavimo;

namespace {

struct Entry {
    std::string name;
    std::string path;
};

// Copies the word in host byte order over four bytes already present at offset at.
void putWord(std::string& out, std::size_t at, std::uint32_t value) {
    std::memcpy(out.data() + at, &value, sizeof value);
}

// A cache in ldconfig's new format; with oldEntries, behind an old-format
// table of that many entries, as older ldconfig wrote both.
std::string makeCache(const std::vector<Entry>& entries, std::size_t oldEntries = 0) {
    std::string prefix;
    if (oldEntries > 0) {
        // Old header: 11-byte magic plus 5 bytes with the count at offset 12, then 12 bytes per
        // entry; with 3 entries that is 52 bytes, padded to 56.
        prefix = std::string("ld.so-1.7.0", 11) + std::string(5 + 12 * oldEntries, '\0');
        putWord(prefix, 12, std::uint32_t(oldEntries));
        prefix.resize((prefix.size() + 7) & ~std::size_t(7), '\0');
    }
    // New table: 20-byte magic, entry count at offset 20, 24-byte entries from offset 48; name and
    // path offsets count from the table's start and point at strings appended after the entries.
    std::string table = "glibc-ld.so.cache1.1" + std::string(28 + 24 * entries.size(), '\0');
    putWord(table, 20, std::uint32_t(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        putWord(table, 48 + 24 * i, 0x0303);
        putWord(table, 48 + 24 * i + 4, std::uint32_t(table.size()));
        table += entries[i].name + '\0';
        putWord(table, 48 + 24 * i + 8, std::uint32_t(table.size()));
        table += entries[i].path + '\0';
    }
    return prefix + table;
}

} // namespace

TEST(LoaderCache, FindsEveryPathOfTheNameInOrder) {
    const std::vector<Entry> entries = {{"libmpv.so.2", "/usr/lib/x86_64-linux-gnu/libmpv.so.2"},
                                        {"libmpv.so.1", "/usr/lib/libmpv.so.1"},
                                        {"libmpv.so.2", "/usr/lib32/libmpv.so.2"}};
    const std::vector<std::string> both = {"/usr/lib/x86_64-linux-gnu/libmpv.so.2",
                                           "/usr/lib32/libmpv.so.2"};
    for (std::size_t old : {0, 1, 3}) {
        SCOPED_TRACE(old);
        const std::string cache = makeCache(entries, old);
        EXPECT_EQ(loaderCachePaths(cache, "libmpv.so.2"), both);
        // A prefix of a stored name does not match.
        EXPECT_EQ(loaderCachePaths(cache, "libmpv.so"), std::vector<std::string>());
    }
}

TEST(LoaderCache, DamagedFilesGiveNothingOrWhatTheyHold) {
    const std::string cache = makeCache({{"libmpv.so.2", "/lib/libmpv.so.2"}}, 2);
    // Every cut of the file: nothing past the end is read (the sanitizers
    // watch), and a name is found only while its whole entry is there.
    for (std::size_t size = 0; size < cache.size(); ++size)
        EXPECT_TRUE(loaderCachePaths(std::string_view(cache).substr(0, size), "libmpv.so.2").empty())
            << size;
    std::string lying = cache;
    // With two old entries the prefix is 11+5+24 = 40 bytes, already a multiple of 8, so the new
    // table starts at 40: its count lies at 40+20 and the first path offset at 40+48+8.
    putWord(lying, 40 + 20, 1000000); // an entry count beyond the file
    EXPECT_TRUE(loaderCachePaths(lying, "libmpv.so.2").empty());
    std::string wrongOffset = cache;
    putWord(wrongOffset, 40 + 48 + 8, 0xfffffff0); // a path beyond the file
    EXPECT_TRUE(loaderCachePaths(wrongOffset, "libmpv.so.2").empty());
    EXPECT_TRUE(loaderCachePaths("not a cache at all", "libmpv.so.2").empty());
}

TEST(LoaderCache, ReadsThisSystemsCache) {
    QFile file(QStringLiteral("/etc/ld.so.cache"));
    if (!file.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "no loader cache here";
    const QByteArray cache = file.readAll();
    const auto paths =
        loaderCachePaths(std::string_view(cache.constData(), std::size_t(cache.size())), "libc.so.6");
    ASSERT_FALSE(paths.empty());
    EXPECT_TRUE(QFile::exists(QString::fromStdString(paths.front())));
}
