// The settings dialog, the share window and the About box on the real
// widgets: what the settings dialog stores and when it stays open, the share
// window ending on a "success" address, the About box's version and contact.
#include "app/TfrmSettings.h"

#include "LoopbackHttpServer.h"
#include "TempTree.h"
#include "app/Configuration.h"
#include "app/SharedRoutines.h"
#include "platform/IniProfile.h"
#include "platform/gui/MessageBox.h"
#include "ui/TfrmAbout.h"
#include "ui/TfrmShare.h"
#include "ui/WebPane.h"

#include <QDir>
#include <QEnterEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace kavimo;
using kavimo::test::LoopbackHttpServer;
using kavimo::test::TempTree;

namespace {

// stored() gets this back only when the key is absent, which keeps an absent key apart from an
// empty value.
const QString kMissing = QStringLiteral("\n"); // no stored value holds a line break

// Clicks the centre of the widget, where a button or radio button takes the click.
void click(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Information boxes are recorded instead of waiting for a click.
class RecordedMessages {
  public:
    // The hook is installed for the object's lifetime; as a fixture member, that lifetime is one
    // test.
    RecordedMessages() {
        setInformationBoxHook([this](const QString& caption, const QString& text) {
            captions << caption;
            texts << text;
        });
    }
    // Cleared because the hook captures this; a later box would otherwise call into a destroyed
    // recorder.
    ~RecordedMessages() { setInformationBoxHook({}); }
    QStringList captions;
    QStringList texts;
};

// local.ini starts with 8=1, 9=0 and 10=dl/, and config mirrors these values, so the dialog and
// the file begin in agreement.
class SettingsDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tree.write("prog/Config/local.ini",
                   "[Info]\n8=1\n9=0\n10=" + tree.path("dl/").toUtf8() + "\n");
        // dl is created so that the stored folder exists on disk.
        QDir().mkpath(tree.path("dl"));
        config.DataFolder = tree.path("prog/");
        config.LocalIniPath = tree.path("prog/Config/local.ini");
        config.CloseChoice = QStringLiteral("1");
        config.NewItemChoice = QStringLiteral("0");
        config.DownloadFolder = tree.path("dl/");
    }
    // The folder chooser is a static hook, so it is reset after each test.
    void TearDown() override { TfrmSettings::setFolderChooser({}); }

    // Shown and exposed so that geometry, visibility and pixel grabs reflect the real layout; the
    // caller owns the dialog.
    std::unique_ptr<TfrmSettings> open() {
        auto dialog = std::make_unique<TfrmSettings>(config);
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        return dialog;
    }
    // Reads a key of section Info in local.ini; kMissing means the key is absent.
    QString stored(const char* key) const {
        return readIniString(config.LocalIniPath, QStringLiteral("Info"), QString::fromLatin1(key),
                             kMissing);
    }
    // The raw bytes, so a test can prove that nothing at all was written.
    QByteArray iniFile() const { return TempTree::read(config.LocalIniPath); }

    TempTree tree;
    Configuration config;
    RecordedMessages messages;
};

} // namespace

