#pragma once

#include <QDialog>

class QProgressBar;
class QWebEngineNavigationRequest;

namespace kavimo {

struct Configuration;
class WebPane;

// The share window "资源共享": the site's upload page (the offline page when
// the site cannot be reached) with a progress bar under it. The page says it
// is done by going to an address with "success" in it, and the window closes.
// Made for one modal showing.
class TfrmShare : public QDialog {
    Q_OBJECT
  public:
    explicit TfrmShare(const Configuration& config, QWidget* parent = nullptr);

    WebPane* WebBrowser1;
    QProgressBar* ProgressBar1;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void FormShow();
    void WebBrowser1BeforeNavigate2(QWebEngineNavigationRequest& request);
    void WebBrowser1ProgressChange(int progress);

    const Configuration& m_config;
    bool m_shown = false;
    bool m_complete = false;
};

} // namespace kavimo
