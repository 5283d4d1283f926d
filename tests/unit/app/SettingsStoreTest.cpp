// The settings dialog's rules: which values the page opens with, what "确定"
// stores in local.ini and in memory, and how a typed folder is normalised.
#include "app/SettingsStore.h"

#include "TempTree.h"
#include "app/Configuration.h"
#include "platform/IniProfile.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace kavimo;
using kavimo::test::TempTree;

namespace {

// No stored value holds a line break, so this default marks a missing key.
const QString kMissing = QStringLiteral("\n");

// Gives each test a temporary tree holding a local.ini with an [Info] section, an existing "dl"
// folder, and a Configuration that points at them. Loops that expect writes call SetUp again for
// each case, so keys 8 and 10 start out absent every time.
class SettingsStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The file holds only key 1, so keys 8 and 10 read as kMissing until apply writes them.
        tree.write("prog/Config/local.ini", "[Info]\n1=3\n");
        QDir().mkpath(tree.path("dl"));
        // The folders end with a slash, the same form normaliseFolder produces. The "without its
        // slash" case relies on this when it drops exactly one character with chopped(1).
        config.DataFolder = tree.path("prog/");
        config.LocalIniPath = tree.path("prog/Config/local.ini");
        config.CloseChoice = QStringLiteral("1");
        config.NewItemChoice = QStringLiteral("0");
        config.DownloadFolder = tree.path("dl/");
    }
    // Reads a key from the [Info] section of the current local.ini, giving kMissing when the key
    // is absent.
    QString stored(const char* key) const {
        return readIniString(config.LocalIniPath, QStringLiteral("Info"), QString::fromLatin1(key),
                             kMissing);
    }
    // Builds a fresh SettingsStore over the shared config on each call, so one apply sees the
    // in-memory changes of the previous one. The second request value is always true here.
    SettingsOutcome apply(bool exitOnClose, const QString& folder) {
        return SettingsStore(config).apply({exitOnClose, true, folder});
    }

    TempTree tree;
    Configuration config;
};

} // namespace

// load turns CloseChoice and NewItemChoice into the page's two switches and copies DownloadFolder
// as it is.
TEST_F(SettingsStoreTest, PageOpensWithTheStoredChoices) {
    struct Case {
        const char* closeChoice;
        const char* newItemChoice;
        bool exitOnClose;
        // In these rows only a NewItemChoice of "0" turns on playNewItemsDirectly; "1", "2" and ""
        // all leave it off.
        bool playDirectly;
    } cases[] = {
        {"1", "0", true, true},
        {"0", "1", false, false},
        // Only "1" makes the close button exit, so only "1" shows "退出程序".
        {"2", "2", false, false},
        {"", "", false, false},
        {"yes", "0", false, true},
    };
    for (const Case& c : cases) {
        config.CloseChoice = QString::fromLatin1(c.closeChoice);
        config.NewItemChoice = QString::fromLatin1(c.newItemChoice);
        const SettingsPage page = SettingsStore(config).load();
        EXPECT_EQ(page.exitOnClose, c.exitOnClose) << c.closeChoice;
        EXPECT_EQ(page.playNewItemsDirectly, c.playDirectly) << c.newItemChoice;
        EXPECT_EQ(page.downloadFolder, config.DownloadFolder);
    }
}

// Key 8 is written only when the requested behaviour differs from what the stored choice already
// does. Key 10 stays absent because the folder passed in is the current one.
TEST_F(SettingsStoreTest, CloseChoiceIsStoredOnlyWhenItChangesWhatTheCloseButtonDoes) {
    struct Case {
        const char* before;
        bool exitOnClose;
        const char* after; // in memory
        QString written;   // key 8 in local.ini
    } cases[] = {
        {"1", false, "0", "0"},
        {"0", true, "1", "1"},
        {"1", true, "1", kMissing},
        {"0", false, "0", kMissing},
        // "2" minimises; asking to exit must store "1", which the close
        // button understands, and not count "2" as already exiting.
        {"2", true, "1", "1"},
        {"2", false, "2", kMissing},
    };
    for (const Case& c : cases) {
        // Restores local.ini and config, so a key 8 written by the previous case cannot pass as
        // this case's result.
        SetUp();
        config.CloseChoice = QString::fromLatin1(c.before);
        // Passing the current DownloadFolder turns the folder step into a no-op, so only the close
        // choice is exercised.
        const SettingsOutcome out = apply(c.exitOnClose, config.DownloadFolder);
        EXPECT_EQ(config.CloseChoice, c.after) << c.before << " " << c.exitOnClose;
        EXPECT_EQ(stored("8"), c.written) << c.before << " " << c.exitOnClose;
        EXPECT_EQ(stored("10"), kMissing);
        EXPECT_TRUE(out.close);
        EXPECT_EQ(out.message, SettingsStore::DoneMessage);
    }
}

