/*
 * Checks how the publisher names files on the server and how it copies programme media from a
 * catalog into a server folder tree. serverPath is expected to give a folder, the enciphered id
 * and an extension that follows the type: type 4 gives ".flv" and type 0 gives none. The publish
 * test loads a catalog that has a repeated id, an item without media and an id that is not a
 * number. It then checks the counts, the copied bytes, the problem messages, and that the output
 * tree holds nothing else.
 */
#include "delivery/ContentPublisher.h"
#include "catalog/CatalogLoader.h"
#include "catalog/CatalogModel.h"
#include "delivery/ContentAddress.h"
#include "delivery/TextCipher.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace kavimo;

namespace {

// A failed open ends only this helper, because a fatal gtest assertion returns from the function
// it is in; the test goes on but is marked failed.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A missing file reads as the marker text, so a comparison fails with a visible value instead of
// matching empty content.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(ContentPublisher, ServerPathIsAddressWithoutBase) {
    EXPECT_EQ(ContentPublisher::serverPath(42, "4"),
              "1/" + EncipherText("42", contentKey) + ".flv");
    EXPECT_EQ(ContentPublisher::serverPath(129, "0"), "2/" + EncipherText("129", contentKey));
}

TEST(ContentPublisher, PublishesEveryProgrammeOnce) {
    QTemporaryDir media;
    QTemporaryDir out;
    ASSERT_TRUE(media.isValid() && out.isValid());
    const QByteArray catalogXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<list>
  <item><type>0</type><id>1</id><pid></pid><name>儿歌</name></item>
  <item><type>4</type><id>42</id><pid>1</pid><name>小星星</name></item>
  <item><type>2</type><id>200</id><pid>1</pid><name>Song</name></item>
  <item><type>4</type><id>42</id><pid>1</pid><name>same id again</name></item>
  <item><type>1</type><id>7</id><pid>1</pid><name>no file</name></item>
  <item><type>4</type><id>4x</id><pid>1</pid><name>bad id</name></item>
</list>)";
    catalog::CatalogModel model;
    ASSERT_EQ(catalog::CatalogLoader::loadBytes(model, catalogXml).status,
              catalog::LoadStatus::Loaded);
    writeFile(media.filePath("42.flv"), "flv bytes");
    writeFile(media.filePath("200.mp3"), QByteArray(3 << 20, 'm')); // several copy chunks
    // An older copy on the server is replaced.
    const QString flvTarget = out.filePath(ContentPublisher::serverPath(42, "4"));
    QDir().mkpath(QFileInfo(flvTarget).absolutePath());
    // The stale copy is longer than the new content, so the check below also proves the target was
    // truncated and not overwritten in place.
    writeFile(flvTarget, "stale and longer content");

    const auto report = ContentPublisher::publish(model, media.path(), out.path());

    // Six items give five programmes and two published files; the second entry for id 42 adds no
    // problem of its own.
    EXPECT_EQ(report.programmes, 5);
    EXPECT_EQ(report.published, 2);
    EXPECT_EQ(readFile(flvTarget), "flv bytes");
    EXPECT_EQ(readFile(out.filePath(ContentPublisher::serverPath(200, "2"))),
              QByteArray(3 << 20, 'm'));
    // On failure the message lists every problem, one per line.
    ASSERT_EQ(report.problems.size(), 2) << report.problems.join('\n').toStdString();
    EXPECT_TRUE(report.problems[0].contains("7.swf"));
    EXPECT_TRUE(report.problems[1].contains("4x"));
    // Nothing but the two folders of content (and no temporary files) is left.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{"1", "2"}));
    // Folder 1 holds exactly one file, so replacing the older copy left no second file beside it.
    EXPECT_EQ(QDir(out.filePath("1")).entryList(QDir::Files | QDir::Hidden).size(), 1);
}
