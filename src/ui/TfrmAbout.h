#pragma once

#include <QDialog>
#include <functional>

class QFrame;
class QLabel;
class QPushButton;

namespace kavimo {

// The About box "关于": the product, the program's version and a contact
// address that opens the desktop's mail program. Made for one modal showing.
class TfrmAbout : public QDialog {
    Q_OBJECT
  public:
    static const QString ContactAddress;

    explicit TfrmAbout(QWidget* parent = nullptr);

    // How the contact label hands "mailto:" to the desktop: its default
    // handler, or a stand-in in tests (an empty function brings the handler
    // back). Returns false when nothing could handle it.
    using ShellOpener = std::function<bool(const QString& target)>;
    static void setShellOpener(ShellOpener opener);

    QFrame* Panel1;
    QLabel* ProgramIcon;
    QLabel* ProductName;
    QLabel* Version;
    QLabel* Copyright;
    QLabel* Comments;
    QLabel* lblContract;
    QPushButton* OKButton;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void FormCreate();
    void lblContractClick();
    void lblContractMouseMove();
    void lblContractMouseLeave();
};

} // namespace kavimo
