/*
 * Tests reading and writing single keys in INI files. Section and key names match without regard
 * to case, missing entries give the caller's default, and a write changes only the one line it
 * names. Writes go to a temporary file that then replaces the original by rename. So they fail
 * where the folder is read-only and never create a missing file. Parts that could break the line
 * structure are refused with a one-line reason and the file left untouched.
 */
#include "platform/IniProfile.h"

#include "TempTree.h"

#include <QFile>
#include <gtest/gtest.h>

using kavimo::readIniString;
using kavimo::ReadIniValue;
using kavimo::writeIniString;
using kavimo::WriteIniValue;
using kavimo::test::TempTree;

TEST(IniProfile, NamesCompareWithoutCaseAndMissingKeysGiveTheDefault) {
    TempTree tree;
    const QString ini = tree.write("a.ini", "[Info]\r\n1=5\r\nKey=Value\r\n[other]\r\n1=9\r\n");
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"Info", "1", "5"},  {"info", "1", "5"},   {"INFO", "KEY", "Value"}, {"other", "1", "9"},
        {"Info", "2", "d"},  {"none", "1", "d"},   {"Info", "", "d"},
    };
    // Every miss, including a missing section or an empty key, gives back the default "d";
    // ReadIniValue falls back to "0".
    for (const Case& c : cases)
        EXPECT_EQ(readIniString(ini, c.section, c.key, "d"), QString::fromUtf8(c.expected))
            << c.section << "/" << c.key;
    EXPECT_EQ(ReadIniValue(ini, "Info", "missing"), "0");
}

TEST(IniProfile, MissingFileReadsDefaultsAndIsNeverCreated) {
    TempTree tree;
    const QString ini = tree.path("Config/local.ini");
    EXPECT_EQ(ReadIniValue(ini, "Info", "1"), "0");
    EXPECT_FALSE(WriteIniValue(ini, "Info", "1", "7"));
    EXPECT_FALSE(QFile::exists(ini));
}

TEST(IniProfile, WriteKeepsEveryOtherLine) {
    TempTree tree;
    const QByteArray before = "; a comment\n[Info]\n1=0\nnot a pair\n6=35825524\n\n[Other]\nx=y\n";
    const QString ini = tree.write("local.ini", before);

    ASSERT_TRUE(writeIniString(ini, "INFO", "1", "12"));   // replaced in place
    ASSERT_TRUE(writeIniString(ini, "info", "21", "305")); // added to its section
    ASSERT_TRUE(writeIniString(ini, "New", "k", "v"));     // new section at the end
    // The new key 21 lands after the section's last pair and before its blank line, while the
    // comment and the non-pair line stay where they were.
    EXPECT_EQ(TempTree::read(ini), "; a comment\n[Info]\n1=12\nnot a pair\n6=35825524\n21=305\n\n"
                                   "[Other]\nx=y\n[New]\nk=v\n");
}