TEST_F(SettingsDialogTest, LayoutAsDesigned) {
    auto d = open();
    EXPECT_EQ(d->windowTitle(), "系统设置");
    EXPECT_EQ(d->size(), QSize(449, 286));
    const Qt::WindowFlags flags = d->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowContextHelpButtonHint));

    EXPECT_EQ(d->tvNavigation->geometry(), QRect(0, 0, 111, 240));
    ASSERT_EQ(d->tvNavigation->topLevelItemCount(), 1);
    EXPECT_EQ(d->tvNavigation->topLevelItem(0)->text(0), "常规设置");
    EXPECT_TRUE(d->tvNavigation->topLevelItem(0)->isSelected());
    EXPECT_EQ(d->tvNavigation->visualItemRect(d->tvNavigation->topLevelItem(0)).height(), 25);
    EXPECT_EQ(d->tvNavigation->font().pixelSize(), 14);

    EXPECT_EQ(d->pnlBottom->geometry(), QRect(0, 240, 449, 46));
    // Two 75-pixel buttons placed from the right edge: OK at 449 - 150 - 45 = 254, Cancel at 449 -
    // 75 - 30 = 344, which leaves 15 pixels between them.
    EXPECT_EQ(d->btnOK->x(), 449 - 2 * 75 - 45);
    EXPECT_EQ(d->btnCancel->x(), 449 - 75 - 30);
    EXPECT_TRUE(d->btnOK->isDefault());

    EXPECT_TRUE(d->gbClose->isVisible());
    // Of the three groups, only the new-item one is hidden.
    EXPECT_FALSE(d->gbNewItem->isVisible());
    EXPECT_TRUE(d->gbDownload->isVisible());
    EXPECT_EQ(d->gbClose->title(), "关闭主窗口时");
    EXPECT_EQ(d->gbDownload->title(), "文件下载保存位置");
    EXPECT_EQ(d->btnBrowse->text(), "浏览");

    // The selected entry lies on light blue, with or without the focus.
    d->btnOK->setFocus();
    const QRect row = d->tvNavigation->visualItemRect(d->tvNavigation->topLevelItem(0));
    // The pixel is sampled 3 px inside the row's right edge at its vertical centre. Focus was
    // moved to btnOK first, so this is the unfocused selection colour.
    const QImage shot = d->tvNavigation->viewport()->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(row.right() - 3, row.center().y())), QColor(216, 231, 245));
}

TEST_F(SettingsDialogTest, OpensWithTheCurrentValues) {
    // Member pointers pick the radio expected per case: close choice 1 gives rbExit and 0 gives
    // rbMinimize; new-item choice 0 gives rbPlayNew and 1 gives rbAddToList.
    struct Case {
        const char* closeChoice;
        const char* newItemChoice;
        QRadioButton* TfrmSettings::*closeRadio;
        QRadioButton* TfrmSettings::*newItemRadio;
    } cases[] = {
        {"1", "0", &TfrmSettings::rbExit, &TfrmSettings::rbPlayNew},
        {"0", "1", &TfrmSettings::rbMinimize, &TfrmSettings::rbAddToList},
    };
    for (const Case& c : cases) {
        config.CloseChoice = QString::fromLatin1(c.closeChoice);
        config.NewItemChoice = QString::fromLatin1(c.newItemChoice);
        // A fresh dialog per case, so each one reads the values just set.
        auto d = open();
        EXPECT_TRUE(((*d).*c.closeRadio)->isChecked()) << c.closeChoice;
        EXPECT_TRUE(((*d).*c.newItemRadio)->isChecked()) << c.newItemChoice;
        EXPECT_EQ(d->edtDownloadFolder->text(), tree.path("dl/"));
    }
}

TEST_F(SettingsDialogTest, OkStoresANewFolderWithItsSlashAndKeepsAnOldOne) {
    struct Case {
        const char* what;
        QString typed;
        QString folder;  // DownloadFolder afterwards
        QString written; // key 10 afterwards
        bool created;
    } cases[] = {
        {"a new folder without its slash", tree.path("new/one"), tree.path("new/one/"),
         tree.path("new/one/"), true},
        {"the folder unchanged", tree.path("dl/"), tree.path("dl/"), tree.path("dl/"), false},
        {"an empty box", QString(), tree.path("dl/"), tree.path("dl/"), false},
    };
    for (const Case& c : cases) {
        // SetUp runs again for each case to rewrite local.ini and reset config, since an earlier
        // case changes both. messages is not reset there, so its texts are cleared by hand.
        SetUp();
        messages.texts.clear();
        const QByteArray before = iniFile();
        auto d = open();
        // A path without its slash gets one added, an unchanged folder or an empty box keeps dl/,
        // and only the new folder is written and created.
        d->edtDownloadFolder->setText(c.typed);
        click(d->btnOK);

        EXPECT_EQ(messages.texts, QStringList{"设置完成。"}) << c.what;
        // Captions are not cleared between cases, so only the first one is checked.
        EXPECT_EQ(messages.captions.value(0), "提示");
        EXPECT_FALSE(d->isVisible()) << c.what;
        EXPECT_EQ(d->result(), QDialog::Accepted) << c.what;
        EXPECT_EQ(config.DownloadFolder, c.folder) << c.what;
        EXPECT_EQ(stored("10"), c.written) << c.what;
        if (c.created)
            EXPECT_TRUE(QFileInfo(c.folder).isDir()) << c.what;
        else
            EXPECT_EQ(iniFile(), before) << c.what << ": nothing is stored";
    }
}

