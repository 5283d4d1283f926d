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
    Installation inst;
    inst.source();
    inst.tree.write("prog/Config/local.ini", "[Info]\n10=/dl/\n12=/cache/\n");
    const Configuration c = inst.load();
    EXPECT_EQ(c.CloseChoice, "0"); // closing minimises
    EXPECT_EQ(c.playMode, "0");
    EXPECT_EQ(c.ClientId, 35825524);
    EXPECT_EQ(c.DownloadFolder, "/dl/");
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
