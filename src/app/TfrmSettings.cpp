/*
 * Builds the settings dialog by hand with fixed geometry: a one-entry navigation tree on the left,
 * a stacked page of option groups on the right, and OK and Cancel in a bottom panel. Selecting a
 * tree entry shows its page and reloads the values from SettingsStore. OK reads the controls back
 * into a page and lets the store apply it; the dialog then either closes or puts the focus on the
 * folder field. The folder chooser is a process-wide replaceable function, so tests can answer in
 * place of the system dialog.
 */
#include "app/TfrmSettings.h"

#include "app/Configuration.h"
#include "app/SharedRoutines.h"
#include "platform/gui/Shell.h"
#include "platform/gui/DesignedName.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kavimo {
namespace {

// Pixel measures: the tree's width, the bottom panel's height, each button's size and each tree
// row's height.
constexpr int kTreeWidth = 111;
constexpr int kBottomHeight = 46;
constexpr int kButtonWidth = 75, kButtonHeight = 25;
constexpr int kItemHeight = 25;

// One chooser shared by every dialog; while it is empty, chooseFolder is used.
TfrmSettings::FolderChooser& folderChooser() {
    static TfrmSettings::FolderChooser chooser;
    return chooser;
}

// Both helpers build the widget parented to parent and pass it through named with its designed
// name and caption, returning the widget.
QRadioButton* radio(QWidget* parent, const char* designed, const QString& caption) {
    return named(new QRadioButton(caption, parent), designed, caption);
}

QGroupBox* group(QWidget* parent, const char* designed, const QString& caption) {
    return named(new QGroupBox(caption, parent), designed, caption);
}

} // namespace

void TfrmSettings::setFolderChooser(FolderChooser chooser) {
    folderChooser() = std::move(chooser);
}

TfrmSettings::TfrmSettings(Configuration& config, QWidget* parent)
    : QDialog(parent), m_store(config) {
    named(this, "frmSettings", QStringLiteral("系统设置"));
    setWindowTitle(QStringLiteral("系统设置"));
    // Only a close box in the title bar.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // Fixed size, because all child geometry below is absolute against ClientWidth by
    // ClientHeight.
    setFixedSize(ClientWidth, ClientHeight);
    QFont font = this->font();
    // The inherited family comes last as a fallback when neither named family is installed.
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), font.family()});
    font.setPixelSize(12);
    setFont(font);

    // Tree and pages share the height above the bottom panel: 286 - 46 = 240.
    const int pageHeight = ClientHeight - kBottomHeight;
    tvNavigation = named(new QTreeWidget(this), "tvNavigation", QStringLiteral("设置项目"));
    tvNavigation->setGeometry(0, 0, kTreeWidth, pageHeight);
    tvNavigation->setHeaderHidden(true);
    // No root decoration, indentation or expansion, so the tree acts as a flat list.
    tvNavigation->setRootIsDecorated(false);
    tvNavigation->setIndentation(0);
    tvNavigation->setItemsExpandable(false);
    tvNavigation->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvNavigation->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvNavigation->setSelectionMode(QAbstractItemView::SingleSelection);
    tvNavigation->setAllColumnsShowFocus(true);
    QFont treeFont = font;
    treeFont.setFamilies({QStringLiteral("新宋体"), QStringLiteral("NSimSun"), font.family()});
    treeFont.setPixelSize(14);
    tvNavigation->setFont(treeFont);
    // Teal entries; the selected one on a light blue whether or not the tree
    // has the focus.
    tvNavigation->setStyleSheet(
        QStringLiteral("QTreeWidget{color:#008080;}"
                       "QTreeWidget::item{height:%1px;color:#008080;padding-left:6px;}"
                       "QTreeWidget::item:selected{background:rgb(216,231,245);color:#008080;}")
            .arg(kItemHeight));
    // An entry's top-level index is the page index that tvNavigationChange switches to, so entries
    // and pages must be added in the same order.
    tvNavigation->addTopLevelItem(new QTreeWidgetItem({QStringLiteral("常规设置")}));

    pcSettings = named(new QStackedWidget(this), "pcSettings", QStringLiteral("设置页"));
    pcSettings->setGeometry(kTreeWidth, 0, ClientWidth - kTreeWidth, pageHeight);
    auto* general = named(new QWidget(pcSettings), "tsGeneral", QStringLiteral("常规设置"));
    pcSettings->addWidget(general);
    auto* column = new QVBoxLayout(general);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(10);

    gbClose = group(general, "gbClose", QStringLiteral("关闭主窗口时"));
    rbMinimize = radio(gbClose, "rbMinimize", QStringLiteral("最小化到托盘"));
    rbExit = radio(gbClose, "rbExit", QStringLiteral("退出程序"));
    // Only a starting state; loadPage overwrites it from the store when FormCreate runs.
    rbExit->setChecked(true);
    auto* closeRow = new QHBoxLayout(gbClose);
    closeRow->addWidget(rbMinimize);
    closeRow->addWidget(rbExit);
    closeRow->addStretch(1);
    column->addWidget(gbClose);

    // Kept for its stored choice; nothing in the client depends on it, so
    // the user never sees it.
    gbNewItem = group(general, "gbNewItem", QStringLiteral("向播放列表增加节目"));
    rbPlayNew = radio(gbNewItem, "rbPlayNew", QStringLiteral("直接播放新增节目"));
    rbAddToList =
        radio(gbNewItem, "rbAddToList", QStringLiteral("添加到列表，继续播放正在播放的节目"));
    auto* newItemColumn = new QVBoxLayout(gbNewItem);
    newItemColumn->addWidget(rbPlayNew);
    newItemColumn->addWidget(rbAddToList);
    gbNewItem->hide();
    column->addWidget(gbNewItem);

    gbDownload = group(general, "gbDownload", QStringLiteral("文件下载保存位置"));
    edtDownloadFolder =
        named(new QLineEdit(gbDownload), "edtDownloadFolder", QStringLiteral("文件下载保存位置"));
    btnBrowse = named(new QPushButton(QStringLiteral("浏览"), gbDownload), "btnBrowse",
                      QStringLiteral("浏览"));
    // With autoDefault off, focusing "浏览" does not make it the button Enter presses; OK stays the
    // default.
    btnBrowse->setAutoDefault(false);
    auto* folderRow = new QHBoxLayout(gbDownload);
    folderRow->addWidget(edtDownloadFolder, 1);
    folderRow->addWidget(btnBrowse);
    column->addWidget(gbDownload);
    column->addStretch(1);

    pnlBottom = named(new QFrame(this), "pnlBottom", QStringLiteral("按钮"));
    pnlBottom->setGeometry(0, pageHeight, ClientWidth, kBottomHeight);
    pnlBottom->setFrameShape(QFrame::NoFrame);
    btnOK =
        named(new QPushButton(QStringLiteral("确定"), pnlBottom), "btnOK", QStringLiteral("确定"));
    btnCancel = named(new QPushButton(QStringLiteral("取消"), pnlBottom), "btnCancel",
                      QStringLiteral("取消"));
    btnOK->setDefault(true);
    btnCancel->setAutoDefault(false);
    btnOK->resize(kButtonWidth, kButtonHeight);
    btnCancel->resize(kButtonWidth, kButtonHeight);

    connect(tvNavigation, &QTreeWidget::itemSelectionChanged, this,
            &TfrmSettings::tvNavigationChange);
    connect(btnBrowse, &QPushButton::clicked, this, &TfrmSettings::btnBrowseClick);
    connect(btnOK, &QPushButton::clicked, this, &TfrmSettings::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // FormCreate runs last: it places the buttons by the panel's width and loads values into
    // controls that must all exist by then.
    FormCreate();
}

