#include "app/Configuration.h"

#include "TempTree.h"
#include "platform/IniProfile.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace kavimo;
using kavimo::test::TempTree;

namespace {
// An installation: program folder "prog/" below a parent folder.
struct Installation {
    TempTree tree;
    QString program() const { return tree.path("prog"); }
    QString local() const { return tree.path("prog/Config/local.ini"); }
    void source() const { tree.write("Config/Source.ini", "[sys]\nExeUpdate=0\nXmlUpdate=1\n"); }
    void platform(const QByteArray& content) const { tree.write("prog/Config/platform.ini", content); }
    Configuration load(int edition = 21) const {
        Configuration c;
        c.Edition = edition;
        PrepareLocalIni(c, program());
        LoadConfiguration(c);
        return c;
    }
};
} // namespace

TEST(Configuration, FirstStartCreatesLocalIniAndBothFolders) {
    Installation inst;
    QDir().mkpath(inst.program());
    inst.source();
    const Configuration c = inst.load();

    EXPECT_EQ(c.ProgramFolder, inst.program() + "/");
    EXPECT_EQ(c.DownloadFolder, c.DataFolder + "DL/");
    EXPECT_EQ(c.CacheFolder, c.DataFolder + "Caches/");
    EXPECT_TRUE(QDir(c.DownloadFolder).exists());
    EXPECT_TRUE(QDir(c.CacheFolder).exists());
    EXPECT_EQ(c.ClientId, 35825524);
    EXPECT_EQ(c.CloseChoice, "1");
    const QByteArray expected = "[Info]\n1=0\n6=35825524\n7=644889\n8=1\n9=0\n10=" +
                                c.DownloadFolder.toUtf8() + "\n11=0\n12=" +
                                c.CacheFolder.toUtf8() + "\n";
    EXPECT_EQ(TempTree::read(inst.local()), expected);
}

TEST(Configuration, MissingKeysTakeTheirDefaults) {
    // Reading alone; a start adds the first-start keys back before it reads
    // (below).
    Installation inst;
    inst.source();
    inst.tree.write("prog/Config/local.ini", "[Info]\n10=/dl/\n12=/cache/\n");
    Configuration c;
    c.Edition = 21;
    c.LocalIniPath = inst.local();
    c.SourceIniPath = inst.tree.path("Config/Source.ini");
    LoadConfiguration(c);
    EXPECT_EQ(c.CloseChoice, "0"); // closing minimises
    EXPECT_EQ(c.playMode, "0");
    EXPECT_EQ(c.ClientId, 35825524);
    EXPECT_EQ(c.DownloadFolder, "/dl/");
}

TEST(Configuration, FoldersWrittenWithoutTheirSlashGetIt) {
    // The local-copy lookup appends file names to the folders.
    Installation inst;
    inst.source();
    inst.tree.write("prog/Config/local.ini", "[Info]\n10=/data/dl\n12=/data/cache\n");
    const Configuration c = inst.load();
    EXPECT_EQ(c.DownloadFolder, "/data/dl/");
    EXPECT_EQ(c.CacheFolder, "/data/cache/");
    // The file keeps what was written.
    EXPECT_EQ(readIniString(inst.local(), "Info", "10", ""), "/data/dl");
}

TEST(Configuration, AStartAddsBackTheFirstStartKeysALocalIniLacks) {
    // Files a first start killed part-way through could leave; later starts
    // added the folders, a remembered programme and runs.
    struct Case {
        const char* what;
        QByteArray before;
        QByteArray after;
    } cases[] = {
        {"killed right after the empty file was made", "",
         "[Info]\n1=1\n6=35825524\n7=644889\n8=1\n9=0\n"
         "10=DL\n11=0\n12=Caches\n"},
        {"keys 6 to 9 and 11 missing", "[Info]\n1=3\n10=/dl/\n12=/cache/\n21=5\n",
         "[Info]\n1=4\n10=/dl/\n12=/cache/\n21=5\n6=35825524\n7=644889\n8=1\n9=0\n11=0\n"},
        {"the user's own choices stay",
         "; note\r\n[Info]\r\n8=0\r\n6=77\r\n11=2\r\n[Other]\r\n1=x\r\n",
         "; note\r\n[Info]\r\n8=0\r\n6=77\r\n11=2\r\n1=1\r\n7=644889\r\n9=0\r\n10=DL\r\n"
         "12=Caches\r\n[Other]\r\n1=x\r\n"},
    };
    for (const Case& k : cases) {
        Installation inst;
        inst.source();
        inst.tree.write("prog/Config/local.ini", k.before);
        const Configuration c = inst.load();
        IncrementRunCount(c);
        QByteArray after = k.after;
        after.replace("=DL", "=" + c.DataFolder.toUtf8() + "DL/");
        after.replace("=Caches", "=" + c.DataFolder.toUtf8() + "Caches/");
        EXPECT_EQ(TempTree::read(inst.local()).toStdString(), after.toStdString()) << k.what;
        EXPECT_EQ(c.CloseChoice, ReadIniValue(inst.local(), "Info", "8")) << k.what;
        // The next start finds nothing to add.
        inst.load();
        EXPECT_EQ(TempTree::read(inst.local()).toStdString(), after.toStdString()) << k.what;
    }
}

