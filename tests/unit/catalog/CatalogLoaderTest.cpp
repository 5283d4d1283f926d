/*
 * Tests CatalogLoader, which parses a catalog XML document from bytes or from a file into a
 * CatalogModel and reports a LoadResult with a status, error text and entry counts. A
 * parameterised suite pins the tree-building rules by comparing the fixture's dump of the model
 * with an expected listing, whose columns are index, level, image, id, type and caption, plus a
 * trailing + for an open node. Further tests cover declared encodings and bad, missing or
 * unreadable input that must leave the tree as it was. They also cover external entities and
 * entity expansion, one-line error text, loading into a tree that already has nodes, and counting
 * the entries read from a file.
 */
#include "CatalogFixture.h"
#include "catalog/CatalogLoader.h"
#include "catalog/CatalogModel.h"

#include "TempTree.h"

#include <QProcess>
#include <QStringEncoder>
#include <QUrl>

#include <gtest/gtest.h>

using namespace kavimo::catalog;
using namespace kavimo::catalog::test;

namespace {

// One rule case: a description, the input document and the expected dump, which is empty for an
// empty tree.
struct RuleCase {
    const char* what;
    QByteArray xml;
    QString tree;
};

// Makes gtest show a failing case by its description rather than as the raw bytes of its members.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.what; }

class LoaderRules : public ::testing::TestWithParam<RuleCase> {};

// Each case loads into a fresh model, so no state carries over between cases; a failed load stops
// the case and prints the loader's error text.
TEST_P(LoaderRules, BuildsTheTree) {
    CatalogModel model;
    const LoadResult r = CatalogLoader::loadBytes(model, GetParam().xml);
    ASSERT_EQ(r.status, LoadStatus::Loaded) << r.error.toStdString();
    EXPECT_EQ(dump(model), GetParam().tree) << GetParam().what;
}

// Image rules seen below: a folder (type 0) gets 0 when closed and 1 when open, and a type that
// parses as a decimal number n gets n + 2 (1 gives 3, 4 gives 6, -1 gives 1, 00 gives 2). Text
// such as abc, ' 4' or an empty type keeps image 0. A child is placed right after its parent's
// subtree, so in the first case 两只老虎, listed after 拼音, still takes index 2 under 儿歌. An entry
// whose pid matches several earlier ids hangs under the one with the higher index.
INSTANTIATE_TEST_SUITE_P(
    Catalog, LoaderRules,
    ::testing::Values(
        RuleCase{"document order, children after their parents; node 0 open and selected",
                 catalogXml({{"0", "1", "", "儿歌"},
                             {"4", "2", "1", "小兔子"},
                             {"0", "3", "", "拼音"},
                             {"1", "4", "3", "a o e"},
                             {"2", "5", "1", "两只老虎"}}),
                 lines({"0 0 1 1 0 儿歌 +", "1 1 6 2 4 小兔子", "2 1 4 5 2 两只老虎",
                        "3 0 0 3 0 拼音", "4 1 3 4 1 a o e"})},
        RuleCase{"child elements in any order, other elements and attributes ignored",
                 wrap("<e a='1'><name>N</name><x>junk</x><pid/><id>7</id><type>4</type></e>"),
                 lines({"0 0 6 7 4 N"})},
        RuleCase{"two entries with one id: the child goes under the higher index",
                 catalogXml({{"0", "1", "", "A"},
                             {"0", "9", "1", "A9"},
                             {"0", "2", "", "B"},
                             {"0", "9", "2", "B9"},
                             {"1", "x", "9", "child"}}),
                 lines({"0 0 1 1 0 A +", "1 1 0 9 0 A9", "2 0 0 2 0 B", "3 1 0 9 0 B9",
                        "4 2 3 x 1 child"})},
        RuleCase{"a duplicate placed under an earlier folder has the lower index",
                 catalogXml({{"0", "1", "", "A"},
                             {"0", "2", "", "B"},
                             {"0", "9", "2", "under B"},
                             {"0", "9", "1", "under A"},
                             {"1", "x", "9", "child"}}),
                 lines({"0 0 1 1 0 A +", "1 1 0 9 0 under A", "2 0 0 2 0 B",
                        "3 1 0 9 0 under B", "4 2 3 x 1 child"})},
        RuleCase{"an entry before its parent is dropped",
                 catalogXml({{"1", "2", "1", "early"}, {"0", "1", "", "F"}, {"1", "3", "1", "late"}}),
                 lines({"0 0 1 1 0 F +", "1 1 3 3 1 late"})},
        RuleCase{"pid equal to its own id: dropped unless an earlier entry has that id",
                 catalogXml({{"0", "5", "5", "self"}, {"0", "6", "", "six"}, {"1", "6", "6", "again"}}),
                 lines({"0 0 1 6 0 six +", "1 1 3 6 1 again"})},
        RuleCase{"comments, text and processing instructions between entries are skipped",
                 wrap("<!-- c --><i><type>1</type><id>1</id><pid></pid><name>a</name></i>"
                      "stray<?pi x?><![CDATA[cd]]><i><type>1</type><id>2</id><pid></pid>"
                      "<name>b</name></i>"),
                 lines({"0 0 3 1 1 a", "1 0 3 2 1 b"})},
        RuleCase{"an entry lacking a child element is skipped alone",
                 wrap("<i><type>1</type><id>1</id><name>no pid</name></i>"
                      "<i><type>1</type><id>2</id><pid></pid></i><i/>"
                      "<i><type>1</type><id>3</id><pid></pid><name>ok</name></i>"),
                 lines({"0 0 3 3 1 ok"})},
        RuleCase{"a type that is no decimal number keeps the default image",
                 catalogXml({{"abc", "1", "", "a"}, {" 4", "2", "", "b"}, {"", "3", "", "c"},
                             {"-1", "4", "", "d"}, {"00", "5", "", "e"}}),
                 lines({"0 0 0 1 abc a", "1 0 0 2  4 b", "2 0 0 3  c", "3 0 1 4 -1 d",
                        "4 0 2 5 00 e"})},
        RuleCase{"archives get images 12 and 13, unknown types their value + 2",
                 catalogXml({{"10", "1", "", "rar"}, {"11", "2", "", "zip"}, {"7", "3", "", "web"},
                             {"3", "4", "", "txt"}}),
                 lines({"0 0 12 1 10 rar", "1 0 13 2 11 zip", "2 0 9 3 7 web", "3 0 5 4 3 txt"})},
        RuleCase{"texts are used as they stand: blanks, CDATA, entities, nested text",
                 wrap("<i><type>1</type><id> 1</id><pid></pid><name>  a&amp;b <![CDATA[<c>]]> "
                      "</name></i><i><type>1</type><id>2</id><pid> 1</pid><name>x<b>y</b>z</name></i>"),
                 lines({"0 0 1  1 1   a&b <c>  +", "1 1 3 2 1 xyz"})},
        RuleCase{"entities of the document's own DTD give their text, nested and with markup",
                 "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY e \"ent\"><!ENTITY one \"1\">"
                 "<!ENTITY both \"&e;<b>-&amp;-</b>&#x4E2D;\">]>\n"
                 "<r><i><type>&one;</type><id>1&one;</id><pid></pid><name>&e;x</name></i>"
                 "<i><type>1</type><id>2</id><pid>&one;&one;</pid><name>[&both;]</name></i></r>",
                 lines({"0 0 1 11 1 entx +", "1 1 3 2 1 [ent-&-中]"})},
        RuleCase{"ids compare exactly: case and blanks matter",
                 catalogXml({{"0", "A", "", "F"}, {"1", "2", "a", "lower"}, {"1", "3", "A ", "blank"},
                             {"1", "4", "A", "ok"}}),
                 lines({"0 0 1 A 0 F +", "1 1 3 4 1 ok"})},
        RuleCase{"the first element of each name counts",
                 wrap("<i><type>1</type><type>4</type><id>1</id><pid></pid><name>one</name>"
                      "<name>two</name></i>"),
                 lines({"0 0 3 1 1 one"})},
        RuleCase{"a programme named as parent gets children; an empty folder is a leaf",
                 catalogXml({{"4", "1", "", "P"}, {"1", "2", "1", "child"}, {"0", "3", "", "empty"}}),
                 lines({"0 0 1 1 4 P +", "1 1 3 2 1 child", "2 0 0 3 0 empty"})},
        RuleCase{"only node 0 is opened, deeper nodes stay closed",
                 catalogXml({{"0", "1", "", "A"}, {"0", "2", "1", "A1"}, {"1", "3", "2", "p"},
                             {"0", "4", "", "B"}, {"1", "5", "4", "q"}}),
                 lines({"0 0 1 1 0 A +", "1 1 0 2 0 A1", "2 2 3 3 1 p", "3 0 0 4 0 B",
                        "4 1 3 5 1 q"})},
        RuleCase{"an empty document element yields an empty tree", wrap(""), QString()},
        RuleCase{"a document element without content", "<root/>", QString()}));

// The same three entries, re-declared and re-encoded in each listed encoding, must give a dump
// identical to the UTF-8 load, so the loader has to follow the declaration or byte order mark and
// cannot assume UTF-8.
TEST(CatalogLoader, SameTreeInEveryEncodingTheDeclarationNames) {
    const QByteArray utf8 = catalogXml({{"0", "1", "", "儿歌精选"},
                                        {"4", "2", "1", "小兔子乖乖 第1集"},
                                        {"1", "3", "1", "鹅鹅鹅"}});
    CatalogModel reference;
    ASSERT_EQ(CatalogLoader::loadBytes(reference, utf8).status, LoadStatus::Loaded);
    ASSERT_EQ(reference.count(), 3);
    const QString text = QString::fromUtf8(utf8);
    for (const char* encoding : {"GBK", "GB2312", "GB18030", "UTF-16LE", "UTF-16BE"}) {
        QString declared = text;
        // Only the declaration contains the text UTF-8, so this renames the encoding the document
        // claims before the text is converted to match it.
        declared.replace(QStringLiteral("UTF-8"), QString::fromLatin1(encoding));
        QByteArray bytes;
        if (QByteArrayView(encoding).startsWith("UTF-16")) {
            // The UTF-16 bytes get a byte order mark in front of the declaration.
            QStringEncoder enc(QByteArrayView(encoding) == "UTF-16LE" ? QStringEncoder::Utf16LE
                                                                       : QStringEncoder::Utf16BE,
                               QStringEncoder::Flag::WriteBom);
            bytes = enc(declared);
        } else {
            // Qt has no GBK codec here; iconv, which libxml2 uses too, does.
            kavimo::test::TempTree dir;
            const QString in = dir.write("in.xml", declared.toUtf8());
            QProcess iconv;
            // iconv reads the UTF-8 file and writes the converted bytes to standard output; empty
            // output means the conversion did not happen.
            iconv.start("iconv", {"-f", "UTF-8", "-t", encoding, in});
            ASSERT_TRUE(iconv.waitForFinished());
            bytes = iconv.readAllStandardOutput();
            ASSERT_FALSE(bytes.isEmpty());
        }
        CatalogModel model;
        const LoadResult r = CatalogLoader::loadBytes(model, bytes);
        ASSERT_EQ(r.status, LoadStatus::Loaded) << encoding << ": " << r.error.toStdString();
        EXPECT_EQ(dump(model), dump(reference)) << encoding;
    }
}

// After a good load, each bad input, given first as bytes and then as a file, must report
// Malformed and leave the dump and the selected node exactly as before, so nothing from a failed
// parse may reach the model.
TEST(CatalogLoader, MalformedOrMissingFileChangesNothing) {
    kavimo::test::TempTree dir;
    const QByteArray good = catalogXml({{"0", "1", "", "F"}, {"1", "2", "1", "p"}});
    CatalogModel model;
    ASSERT_EQ(CatalogLoader::loadBytes(model, good).status, LoadStatus::Loaded);
    const QString before = dump(model);

    struct Bad {
        const char* what;
        QByteArray bytes;
    };
    // The cut-off case drops the last 12 bytes of a good document, so complete entries come before
    // the point where parsing fails.
    const Bad bad[] = {
        {"cut off after entries that would attach", good.left(good.size() - 12)},
        {"mismatched tag", wrap("<i><type>1</type><id>3</id><pid>1</pid><name>x</nam></i>")},
        {"two document elements", good + "<again/>"},
        {"empty file", QByteArray()},
        {"not XML at all", QByteArray("\x89PNG\r\n\x1a\n", 8)},
        {"unknown encoding", "<?xml version='1.0' encoding='NO-SUCH'?><r/>"},
    };
    for (const Bad& b : bad) {
        const LoadResult r = CatalogLoader::loadBytes(model, b.bytes);
        EXPECT_EQ(r.status, LoadStatus::Malformed) << b.what;
        EXPECT_EQ(dump(model), before) << b.what;
        EXPECT_EQ(model.selected(), 0) << b.what;
        const QString file = dir.write("bad.xml", b.bytes);
        EXPECT_EQ(CatalogLoader::loadFile(model, file).status, LoadStatus::Malformed) << b.what;
        EXPECT_EQ(dump(model), before) << b.what;
    }
    // A path that does not exist gives Missing, while a directory, which exists but cannot be read
    // as a file, gives Unreadable; neither changes the tree.
    EXPECT_EQ(CatalogLoader::loadFile(model, dir.path("none.xml")).status, LoadStatus::Missing);
    EXPECT_EQ(CatalogLoader::loadFile(model, dir.path()).status, LoadStatus::Unreadable);
    EXPECT_EQ(dump(model), before);
}

// A file holding a marker text is referred to through a general entity by URL and by relative
// name, through a parameter entity and through an external DTD; whether the document is loaded
// from bytes or from a file beside the marker file, the marker must never reach the model.
TEST(CatalogLoader, ExternalEntitiesAreNeverReadAndExpansionIsBounded) {
    kavimo::test::TempTree dir;
    const QString secret = dir.write("secret.txt", "SECRET");
    const QByteArray url = QUrl::fromLocalFile(secret).toEncoded();
    const QByteArray entry = "<i><type>1</type><id>1</id><pid></pid><name>a&x;b</name></i>";
    struct Case {
        const char* what;
        QByteArray xml;
    } cases[] = {
        {"general entity naming a file",
         "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + url + "\">]><r>" + entry + "</r>"},
        {"general entity by relative name",
         "<!DOCTYPE r [<!ENTITY x SYSTEM \"secret.txt\">]><r>" + entry + "</r>"},
        {"parameter entity naming a file", "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + url +
                                               "\"> %p; <!ENTITY x \"\">]><r>" + entry + "</r>"},
        {"external DTD",
         "<!DOCTYPE r SYSTEM \"" + url + "\" [<!ENTITY x \"\">]><r>" + entry + "</r>"},
    };
    for (const Case& c : cases) {
        const QString file = dir.write("c.xml", c.xml);
        // With fromFile set, c.xml is loaded from the same folder as secret.txt, so the relative
        // name would find that file if external entities were fetched.
        for (int fromFile = 0; fromFile < 2; ++fromFile) {
            CatalogModel model;
            const LoadResult r = fromFile ? CatalogLoader::loadFile(model, file)
                                          : CatalogLoader::loadBytes(model, c.xml);
            EXPECT_FALSE(dump(model).contains("SECRET")) << c.what;
            // A case may fail to load; if it loads, x must expand to nothing, which leaves the
            // name ab.
            if (r.status == LoadStatus::Loaded) {
                EXPECT_EQ(dump(model), lines({"0 0 3 1 1 ab"})) << c.what;
            }
        }
    }

    // Entities that double up ten times over stop at libxml2's limits
    // instead of filling memory.
    QByteArray laughs = "<!DOCTYPE r [<!ENTITY l0 \"lollollollollollollollollollol\">";
    // l0 is 30 characters, and each of l1 to l9 holds ten references to the level below, so &l9;
    // would expand to 10^9 copies of l0, 30 billion characters.
    for (int i = 1; i <= 9; ++i) {
        laughs += "<!ENTITY l" + QByteArray::number(i) + " \"";
        for (int k = 0; k < 10; ++k)
            laughs += "&l" + QByteArray::number(i - 1) + ";";
        laughs += "\">";
    }
    laughs += "]><r><i><type>1</type><id>1</id><pid></pid><name>&l9;</name></i></r>";
    CatalogModel model;
    const LoadResult r = CatalogLoader::loadBytes(model, laughs);
    // The load must fail with a message and leave the fresh model empty.
    EXPECT_EQ(r.status, LoadStatus::Malformed);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_EQ(model.count(), 0);
}

TEST(CatalogLoader, ErrorsAreOneLine) {
    // libxml2 puts the bytes of a bad encoding on a second line.
    CatalogModel model;
    // The bytes 0xFF 0xFE are not valid UTF-8, so the parser fails inside the name text.
    const LoadResult r = CatalogLoader::loadBytes(
        model, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r><i><name>\xff\xfe</name></i></r>");
    ASSERT_EQ(r.status, LoadStatus::Malformed);
    EXPECT_FALSE(r.error.isEmpty());
    // The message must contain no newline, whatever libxml2 reports.
    EXPECT_FALSE(r.error.contains('\n')) << r.error.toStdString();
}

TEST(CatalogLoader, AppendsToTheTreeItFinds) {
    // Without clearing, a second file's entries may hang under the nodes
    // already there, and those keep their state and items.
    CatalogModel model;
    // First load: 0 A, 1 B and 2 b under B; B's child item is kept so the test can check that it
    // survives the second load.
    ASSERT_EQ(CatalogLoader::loadBytes(model, catalogXml({{"0", "1", "", "A"}, {"0", "2", "", "B"},
                                                           {"1", "3", "2", "b"}}))
                  .status,
              LoadStatus::Loaded);
    const kavimo::ContentItemPtr bItem = model.item(2);
    // B is opened here, yet the expected dump after the second load shows only node 0 as open.
    model.setExpanded(1, true);
    const LoadResult r = CatalogLoader::loadBytes(
        model, catalogXml({{"1", "4", "1", "a"}, {"1", "5", "2", "b2"}, {"0", "6", "", "C"}}));
    ASSERT_EQ(r.status, LoadStatus::Loaded);
    // All three new entries are read and placed: a under A, b2 after b inside B, and C at the end,
    // which moves b from index 2 to 3.
    EXPECT_EQ(r.entries, 3);
    EXPECT_EQ(r.placed, 3);
    EXPECT_EQ(dump(model), lines({"0 0 1 1 0 A +", "1 1 3 4 1 a", "2 0 0 2 0 B", "3 1 3 3 1 b",
                                  "4 1 3 5 1 b2", "5 0 0 6 0 C"}));
    // The node that moved keeps the same item object, and the selection stays on node 0.
    EXPECT_EQ(model.item(3), bItem);
    EXPECT_EQ(model.selected(), 0);
}

TEST(CatalogLoader, ReadsFromAFileAndCountsEntries) {
    kavimo::test::TempTree dir;
    const QString file = dir.write(
        "Resource/xml/22.xml",
        wrap("<!-- x --><i><type>0</type><id>1</id><pid/><name>F</name></i>"
             "<i><type>1</type><id>2</id><pid>7</pid><name>orphan</name></i>"));
    CatalogModel model;
    const LoadResult r = CatalogLoader::loadFile(model, file);
    EXPECT_EQ(r.status, LoadStatus::Loaded);
    // The body has two <i> elements, yet entries is 3; placed is 1 because orphan's pid 7 matches
    // no id.
    EXPECT_EQ(r.entries, 3);
    EXPECT_EQ(r.placed, 1);
    // F has no children, so although it is node 0 it stays closed, with image 0 and no +.
    EXPECT_EQ(dump(model), lines({"0 0 0 1 0 F"}));
}

} // namespace
