/*
 * Loads the compiled-in pictures by name. artImage reads the PNG resource after a one-time
 * registration. artPixmap keeps each decoded picture in QPixmapCache under a key with a fixed
 * prefix. artIcon builds on artPixmap and adds a hover pixmap when a matching resource exists.
 */
#include "ui/art/Art.h"

#include <QFile>
#include <QPixmapCache>
#include <QSet>
#include <mutex>

// Outside any namespace, as Q_INIT_RESOURCE requires.
static void registerArtResources() {
    Q_INIT_RESOURCE(kavimo_art);
}

namespace kavimo {
namespace {

QString path(const QString& name) {
    return QStringLiteral(":/art/") + name + QStringLiteral(".png");
}

} // namespace

void initArt() {
    // std::call_once makes concurrent first calls run the registration once, and every caller
    // waits until it has finished.
    static std::once_flag once;
    std::call_once(once, registerArtResources);
}

QImage artImage(const QString& name) {
    initArt();
    QImage img(path(name));
    if (img.isNull()) {
        // One warning per name: a missing picture must not flood the log.
        static std::mutex lock;
        static QSet<QString> warned;
        const std::lock_guard guard(lock);
        if (!warned.contains(name)) {
            warned.insert(name);
            qWarning("kavimo: no picture named %s", qPrintable(name));
        }
    }
    return img;
}

QPixmap artPixmap(const QString& name) {
    const QString key = QStringLiteral("kavimo-art:") + name;
    QPixmap px;
    // A cache hit skips decoding. A failed load is never inserted, so an unknown name is loaded
    // again on each call, but its warning was already given.
    if (QPixmapCache::find(key, &px))
        return px;
    px = QPixmap::fromImage(artImage(name));
    if (!px.isNull())
        QPixmapCache::insert(key, px);
    return px;
}

QIcon artIcon(const QString& name) {
    QIcon icon(artPixmap(name));
    const QString hover = name + QStringLiteral("_hover");
    // Checking for the resource rather than loading it means a missing hover picture adds nothing
    // and logs no warning.
    if (QFile::exists(path(hover)))
        icon.addPixmap(artPixmap(hover), QIcon::Active);
    return icon;
}

} // namespace kavimo
