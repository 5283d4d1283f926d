#include "app/Configuration.h"

#include "TempTree.h"
#include "platform/IniProfile.h"

#include <QDir>
#include <QDirIterator>
#include <functional>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kavimo;
using kavimo::test::TempTree;

namespace {
// An installation: program folder "prog/" below a parent folder.
struct Installation {
    TempTree tree;
    QString program() const { return tree.path("prog"); }
    QString local() const { return tree.path("prog/Config/local.ini"); }
    // The user's own data folder; used only where the program folder refuses writes.
    QString user() const { return tree.path("home/kavimo") + "/"; }
    void source() const { tree.write("Config/Source.ini", "[sys]\nExeUpdate=0\nXmlUpdate=1\n"); }
    void platform(const QByteArray& content) const { tree.write("prog/Config/platform.ini", content); }
    Configuration load(int edition = 21) const {
        Configuration c;
        c.Edition = edition;
        PrepareLocalIni(c, program(), user());
        LoadConfiguration(c);
        return c;
    }
};

constexpr QFileDevice::Permissions kReadOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
    QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
constexpr QFileDevice::Permissions kReadOnlyFile =
    QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
constexpr QFileDevice::Permissions kOpenFolder =
    kReadOnlyFolder | QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;

// Root writes anywhere, so as root the check runs in a child process that has
// become "nobody", with the tree handed to that user (the permission bits then
// speak for it as they would for the owner). True when the check held.
bool asOrdinaryUser(const TempTree& tree, const std::function<bool()>& check) {
    if (geteuid() != 0)
        return check();
    constexpr uid_t kNobody = 65534;
    const QString root = QDir(tree.path()).absolutePath();
    bool handed = ::chown(QFile::encodeName(root).constData(), kNobody, kNobody) == 0;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        handed =
            ::lchown(QFile::encodeName(it.next()).constData(), kNobody, kNobody) == 0 && handed;
    if (!handed)
        return false;
    const pid_t child = fork();
    if (child == 0) {
        const bool dropped = setgid(kNobody) == 0 && setuid(kNobody) == 0;
        _exit(dropped && check() ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}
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

TEST(Configuration, DataStaysInTheProgramFolderOnlyWhereItCanBeWritten) {
    // What makes a folder read-only here, relative to the program folder
    // "prog"; the files are laid out first, the permissions set after.
    struct Case {
        const char* what;
        QStringList files;
        QStringList readOnly;
        bool inProgramFolder;
    } cases[] = {
        {"a writable folder without Config", {}, {}, true},
        {"a writable Config with local.ini", {"Config/local.ini"}, {}, true},
        {"a read-only folder without Config", {}, {""}, false},
        {"an installed package: Config read-only", {"Config/platform.ini"}, {"Config", ""}, false},
        {"local.ini read-only in a writable Config",
         {"Config/local.ini"},
         {"Config/local.ini"},
         false},
        {"a read-only folder around a writable Config", {"Config/local.ini"}, {""}, true},
    };
    for (const Case& k : cases) {
        Installation inst;
        QDir().mkpath(inst.program());
        for (const QString& file : k.files)
            inst.tree.write("prog/" + file, "[Info]\n");
        for (const QString& entry : k.readOnly) {
            const QString path = inst.tree.path("prog/" + entry);
            QFile::setPermissions(path, QFileInfo(path).isDir() ? kReadOnlyFolder : kReadOnlyFile);
        }
        const QString expected = k.inProgramFolder ? inst.program() + "/" : inst.user();
        EXPECT_TRUE(asOrdinaryUser(inst.tree, [&] {
            return chooseDataFolder(inst.program(), inst.user()) == expected;
        })) << k.what;
        // Without a user folder to go to, the program folder stays.
        EXPECT_EQ(chooseDataFolder(inst.program(), QString()), inst.program() + "/") << k.what;
        for (const QString& entry : k.readOnly)
            QFile::setPermissions(inst.tree.path("prog/" + entry), kOpenFolder);
    }
}

TEST(Configuration, AReadOnlyInstallationKeepsTheUsersDataInTheirOwnFolder) {
    // An installed package: everything of the program is read-only, the
    // user's local.ini, DL and Caches go to the user's folder, and the
    // installation's own files are still read from where they are.
    Installation inst;
    inst.source();
    inst.platform("[Info]\n1=http://site\n");
    QFile::setPermissions(inst.tree.path("prog/Config"), kReadOnlyFolder);
    QFile::setPermissions(inst.program(), kReadOnlyFolder);

    const bool firstStart = asOrdinaryUser(inst.tree, [&] {
        Configuration c = inst.load(23);
        IncrementRunCount(c);
        return c.DataFolder == inst.user() && c.LocalIniPath == inst.user() + "Config/local.ini" &&
               c.DownloadFolder == inst.user() + "DL/" &&
               c.CacheFolder == inst.user() + "Caches/" && c.SiteBaseUrl == "http://site" && c.Edition == 23;
    });
    EXPECT_TRUE(firstStart);
    EXPECT_TRUE(QDir(inst.user() + "DL").exists());
    EXPECT_TRUE(QDir(inst.user() + "Caches").exists());
    EXPECT_EQ(ReadIniValue(inst.user() + "Config/local.ini", "Info", "10"), inst.user() + "DL/");
    EXPECT_EQ(QDir(inst.program()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"Config"});
    EXPECT_FALSE(QFileInfo::exists(inst.local()));

    // The next start reads what the first one kept there.
    EXPECT_TRUE(asOrdinaryUser(inst.tree, [&] { return inst.load().RunCount == 1; }));
    QFile::setPermissions(inst.program(), kOpenFolder);
    QFile::setPermissions(inst.tree.path("prog/Config"), kOpenFolder);
}
