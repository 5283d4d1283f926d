/*
 * Opens a target with the desktop's default handler and lets the user pick a folder through the
 * standard dialog.
 */
#include "platform/gui/Shell.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

namespace kavimo {

bool shellOpen(const QString& target) {
    if (target.isEmpty())
        return false;
    // A path that exists becomes a file URL; any other text is read as a user-typed address.
    const QUrl url = QFileInfo::exists(target) ? QUrl::fromLocalFile(target)
                                                : QUrl::fromUserInput(target);
    return url.isValid() && QDesktopServices::openUrl(url);
}

QString chooseFolder(QWidget* parent, const QString& caption, const QString& start) {
    return QFileDialog::getExistingDirectory(parent, caption, start);
}

} // namespace kavimo
