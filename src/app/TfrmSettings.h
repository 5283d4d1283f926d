#pragma once

#include "app/SettingsStore.h"

#include <QDialog>
#include <functional>

class QFrame;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTreeWidget;

namespace kavimo {

struct Configuration;

// The modal dialog "系统设置": what the main window's close button does and
// where downloads are saved. Made for one showing; every opening starts from
// the configuration as it is then. The rules live in SettingsStore.
class TfrmSettings : public QDialog {
    Q_OBJECT
  public:
    static constexpr int ClientWidth = 449;
    static constexpr int ClientHeight = 286;

    explicit TfrmSettings(Configuration& config, QWidget* parent = nullptr);

    // How "浏览" asks for a folder: the system's folder chooser, or a stand-in
    // in tests (an empty function brings the chooser back). Returns the
    // chosen folder, empty when the user cancelled.
    using FolderChooser =
        std::function<QString(QWidget* parent, const QString& title, const QString& start)>;
    static void setFolderChooser(FolderChooser chooser);

    QTreeWidget* tvNavigation;
    QStackedWidget* pcSettings;
    QGroupBox* gbClose;
    QRadioButton* rbMinimize;
    QRadioButton* rbExit;
    QGroupBox* gbNewItem;
    QRadioButton* rbPlayNew;
    QRadioButton* rbAddToList;
    QGroupBox* gbDownload;
    QLineEdit* edtDownloadFolder;
    QPushButton* btnBrowse;
    QFrame* pnlBottom;
    QPushButton* btnOK;
    QPushButton* btnCancel;

  private:
    void FormCreate();
    void tvNavigationChange();
    void loadPage();
    void btnBrowseClick();
    void btnOKClick();

    SettingsStore m_store;
};

} // namespace kavimo