// Traced: "  <tree>/new/deeper " is trimmed and created together with its missing "new" parent. It
// then gets one trailing slash and goes to both key 10 and config.DownloadFolder.
TEST_F(SettingsStoreTest, NewFolderIsCreatedAndStoredWithItsSlash) {
    const QString typed = QStringLiteral("  ") + tree.path("new/deeper") + QStringLiteral(" ");
    const QString expected = tree.path("new/deeper/");

    const SettingsOutcome out = apply(true, typed);

    EXPECT_TRUE(out.close);
    EXPECT_EQ(out.message, SettingsStore::DoneMessage);
    EXPECT_EQ(out.folderText, expected);
    EXPECT_TRUE(QFileInfo(expected).isDir());
    EXPECT_EQ(stored("10"), expected);
    EXPECT_EQ(config.DownloadFolder, expected);
    // A local copy is found by appending the programme's file name.
    EXPECT_EQ(config.DownloadFolder + QStringLiteral("小星星.flv"),
              tree.path("new/deeper/小星星.flv"));
}

// After normalisation each case either equals the current folder or is empty, so apply succeeds
// without writing key 10. Because nothing is written, the loop needs no SetUp between cases.
TEST_F(SettingsStoreTest, FolderThatIsNotNewStoresNothing) {
    const QString current = config.DownloadFolder;
    struct Case {
        const char* what;
        QString typed;
    } cases[] = {
        {"the same text", current},
        {"the same folder without its slash", current.chopped(1)},
        {"the same text between blanks", QStringLiteral(" ") + current + QStringLiteral("\t")},
        {"an empty box", QString()},
        {"a box of blanks", QStringLiteral("   ")},
    };
    for (const Case& c : cases) {
        const SettingsOutcome out = apply(true, c.typed);
        EXPECT_TRUE(out.close) << c.what;
        EXPECT_EQ(out.message, SettingsStore::DoneMessage) << c.what;
        EXPECT_EQ(config.DownloadFolder, current) << c.what;
        EXPECT_EQ(stored("10"), kMissing) << c.what;
    }
}

// When no folder can be made, close is false so the dialog stays open. A path running into a
// regular file gives NoFolderMessage; text holding a line break or NUL gives BadFolderMessage.
TEST_F(SettingsStoreTest, FolderThatCannotBeMadeKeepsTheDialogOpen) {
    // Below a regular file no folder can be made, even by root.
    tree.write("plain.txt", "x");
    struct Case {
        const char* what;
        QString typed;
        QString message;
    } cases[] = {
        {"below a file", tree.path("plain.txt/sub"), SettingsStore::NoFolderMessage},
        {"a file itself", tree.path("plain.txt"), SettingsStore::NoFolderMessage},
        {"a line break", tree.path("a\nb"), SettingsStore::BadFolderMessage},
        {"a NUL", tree.path("a") + QChar(0) + QStringLiteral("b"), SettingsStore::BadFolderMessage},
    };
    for (const Case& c : cases) {
        SetUp();
        const QString before = config.DownloadFolder;
        // The close choice comes first and is stored whatever the folder does.
        const SettingsOutcome out = apply(false, c.typed);
        EXPECT_FALSE(out.close) << c.what;
        EXPECT_EQ(out.message, c.message) << c.what;
        EXPECT_EQ(config.DownloadFolder, before) << c.what;
        EXPECT_EQ(stored("10"), kMissing) << c.what;
        // The value "0" comes from exitOnClose false against the CloseChoice "1" set by SetUp.
        // This shows the close choice was written before the folder failed.
        EXPECT_EQ(stored("8"), "0") << c.what;
    }
    // No bad name and no partial folder was created: the tree holds only its three starting
    // entries.
    EXPECT_FALSE(QFileInfo::exists(tree.path("a")));
    EXPECT_EQ(QDir(tree.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{"dl", "plain.txt", "prog"}));
}

// With local.ini removed, apply still reports success and updates config, but does not create the
// file again.
TEST_F(SettingsStoreTest, WithoutLocalIniTheChangesStayInMemory) {
    QFile::remove(config.LocalIniPath);
    const SettingsOutcome out = apply(false, tree.path("other"));
    EXPECT_TRUE(out.close);
    EXPECT_EQ(out.message, SettingsStore::DoneMessage);
    EXPECT_EQ(config.CloseChoice, "0");
    EXPECT_EQ(config.DownloadFolder, tree.path("other/"));
    EXPECT_FALSE(QFileInfo::exists(config.LocalIniPath));
}

// normaliseFolder trims blanks, resolves a relative path against base, expands "~" to the home
// folder, and collapses "." and "..". It then adds a trailing slash unless one is already there,
// so "/" stays "/". For example, "./a/../b" with base "/opt/kavimo/" becomes "/opt/kavimo/b/".
// Empty or blank text gives an empty string.
TEST(SettingsStoreFolder, NormalisedFolderIsAbsoluteAndEndsWithASlash) {
    const QString home = QDir::homePath();
    struct Case {
        QString typed;
        QString base;
        QString expected;
    } cases[] = {
        {"/data/dl", "/opt/kavimo/", "/data/dl/"},
        {"/data/dl/", "/opt/kavimo/", "/data/dl/"},
        {"  /data/下载  ", "/opt/kavimo/", "/data/下载/"},
        {"/", "/opt/kavimo/", "/"},
        {"dl", "/opt/kavimo/", "/opt/kavimo/dl/"},
        {"./a/../b", "/opt/kavimo/", "/opt/kavimo/b/"},
        {"~", "/opt/kavimo/", home + "/"},
        {"~/下载", "/opt/kavimo/", home + "/下载/"},
        {"", "/opt/kavimo/", ""},
        {"   ", "/opt/kavimo/", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SettingsStore::normaliseFolder(c.typed, c.base), c.expected)
            << c.typed.toStdString();
}