// Switching to rbMinimize writes 8=0 and sets CloseChoice. A second OK with no change leaves the
// file byte for byte the same, yet still shows the confirmation, so two texts are recorded.
TEST_F(SettingsDialogTest, SwitchingTheCloseChoiceStoresItOnce) {
    auto d = open();
    ASSERT_TRUE(d->rbExit->isChecked());
    click(d->rbMinimize);
    click(d->btnOK);
    EXPECT_EQ(stored("8"), "0");
    EXPECT_EQ(config.CloseChoice, "0");

    // Opened again, it shows the new choice; "确定" without a change stores
    // nothing.
    const QByteArray before = iniFile();
    auto again = open();
    EXPECT_TRUE(again->rbMinimize->isChecked());
    click(again->btnOK);
    EXPECT_EQ(iniFile(), before);
    EXPECT_EQ(messages.texts, (QStringList{"设置完成。", "设置完成。"}));
}

TEST_F(SettingsDialogTest, FolderThatCannotBeMadeShowsTheMessageAndStaysOpen) {
    // Below a regular file no folder can be made, even by root.
    tree.write("plain.txt", "x");
    auto d = open();
    click(d->rbMinimize);
    // mkpath cannot create a folder below a regular file, so saving fails.
    d->edtDownloadFolder->setText(tree.path("plain.txt/downloads"));
    click(d->btnOK);

    EXPECT_EQ(messages.texts, QStringList{"没有权限创建下载文件夹。"});
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->result(), QDialog::Rejected);
    // The box shows the path with its slash added even though saving failed, while config and key
    // 10 keep dl/.
    EXPECT_EQ(d->edtDownloadFolder->text(), tree.path("plain.txt/downloads/"));
    EXPECT_EQ(config.DownloadFolder, tree.path("dl/"));
    EXPECT_EQ(stored("10"), tree.path("dl/"));
    // The close choice went first and is stored.
    EXPECT_EQ(stored("8"), "0");

    // A folder that can be made then closes the dialog.
    d->edtDownloadFolder->setText(tree.path("fine"));
    // The same dialog, still open, accepts a second OK once the folder can be made.
    click(d->btnOK);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(stored("10"), tree.path("fine/"));
}

// The chooser gets the dialog as its parent, a title and the current folder. A returned path gets
// its slash added; an empty return, a cancel, leaves the box as it was.
TEST_F(SettingsDialogTest, BrowseAsksTheFolderChooserAndCancelKeepsTheBox) {
    QStringList asked;
    QString answer = QStringLiteral("/media/usb/kavimo");
    TfrmSettings::setFolderChooser(
        [&](QWidget* parent, const QString& title, const QString& start) {
            asked << title << start;
            EXPECT_TRUE(parent != nullptr);
            return answer;
        });
    auto d = open();
    click(d->btnBrowse);
    EXPECT_EQ(asked, (QStringList{"选择你要保存文件的目录", tree.path("dl/")}));
    EXPECT_EQ(d->edtDownloadFolder->text(), "/media/usb/kavimo/");

    answer.clear(); // the user cancels
    click(d->btnBrowse);
    EXPECT_EQ(d->edtDownloadFolder->text(), "/media/usb/kavimo/");

    // "取消" stores nothing of what the page shows.
    const QByteArray before = iniFile();
    click(d->rbMinimize);
    // Cancel discards both the radio switch and the typed folder: the file bytes, config and
    // messages are all unchanged.
    click(d->btnCancel);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(d->result(), QDialog::Rejected);
    EXPECT_EQ(iniFile(), before);
    EXPECT_EQ(config.DownloadFolder, tree.path("dl/"));
    EXPECT_EQ(config.CloseChoice, "1");
    EXPECT_TRUE(messages.texts.isEmpty());
}

