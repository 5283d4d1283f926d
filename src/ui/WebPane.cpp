#include "ui/WebPane.h"

#include "platform/gui/Shell.h"

#include <QFileInfo>
#include <QUrl>
#include <QWebEngineHttpRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

namespace kavimo {

// Navigation requests of the pane's documents pass through the pane first.
class WebPane::Page : public QWebEnginePage {
  public:
    Page(QWebEngineProfile* profile, WebPane& pane)
        : QWebEnginePage(profile, &pane), m_pane(pane) {}

  protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
        return m_pane.askBeforeNavigate(url);
    }

  private:
    WebPane& m_pane;
};

WebPane::WebPane(QWidget* parent) : QWebEngineView(parent) {
    QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
    // The site's pages change behind the same addresses; nothing is kept.
    profile->setHttpCacheType(QWebEngineProfile::NoCache);
    auto* page = new Page(profile, *this);
    setPage(page);

    // A link for a new window is asked about like any other; one that is
    // not cancelled opens in the desktop's browser, as a new window would.
    connect(page, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest& request) {
                const QUrl url = request.requestedUrl();
                if (askBeforeNavigate(url))
                    shellOpen(url.toString());
            });
    connect(this, &QWebEngineView::loadStarted, this, [this] {
        m_readyState = Loading;
        m_progress = 0;
    });
    connect(this, &QWebEngineView::loadProgress, this, [this](int percent) {
        m_progress = percent;
        if (m_readyState == Loading && percent > 0)
            m_readyState = Interactive;
        emit progressChanged(percent);
    });
    // Only the top-level document reports here: frames load inside it.
    connect(this, &QWebEngineView::loadFinished, this, [this](bool ok) {
        m_readyState = Complete;
        m_loadSucceeded = ok;
        emit documentComplete(url());
    });
}

WebPane::~WebPane() = default;

bool WebPane::askBeforeNavigate(const QUrl& url) {
    bool cancel = false;
    emit beforeNavigate(url, &cancel);
    return !cancel;
}

void WebPane::navigate(const QString& address) {
    const bool localFile =
        !address.contains(QLatin1String("://")) && QFileInfo(address).isAbsolute();
    if (localFile) {
        load(QUrl::fromLocalFile(address));
        return;
    }
    // Straight from the server, past any cache on the way.
    QWebEngineHttpRequest request(QUrl::fromUserInput(address));
    request.setHeader("Cache-Control", "no-cache");
    request.setHeader("Pragma", "no-cache");
    load(request);
}

void WB_Set3DBorderStyle(WebPane& pane, bool defaultBorder) {
    const QString script =
        QStringLiteral("try{var b=document.body;if(b){b.setAttribute('scroll','auto');"
                       "b.style.borderStyle='%1';}}catch(e){}")
            .arg(defaultBorder ? QString() : QStringLiteral("none"));
    pane.page()->runJavaScript(script);
}

} // namespace kavimo