TEST(IniProfile, PartsThatWouldNotStayOnTheirLineAreRefused) {
    // Each write would add a key or section of its own, or a key other than
    // the one named; the file stays byte for byte as it was.
    TempTree tree;
    const QByteArray before = "[Info]\r\n1=0\r\n8=1\r\n";
    const QString ini = tree.write("local.ini", before);
    // NUL as a one-character string, to show it is refused in every part just like CR and LF.
    const QString nul(QChar(0));
    struct Case {
        QString section, key, value;
    } cases[] = {
        {"Info", "10", "/dl/\n8=0"},
        {"Info", "10", "/dl/\r8=0"},
        {"Info", "10", "/dl/\r\n[Evil]\r\nk=v"},
        {"Info", "10", "/dl/" + nul + "x"},
        {"Info", "10\n8", "0"},
        {"Info", "10" + nul, "0"},
        {"Info\n8=0\n[Info", "10", "x"},
        {"Info" + nul, "10", "x"},
        {"Info]\n[X", "10", "x"},
        {"Info]x", "10", "x"},
        {"Info", "8=0", "x"},
        {"Info", "", "x"},
        {"Info", "  ", "x"},
        {"Info", "[Evil]", "x"},
        {"Info", ";8", "x"},
    };
    // Besides line breaks and NUL, refused are a bracket that would close the section name, an
    // equals sign in the key, an empty or blank key, and a key starting with a bracket or
    // semicolon.
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(WriteIniValue(ini, c.section, c.key, c.value, &error))
            << c.section.toStdString() << "/" << c.key.toStdString();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(error.contains('\n'));
        EXPECT_EQ(TempTree::read(ini), before)
            << c.section.toStdString() << "/" << c.key.toStdString();
    }
    EXPECT_EQ(ReadIniValue(ini, "Info", "8"), "1");

    // Other failures say why as well; a good write needs no reason.
    QString error;
    EXPECT_FALSE(writeIniString(tree.path("none.ini"), "Info", "1", "1", &error));
    EXPECT_TRUE(error.contains("none.ini"));
    error.clear();
    // Inside a value, equals signs, brackets and semicolons are plain text and read back
    // unchanged.
    EXPECT_TRUE(writeIniString(ini, "Info", "10", "a=b [c] ;d", &error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(ReadIniValue(ini, "Info", "10"), "a=b [c] ;d");
}

TEST(IniProfile, WriteKeepsWindowsLineEndsAndChineseText) {
    TempTree tree;
    const QString ini = tree.write("local.ini", "[Info]\r\n10=C:\\DL\\\r\n");
    ASSERT_TRUE(WriteIniValue(ini, "Info", "10", QStringLiteral("/home/用户/下载/")));
    // The CRLF ending of the replaced line survives and the path is written as UTF-8 bytes.
    EXPECT_EQ(TempTree::read(ini), QByteArray("[Info]\r\n10=/home/用户/下载/\r\n"));
    EXPECT_EQ(ReadIniValue(ini, "Info", "10"), QStringLiteral("/home/用户/下载/"));
}

TEST(IniProfile, WriteReplacesTheFileAtomically) {
    TempTree tree;
    const QString ini = tree.write("local.ini", "[Info]\n1=0\n");
    // An open reader keeps the old contents: the new file arrives by rename.
    QFile reader(ini);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    ASSERT_TRUE(WriteIniValue(ini, "Info", "1", "1"));
    EXPECT_EQ(reader.readAll(), "[Info]\n1=0\n");
    EXPECT_EQ(TempTree::read(ini), "[Info]\n1=1\n");
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(tree.path()).entryList(QDir::Files), QStringList{"local.ini"});
}

TEST(IniProfile, WriteToAReadOnlyFolderFailsAndKeepsTheFile) {
    // Root is not bound by the folder's permissions, so the test is skipped for it.
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes anywhere";
    TempTree tree;
    const QString ini = tree.write("ro/local.ini", "[Info]\n1=0\n");
    QFile::setPermissions(tree.path("ro"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(WriteIniValue(ini, "Info", "1", "1"));
    QFile::setPermissions(tree.path("ro"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner);
    EXPECT_EQ(TempTree::read(ini), "[Info]\n1=0\n");
}

TEST(IniProfile, BadFilesNeverCrash) {
    TempTree tree;
    QByteArray garbage;
    // 7919 is odd, so each run of 256 values of i yields every byte value once.
    for (int i = 0; i < 65536; ++i)
        garbage += char((i * 7919 + 13) & 0xff);
    const QByteArray longLine = "[Info]\n1=" + QByteArray(100000, 'x') + "\n2=ok\n";
    // Garbage, empty, a very long line, malformed headers and pairs, and a value holding a NUL
    // byte; each must still accept a write to key 2 and read it back.
    const QByteArray files[] = {garbage, QByteArray(), longLine, "[Info\n1=2\n[]\n=\n==\n[Info]\n=3\n",
                                QByteArray("[Info]\n1=\0\n", 11)};
    for (const QByteArray& content : files) {
        const QString ini = tree.write("bad.ini", content);
        (void)ReadIniValue(ini, "Info", "1");
        EXPECT_TRUE(WriteIniValue(ini, "Info", "2", "x"));
        EXPECT_EQ(ReadIniValue(ini, "Info", "2"), "x");
    }
    const QString ini = tree.write("long.ini", longLine);
    // The 100000-character value comes back whole, and the key after it is still found.
    EXPECT_EQ(ReadIniValue(ini, "Info", "1").size(), 100000);
    EXPECT_EQ(ReadIniValue(ini, "Info", "2"), "ok");
}
