// kavimo-tool publish with --base (and --tracker): beside each content file
// lies its torrent metadata, which libtorrent reads back and whose hashes
// are those of the published bytes.
#include "TempTree.h"
#include "ToolRun.h"
#include "delivery/ContentPublisher.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <libtorrent/hasher.hpp>
#include <libtorrent/torrent_info.hpp>

#include <random>
#include <vector>

namespace {

using kavimo::ContentPublisher;
using kavimo::test::runTool;
using kavimo::test::ToolRun;
using kavimo::test::TempTree;

QByteArray randomBytes(int size, unsigned seed) {
    std::mt19937 random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(random());
    return bytes;
}

// The v2 root of a file: SHA-256 of each 16 KiB block, zero leaves up to a
// power of two, pairs hashed up to one.
lt::sha256_hash merkleRoot(const QByteArray& bytes) {
    constexpr int block = 16 * 1024;
    std::vector<lt::sha256_hash> layer;
    for (qsizetype at = 0; at < bytes.size(); at += block)
        layer.push_back(lt::hasher256(bytes.constData() + at,
                                      int(std::min<qsizetype>(block, bytes.size() - at)))
                            .final());
    std::size_t width = 1;
    while (width < layer.size())
        width *= 2;
    layer.resize(width); // sha256_hash() is all zeros
    while (layer.size() > 1) {
        std::vector<lt::sha256_hash> up;
        for (std::size_t i = 0; i < layer.size(); i += 2) {
            lt::hasher256 h;
            h.update(layer[i]);
            h.update(layer[i + 1]);
            up.push_back(h.final());
        }
        layer = std::move(up);
    }
    return layer.front();
}

struct Published {
    TempTree tree;
    QString catalog, media, out;
    Published() {
        catalog = tree.write("catalog.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<list>
  <item><type>0</type><id>1</id><pid></pid><name>folder</name></item>
  <item><type>4</type><id>42</id><pid>1</pid><name>video</name></item>
  <item><type>2</type><id>200</id><pid>1</pid><name>song</name></item>
  <item><type>3</type><id>300</id><pid>1</pid><name>text</name></item>
  <item><type>1</type><id>301</id><pid>1</pid><name>empty</name></item>
</list>)");
        media = tree.path("media");
        out = tree.path("out");
        // Not a whole number of blocks, a larger one, one of a single block.
        tree.write("media/42.flv", randomBytes(300000, 1));
        tree.write("media/200.mp3", randomBytes(600 * 1024 + 5, 2));
        tree.write("media/300.txt", "a few words");
        tree.write("media/301.swf", "");
    }
    QString content(std::int32_t id, const QString& type) const {
        return QDir(out).filePath(ContentPublisher::serverPath(id, type));
    }
    QString metadata(std::int32_t id, const QString& type) const {
        return content(id, type) + ContentPublisher::metadataSuffix;
    }
    ToolRun publish(const QStringList& options) const {
        return runTool(QStringList{"publish"} + options + QStringList{catalog, media, out});
    }
};

// Reads metadata back and checks it against the published file.
void expectMetadataOf(const QString& contentFile, const QString& metadataFile,
                      const QString& webSeed, const std::vector<std::string>& trackers) {
    SCOPED_TRACE(contentFile.toStdString());
    const QByteArray bytes = TempTree::read(contentFile);
    const QByteArray encoded = TempTree::read(metadataFile);
    ASSERT_FALSE(encoded.isEmpty()) << "no metadata at " << metadataFile.toStdString();
    lt::error_code error;
    const lt::torrent_info info({encoded.constData(), encoded.size()}, error, lt::from_span);
    ASSERT_FALSE(error) << error.message();

    EXPECT_TRUE(info.info_hashes().has_v1());
    EXPECT_TRUE(info.info_hashes().has_v2());
    // One file, named as the server names it: never the media folder's name.
    ASSERT_EQ(info.num_files(), 1);
    EXPECT_EQ(info.name(), QFileInfo(contentFile).fileName().toStdString());
    EXPECT_EQ(info.files().file_path(lt::file_index_t(0)), info.name());
    EXPECT_EQ(info.total_size(), bytes.size());

    for (int piece = 0; piece < info.num_pieces(); ++piece) {
        const qsizetype at = qsizetype(piece) * info.piece_length();
        const QByteArray part = bytes.mid(at, info.piece_length());
        EXPECT_EQ(info.hash_for_piece(lt::piece_index_t(piece)),
                  lt::hasher(part.constData(), int(part.size())).final())
            << "piece " << piece;
    }
    EXPECT_EQ(info.files().root(lt::file_index_t(0)), merkleRoot(bytes));

    ASSERT_EQ(info.web_seeds().size(), 1u);
    EXPECT_EQ(info.web_seeds().front().url, webSeed.toStdString());
    EXPECT_EQ(info.web_seeds().front().type, lt::web_seed_entry::url_seed);
    std::vector<std::string> announced;
    for (const auto& entry : info.trackers())
        announced.push_back(entry.url);
    EXPECT_EQ(announced, trackers);
}

TEST(PublishMetadata, HybridMetadataWithWebSeedAndTrackerBesideEachFile) {
    const Published site;
    const ToolRun run = site.publish(
        {"--base", "http://content.example:8766/media/", "--tracker=udp://tracker.example:6969"});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    // The line an operator (and scripts) read is the one publish always wrote.
    EXPECT_EQ(run.out, "published 4 file(s) for 4 programme(s) into " + site.out.toUtf8() + "\n");
    EXPECT_EQ(run.err, QByteArray());

    for (const auto& [id, type] : {std::pair{42, "4"}, {200, "2"}, {300, "3"}})
        expectMetadataOf(site.content(id, type), site.metadata(id, type),
                         "http://content.example:8766/media/" +
                             ContentPublisher::serverPath(id, type),
                         {"udp://tracker.example:6969"});
    // An empty file cannot be a torrent; clients fetch it over HTTP.
    EXPECT_TRUE(QFileInfo(site.content(301, "1")).isFile());
    EXPECT_FALSE(QFileInfo::exists(site.metadata(301, "1")));
}

TEST(PublishMetadata, WithoutTrackerTheWebSeedAlone) {
    const Published site;
    // A base without its last slash names the same addresses.
    const ToolRun run = site.publish({"--base=https://content.example/dl"});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    expectMetadataOf(site.content(42, "4"), site.metadata(42, "4"),
                     "https://content.example/dl/" + ContentPublisher::serverPath(42, "4"), {});
}

TEST(PublishMetadata, RepublishingNeverLeavesMetadataOfOldBytes) {
    Published site;
    ASSERT_EQ(site.publish({"--base", "http://h/"}).exitCode, 0);
    const QByteArray first = TempTree::read(site.metadata(42, "4"));
    // The same bytes give the same metadata: nothing to fetch again.
    ASSERT_EQ(site.publish({"--base", "http://h/"}).exitCode, 0);
    EXPECT_EQ(TempTree::read(site.metadata(42, "4")), first);

    site.tree.write("media/42.flv", randomBytes(200000, 3));
    ASSERT_EQ(site.publish({"--base", "http://h/"}).exitCode, 0);
    expectMetadataOf(site.content(42, "4"), site.metadata(42, "4"),
                     "http://h/" + ContentPublisher::serverPath(42, "4"), {});

    // Published again without a base: there is no metadata for the new bytes,
    // and the old one would describe other bytes.
    site.tree.write("media/42.flv", randomBytes(100000, 4));
    const ToolRun plain = site.publish({});
    ASSERT_EQ(plain.exitCode, 0) << plain.err.constData();
    EXPECT_EQ(TempTree::read(site.content(42, "4")), randomBytes(100000, 4));
    EXPECT_FALSE(QFileInfo::exists(site.metadata(42, "4")));
}

TEST(PublishMetadata, RefusesBadAddressesBeforePublishingAnything) {
    const QStringList cases[] = {
        {"--base", "http://h/", "--tracker", "tracker.example:6969"},
        {"--base", "http://h/", "--tracker", "ftp://tracker.example/announce"},
        {"--base", "http://h/", "--tracker", "udp://tracker.example/announce"}, // no port
        {"--base", "http://h/", "--tracker", "http:///announce"},
        {"--base", "http://h/", "--tracker", ""},
        {"--base", "http://h/", "--tracker", "http://tracker example/announce"},
        {"--tracker", "http://tracker.example/announce"}, // no web seed to name
        {"--base", "file:///srv/content/"},
        {"--base", "http://h/?x=1"},
        {"--base", "content.example"},
    };
    for (const QStringList& options : cases) {
        SCOPED_TRACE(options.join(' ').toStdString());
        const Published site;
        const ToolRun run = site.publish(options);
        EXPECT_GT(run.exitCode, 0);
        EXPECT_EQ(run.out, QByteArray());
        EXPECT_TRUE(run.err.startsWith("kavimo-tool publish: ")) << run.err.constData();
        EXPECT_EQ(run.err.count('\n'), 1) << run.err.constData();
        EXPECT_FALSE(QFileInfo::exists(site.out));
    }
}

} // namespace
