#include "ui/TfrmShare.h"

#include "app/Configuration.h"
#include "platform/net/Navigation.h"
#include "platform/gui/DesignedName.h"
#include "ui/WebPane.h"

#include <QProgressBar>
#include <QVBoxLayout>
#include <QWebEngineNavigationRequest>
#include <QWebEnginePage>

namespace kavimo {
namespace {

// The designed outer size is 377 x 280; the title bar and borders are the
// window system's.
constexpr int kClientWidth = 369, kClientHeight = 247;
constexpr int kProgressHeight = 17;

} // namespace

TfrmShare::TfrmShare(const Configuration& config, QWidget* parent)
    : QDialog(parent), m_config(config) {
    named(this, "frmShare", QStringLiteral("资源共享"));
    setWindowTitle(QStringLiteral("资源共享"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    resize(kClientWidth, kClientHeight);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    WebBrowser1 = named(new WebPane(this), "WebBrowser1", QStringLiteral("资源共享"));
    column->addWidget(WebBrowser1, 1);
    ProgressBar1 = named(new QProgressBar(this), "ProgressBar1", QStringLiteral("进度"));
    ProgressBar1->setFixedHeight(kProgressHeight);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->hide();
    column->addWidget(ProgressBar1);

    connect(WebBrowser1->page(), &QWebEnginePage::navigationRequested, this,
            &TfrmShare::WebBrowser1BeforeNavigate2);
    connect(WebBrowser1, &QWebEngineView::loadStarted, this, [this] { m_complete = false; });
    connect(WebBrowser1, &QWebEngineView::loadProgress, this,
            &TfrmShare::WebBrowser1ProgressChange);
    connect(WebBrowser1, &QWebEngineView::loadFinished, this, [this] {
        m_complete = true;
        ProgressBar1->hide();
    });
}

void TfrmShare::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmShare::FormShow() {
    NavigateOrFallback(*WebBrowser1, m_config.UploadPageUrl, m_config.OfflinePage);
}

// The page's own steps (a redirect, a link, a form) end the share when they
// lead to a "success" address; the window's own opening of the upload or
// offline page never does, whatever folder or address those lie at. The
// navigation itself goes on.
void TfrmShare::WebBrowser1BeforeNavigate2(QWebEngineNavigationRequest& request) {
    if (request.navigationType() == QWebEngineNavigationRequest::TypedNavigation)
        return;
    if (request.url().toString().contains(QLatin1String("success")))
        close();
}

void TfrmShare::WebBrowser1ProgressChange(int progress) {
    ProgressBar1->show();
    ProgressBar1->setMaximum(100);
    ProgressBar1->setValue(progress);
    if (m_complete)
        ProgressBar1->hide();
}

} // namespace kavimo