TEST(Configuration, AFolderWithALineBreakStaysOutOfLocalIni) {
    // The folder is used for this run; local.ini keeps its lines as they were.
    TempTree tree;
    const QString program = tree.path("a\n8=0\n/prog");
    ASSERT_TRUE(QDir().mkpath(program));
    Configuration c;
    c.Edition = 21;
    PrepareLocalIni(c, program);
    LoadConfiguration(c);
    EXPECT_EQ(c.DownloadFolder, c.DataFolder + "DL/");
    EXPECT_TRUE(QDir(c.DownloadFolder).exists());
    EXPECT_EQ(TempTree::read(c.LocalIniPath),
              "[Info]\n1=0\n6=35825524\n7=644889\n8=1\n9=0\n10=\n11=0\n12=\n");
}

TEST(Configuration, ANonNumberEndsTheLocalBlock) {
    Installation inst;
    inst.source();
    inst.platform("[Info]\n1=http://site\n");
    inst.tree.write("prog/Config/local.ini", "[Info]\n1=abc\n6=5\n8=1\n");
    const Configuration c = inst.load();
    EXPECT_EQ(c.ClientId, 0);
    EXPECT_EQ(c.CloseChoice, "");
    EXPECT_EQ(c.DownloadFolder, "");
    EXPECT_FALSE(QDir(inst.tree.path("prog/DL")).exists());
    EXPECT_EQ(c.SiteBaseUrl, "http://site"); // the other blocks still run
}

TEST(Configuration, WithoutSourceIniNothingOfPlatformIniIsRead) {
    Installation inst;
    inst.platform("[Info]\n1=http://site\n4=http://site/home/\n");
    const Configuration c = inst.load(21);
    EXPECT_EQ(c.Edition, -1);
    EXPECT_EQ(c.SiteBaseUrl, "");
    EXPECT_EQ(c.HomePageUrl, "");
    EXPECT_FALSE(c.LocalIniPath.isEmpty());
}

TEST(Configuration, HomePageCarriesTheEdition) {
    Installation inst;
    inst.source();
    inst.platform("[Info]\n1=http://site\n");
    const Configuration c = inst.load(23);
    EXPECT_EQ(c.HomePageUrl, defaultSiteBaseUrl() + "/zhuanti/HTML/23/1.html");
    EXPECT_EQ(c.SiteBaseUrl, "http://site");
    EXPECT_EQ(c.DownloadBaseUrl, defaultDownloadBaseUrl());
    EXPECT_EQ(c.QqOnlineUrl, "");
    EXPECT_EQ(c.ExeUpdate, 0);
}

TEST(Configuration, RunCountRisesByOnePerStart) {
    Installation inst;
    inst.source();
    QDir().mkpath(inst.program());
    for (int start = 1; start <= 3; ++start) {
        const Configuration c = inst.load();
        IncrementRunCount(c);
        EXPECT_EQ(c.RunCount, start - 1);
        EXPECT_EQ(ReadIniValue(inst.local(), "Info", "1"), QString::number(start));
    }
    inst.tree.write("prog/Config/local.ini", "[Info]\n1=2147483647\n");
    IncrementRunCount(inst.load());
    EXPECT_EQ(ReadIniValue(inst.local(), "Info", "1"), "2147483647");
}