namespace {

// The upload page ends by going to an address with "success" in it, by its
// own script or by a redirect of the server.
const char* const kUploadPage =
    "<html><body>upload<script>setTimeout(function(){location.href='/upload_success.html'},"
    "200)</script></body></html>";

// Each test gets its own loopback server, and requested records every path asked for. OfflinePage
// lies below a folder named success, so a test can show that this path does not count as a success
// address.
class ShareWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tree.write("success/OffLine.htm", "<html><body>offline</body></html>");
        config.OfflinePage = tree.path("success/OffLine.htm");
    }
    // The spy is created before show(), and it replaces any spy left from an earlier case.
    std::unique_ptr<TfrmShare> open(const std::string& path) {
        config.UploadPageUrl = QString::fromStdString(server.url(path));
        auto share = std::make_unique<TfrmShare>(config);
        loaded = std::make_unique<QSignalSpy>(share->WebBrowser1, &QWebEngineView::loadFinished);
        share->show();
        return share;
    }
    // Polls up to 2000 × 10 ms, about 20 s, for the window to hide.
    static bool closes(TfrmShare& share) {
        for (int i = 0; i < 2000 && share.isVisible(); ++i)
            QTest::qWait(10);
        return !share.isVisible();
    }

    // Both upload paths serve a page whose script moves to /upload_success.html after 200 ms.
    // /redirecting.aspx answers 302 with success in the query, and /stay.aspx and every other path
    // serve a plain page.
    LoopbackHttpServer server{[this](const std::string&, const std::string& path) {
        requested.push_back(path);
        if (path == "/upload.aspx" || path == "/upload_success_first.aspx")
            return LoopbackHttpServer::Response{200, kUploadPage, {{"Content-Type", "text/html"}}};
        if (path == "/redirecting.aspx")
            return LoopbackHttpServer::Response{
                302, "", {{"Location", "/thanks.html?result=success"}}};
        if (path == "/stay.aspx")
            return LoopbackHttpServer::Response{
                200, "<html><body>stay</body></html>", {{"Content-Type", "text/html"}}};
        return LoopbackHttpServer::Response{
            200, "<html><body>done</body></html>", {{"Content-Type", "text/html"}}};
    }};
    std::vector<std::string> requested;
    TempTree tree;
    Configuration config;
    std::unique_ptr<QSignalSpy> loaded;
};

} // namespace

