#pragma once

#include <QFrame>

class QLabel;
class QToolButton;

namespace kavimo {

class WebPane;

// The status strip pnlStatus under the pages: the version label, the
// recommend line, the "QQ在线" and "设置" buttons at the right, and the
// advertisement pane over the recommend line, hidden until its page is there.
class StatusBar : public QFrame {
    Q_OBJECT
  public:
    static constexpr int Height = 27;

    // siteAddress: the site's home address the recommend line names.
    explicit StatusBar(const QString& siteAddress, QWidget* parent = nullptr);

    void setVersionText(const QString& text);

    QLabel* imgBottomLeft;
    QLabel* imgBottom;
    QLabel* imgBottomRight;
    QLabel* lblSysVersion;
    QLabel* lblWeb;
    QToolButton* sbtnQQOnline;
    QToolButton* sbtnSystemSetting;
    QFrame* pnlStatusBarAds;
    WebPane* wbBottom;

  signals:
    void webClicked();
    void qqOnlineClicked();
    void systemSettingClicked();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace kavimo
