// The main window's commands that open the settings dialog, the share window
// and the About box: each opens its window modally and the window is gone
// when the command returns; a folder chosen in the settings is where the
// next programme's local copy is looked for.
#include "ui/TfrmMain.h"

#include "CatalogXml.h"
#include "TempTree.h"
#include "TestInstallation.h"
#include "app/Configuration.h"
#include "platform/ProcessVolume.h"
#include "platform/gui/MessageBox.h"
#include "playback/PlayController.h"
#include "ui/StatusBar.h"
#include "ui/TopBar.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace kavimo;
using kavimo::test::catalogDocument;
using kavimo::test::catalogEntry;
using kavimo::test::TempTree;
using kavimo::test::layOutInstallation;

namespace {

// Fixture with a one-entry catalog for channel 22, an installation whose local.ini holds 8=1 and
// the download folder dl/, and a main window built on that configuration. Information boxes are
// captured in messages instead of being shown.
class DialogCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // One programme, id 11, named 小星星; the second test looks for its local copy by this name.
        tree.write("prog/Resource/xml/22.xml",
                   catalogDocument(catalogEntry("4", "11", "", "小星星")));
        layOutInstallation(tree, config, "[Info]\n8=1\n10=" + tree.path("dl/").toUtf8() + "\n");
        config.DataFolder = tree.path("prog/");
        // Site addresses point at loopback port 1, so any request the commands make stays on this
        // machine.
        config.CloseChoice = QStringLiteral("1");
        config.UploadPageUrl = QStringLiteral("http://127.0.0.1:1/upload.aspx");
        config.HomePageUrl = QStringLiteral("http://127.0.0.1:1/22/1.html");
        config.SiteBaseUrl = QStringLiteral("http://127.0.0.1:1/");
        TfrmMainHooks hooks;
        hooks.login = [](std::int32_t, const QByteArray&) {};
        window = std::make_unique<TfrmMain>(config, nullptr, std::move(hooks));
        setInformationBoxHook([this](const QString&, const QString& text) { messages << text; });
    }
    void TearDown() override {
        // The hook captures this, so it is cleared before the fixture goes. The process volume is
        // put back to 0xffffffff so that every test starts from the same level.
        setInformationBoxHook({});
        window.reset();
        ProcessVolume::instance().setValue(0xffffffffu);
    }

    // Runs the command; `act` gets the modal window it opened and must close
    // it. Returns the window's name, empty when none opened.
    QString modalOpenedBy(const std::function<void()>& command,
                          const std::function<void(QWidget*)>& act) {
        QString name;
        // command() runs its own modal loop and returns only after the window closes, so the check
        // has to run from a timer inside that loop. Every 20 ms it looks for an active modal
        // widget, stops at the first one, records its name and pointer and lets act close it. When
        // no modal opens, command returns and name stays empty.
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            poll.stop();
            name = modal->objectName();
            // The QPointer turns null once the window is deleted, which is how the first test sees
            // that it is gone.
            opened = modal;
            act(modal);
        });
        poll.start();
        command();
        return name;
    }

    TempTree tree;
    Configuration config;
    std::unique_ptr<TfrmMain> window;
    QStringList messages;
    QPointer<QWidget> opened;
};

// ASSERT_TRUE in a void helper returns from this helper only; the test itself carries on.
void closeWith(QWidget* modal, const char* button) {
    auto* b = modal->findChild<QPushButton*>(QString::fromLatin1(button));
    ASSERT_TRUE(b) << button;
    b->click();
}

} // namespace

// Two different commands open the same settings dialog; each case runs on the same main window,
// one after the other.
TEST_F(DialogCommandsTest, EachCommandOpensItsWindowForOneShowing) {
    TopBar& top = window->topBar();
    struct Case {
        const char* what;
        std::function<void()> command;
        const char* window;
        std::function<void(QWidget*)> close;
    } cases[] = {
        {"N5", [&] { top.N5->trigger(); }, "frmSettings",
         [](QWidget* w) { closeWith(w, "btnCancel"); }},
        {"sbtnSystemSetting", [&] { window->statusBar().sbtnSystemSetting->click(); },
         "frmSettings", [](QWidget* w) { closeWith(w, "btnCancel"); }},
        {"N22", [&] { top.N22->trigger(); }, "frmShare", [](QWidget* w) { w->close(); }},
        {"N7", [&] { top.N7->trigger(); }, "frmAbout",
         [](QWidget* w) { closeWith(w, "OKButton"); }},
    };
    // After each case the modal must have been deleted, not just hidden, and no modal may be left
    // active.
    for (const Case& c : cases) {
        EXPECT_EQ(modalOpenedBy(c.command, c.close), c.window) << c.what;
        EXPECT_TRUE(opened.isNull()) << c.what << ": the window goes when it closes";
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << c.what;
    }
}

// Before the change the folder is dl/, which holds no copy, so localCopy returns empty. OK in the
// settings stores mine with its slash added in config.DownloadFolder, and the player then finds
// mine/小星星.flv from the programme name plus the suffix.
TEST_F(DialogCommandsTest, ChosenFolderIsWhereTheNextLocalCopyIsFound) {
    const QString chosen = tree.path("mine");
    tree.write("mine/小星星.flv", QByteArray());
    ContentItem item;
    item.id = QStringLiteral("11");
    item.name = QStringLiteral("小星星");
    EXPECT_EQ(window->player().localCopy(item, QStringLiteral(".flv"), 22), QString());

    const QString name = modalOpenedBy(
        [&] { window->topBar().N5->trigger(); },
        [&](QWidget* w) {
            w->findChild<QLineEdit*>(QStringLiteral("edtDownloadFolder"))->setText(chosen);
            closeWith(w, "btnOK");
        });

    EXPECT_EQ(name, "frmSettings");
    // The confirmation is recorded through the hook instead of waiting for a click.
    EXPECT_EQ(messages, QStringList{"设置完成。"});
    EXPECT_EQ(config.DownloadFolder, chosen + "/");
    EXPECT_EQ(window->player().localCopy(item, QStringLiteral(".flv"), 22),
              tree.path("mine/小星星.flv"));
}
