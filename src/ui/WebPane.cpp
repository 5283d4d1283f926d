#include "ui/WebPane.h"

#include <QFileInfo>
#include <QUrl>

namespace kavimo {

WebPane::WebPane(QWidget* parent) : QWebEngineView(parent) {}

void WebPane::navigate(const QString& address) {
    const bool localFile = !address.contains(QLatin1String("://")) && QFileInfo(address).isAbsolute();
    load(localFile ? QUrl::fromLocalFile(address) : QUrl::fromUserInput(address));
}

} // namespace kavimo