// Port 1, and the window is never shown, so only the built layout is checked.
TEST_F(ShareWindowTest, LayoutAsDesigned) {
    config.UploadPageUrl = QStringLiteral("http://127.0.0.1:1/upload.aspx");
    TfrmShare share(config);
    EXPECT_EQ(share.windowTitle(), "资源共享");
    EXPECT_FALSE(share.windowFlags() &
                 (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(share.ProgressBar1->height(), 17);
    EXPECT_TRUE(share.ProgressBar1->isHidden());
}

TEST_F(ShareWindowTest, ClosesWhenThePageGoesToASuccessAddress) {
    struct Case {
        const char* what;
        std::string path;
    } cases[] = {
        {"the page's own script", "/upload.aspx"},
        {"a redirect of the server", "/redirecting.aspx"},
    };
    for (const Case& c : cases) {
        // Each window is destroyed at the end of its iteration, before the next case opens one.
        auto share = open(c.path);
        EXPECT_TRUE(closes(*share)) << c.what;
    }
}

TEST_F(ShareWindowTest, ItsOwnOpeningNeverCloses) {
    // Neither the upload page's address nor the offline page's folder
    // ("success/") counts as the page's success.
    struct Case {
        const char* what;
        std::string path;
        QString shown;
    } cases[] = {
        {"an upload address with success in it", "/stay.aspx?back=success",
         QString::fromStdString(server.url("/stay.aspx?back=success"))},
        {"the offline page below a folder named success", "",
         QUrl::fromLocalFile(tree.path("success/OffLine.htm")).toString()},
    };
    for (const Case& c : cases) {
        // An empty path marks the second case. There the window is built directly on a port 1
        // address, and the test expects the offline file to be shown instead.
        auto share = c.path.empty() ? nullptr : open(c.path);
        if (!share) {
            config.UploadPageUrl = QStringLiteral("http://127.0.0.1:1/upload.aspx");
            share = std::make_unique<TfrmShare>(config);
            loaded =
                std::make_unique<QSignalSpy>(share->WebBrowser1, &QWebEngineView::loadFinished);
            share->show();
        }
        ASSERT_TRUE(loaded->wait(20000)) << c.what;
        // Gives any late navigation time to close the window before its visibility is checked.
        QTest::qWait(300);
        EXPECT_TRUE(share->isVisible()) << c.what;
        EXPECT_EQ(share->WebBrowser1->url().toString(), c.shown) << c.what;
    }
}

TEST_F(ShareWindowTest, ProgressBarShowsWhileLoadingAndHidesWhenComplete) {
    config.UploadPageUrl = QString::fromStdString(server.url("/stay.aspx"));
    TfrmShare share(config);
    bool seenVisible = false;
    // After the window's own handler, which comes first.
    QObject::connect(share.WebBrowser1, &QWebEngineView::loadProgress, &share,
                     [&] { seenVisible = seenVisible || share.ProgressBar1->isVisible(); });
    QSignalSpy done(share.WebBrowser1, &QWebEngineView::loadFinished);
    share.show();
    ASSERT_TRUE(done.wait(20000));
    EXPECT_TRUE(seenVisible);
    EXPECT_FALSE(share.ProgressBar1->isVisible());
    EXPECT_EQ(share.ProgressBar1->maximum(), 100);
}

namespace {
// The shell opener is a static hook, cleared after each test.
class AboutBoxTest : public ::testing::Test {
  protected:
    void TearDown() override { TfrmAbout::setShellOpener({}); }
};
} // namespace

TEST_F(AboutBoxTest, ShowsTheVersionAndTheDesignedLayout) {
    TfrmAbout about;
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    EXPECT_EQ(about.windowTitle(), "关于");
    EXPECT_EQ(about.Version->text(), "版本:" + GetVersionText());
    // Four dot-separated numbers, for example 版本:1.2.3.4.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^版本:\\d+\\.\\d+\\.\\d+\\.\\d+$"))
                    .match(about.Version->text())
                    .hasMatch());
    EXPECT_EQ(about.ProductName->text(), "卡维莫育儿网");
    EXPECT_EQ(about.Comments->text(), "联系方式：");
    EXPECT_EQ(about.lblContract->text(), TfrmAbout::ContactAddress);
    EXPECT_EQ(about.Panel1->geometry(), QRect(8, 8, 281, 137));
    EXPECT_EQ(about.ProgramIcon->geometry(), QRect(16, 16, 65, 57));
    EXPECT_EQ(about.lblContract->pos(), QPoint(104, 104));
    EXPECT_EQ(about.OKButton->geometry(), QRect(111, 164, 75, 25));
    EXPECT_TRUE(about.OKButton->isDefault());

    // OK hides the box and sets its result to Accepted.
    click(about.OKButton);
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(about.result(), QDialog::Accepted);
}

// The colour is read from the label's WindowText: navy (0, 0, 128) at rest, pure blue with an
// underline under the mouse, and the Leave event restores both. A click hands a mailto address to
// the opener, and the box stays open.
TEST_F(AboutBoxTest, ContactLabelLightsUpAndOpensTheMailProgram) {
    QStringList opened;
    TfrmAbout::setShellOpener([&](const QString& target) {
        opened << target;
        return true;
    });
    TfrmAbout about;
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    QLabel* contact = about.lblContract;
    auto colour = [&] { return contact->palette().color(QPalette::WindowText); };
    EXPECT_EQ(colour(), QColor(0, 0, 128));
    EXPECT_FALSE(contact->font().underline());

    QTest::mouseMove(contact, QPoint(3, 3));
    EXPECT_EQ(colour(), QColor(0, 0, 255));
    EXPECT_TRUE(contact->font().underline());

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(contact, &leave);
    EXPECT_EQ(colour(), QColor(0, 0, 128));
    EXPECT_FALSE(contact->font().underline());

    click(contact);
    EXPECT_EQ(opened, QStringList{"mailto:" + TfrmAbout::ContactAddress});
    EXPECT_TRUE(about.isVisible());
}