// The buttons keep their designed distance from the bottom panel's right
// edge; the first entry opens with its page and the current values.
void TfrmSettings::FormCreate() {
    const int w = pnlBottom->width();
    const int top = (kBottomHeight - kButtonHeight) / 2;
    // With the panel 449 wide and 75-pixel buttons, OK lands at 449 - 150 - 45 = 254 and Cancel at
    // 449 - 75 - 30 = 344, both at top (46 - 25) / 2 = 10.
    btnOK->move(w - 2 * btnOK->width() - 45, top);
    btnCancel->move(w - btnOK->width() - 30, top);
    tvNavigation->setCurrentItem(tvNavigation->topLevelItem(0));
    // The direct call loads the page whether or not setCurrentItem raised itemSelectionChanged.
    tvNavigationChange();
}

void TfrmSettings::tvNavigationChange() {
    const QList<QTreeWidgetItem*> selected = tvNavigation->selectedItems();
    // An empty selection leaves the current page and values untouched.
    if (selected.isEmpty())
        return;
    pcSettings->setCurrentIndex(tvNavigation->indexOfTopLevelItem(selected.first()));
    // Each switch rereads the store, which discards edits the page has not yet saved.
    loadPage();
}

void TfrmSettings::loadPage() {
    const SettingsPage page = m_store.load();
    (page.exitOnClose ? rbExit : rbMinimize)->setChecked(true);
    (page.playNewItemsDirectly ? rbPlayNew : rbAddToList)->setChecked(true);
    edtDownloadFolder->setText(page.downloadFolder);
}

void TfrmSettings::btnBrowseClick() {
    const QString title = QStringLiteral("选择你要保存文件的目录");
    const QString start = edtDownloadFolder->text().trimmed();
    QString folder =
        folderChooser() ? folderChooser()(this, title, start) : chooseFolder(this, title, start);
    if (folder.isEmpty())
        return;
    // A trailing '/' is added, so "C:/Downloads" becomes "C:/Downloads/".
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    edtDownloadFolder->setText(folder);
}

void TfrmSettings::btnOKClick() {
    // Starting from the stored page keeps the fields this dialog does not read back, such as
    // playNewItemsDirectly, as they were.
    SettingsPage page = m_store.load();
    page.exitOnClose = rbExit->isChecked();
    page.downloadFolder = edtDownloadFolder->text();
    const SettingsOutcome outcome = m_store.apply(page);
    // The store's folderText replaces the field, so the user sees the folder as the store took it.
    edtDownloadFolder->setText(outcome.folderText);
    ShowInfoMessage(outcome.message);
    if (outcome.close) {
        accept();
        return;
    }
    // When outcome.close is false, the dialog stays open and the folder text is selected for
    // correction.
    edtDownloadFolder->setFocus(Qt::OtherFocusReason);
    edtDownloadFolder->selectAll();
}

} // namespace kavimo
