/*
 * Copies each programme's media file into the layout the content server serves and reports what
 * went wrong instead of stopping. publish visits nodes in absolute index order and skips folders.
 * For each programme it parses the id, derives the target from serverPath, and skips targets
 * already copied. It then removes stale torrent metadata, copies with copyReplacing and finally
 * calls the optional afterCopy hook. copyReplacing answers an error text, or empty text on
 * success.
 */
#include "delivery/ContentPublisher.h"

#include "catalog/CatalogModel.h"
#include "delivery/ContentAddress.h"
#include "delivery/ConversionError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

namespace kavimo {

namespace {

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Copies in chunks into a file that replaces target only when complete.
QString copyReplacing(const QString& source, const QString& target) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1: %2").arg(source, in.errorString());
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return QStringLiteral("cannot create the folder of %1").arg(target);
    // Until commit, QSaveFile writes to a temporary file, and each early return discards it, so
    // the target keeps its old content.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write %1: %2").arg(target, out.errorString());
    // Reads go through one 1 MiB buffer. It is left uninitialised because read overwrites the
    // bytes that are then written.
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 got = in.read(chunk.data(), chunk.size());
        if (got < 0)
            return QStringLiteral("cannot read %1: %2").arg(source, in.errorString());
        if (got == 0)
            break;
        if (out.write(chunk.constData(), got) != got)
            return QStringLiteral("cannot write %1: %2").arg(target, out.errorString());
    }
    if (!out.commit())
        return QStringLiteral("cannot write %1: %2").arg(target, out.errorString());
    return {};
}

} // namespace

QString ContentPublisher::serverPath(std::int32_t id, const QString& type) {
    // An empty base leaves only the path part of the content address: folder, "/", enciphered id
    // and extension.
    return contentAddress(QString(), id, type);
}

ContentPublisher::Report ContentPublisher::publish(const catalog::CatalogModel& model,
                                                   const QString& mediaDir, const QString& outDir,
                                                   const AfterCopy& afterCopy) {
    Report report;
    QSet<QString> done;
    for (int node = 0; node < model.count(); ++node) {
        if (model.isFolder(node))
            continue;
        ++report.programmes;
        const QString idText = fromUtf8(model.idUtf8(node));
        const QString type = fromUtf8(model.typeUtf8(node));
        const QString what = QStringLiteral("programme %1 (%2)").arg(idText, model.caption(node));
        std::int32_t id = 0;
        try {
            id = parseItemId(idText);
        } catch (const ConversionError&) {
            report.problems << what + QStringLiteral(": the id is not a 32-bit decimal number");
            continue;
        }
        const QString target = QDir(outDir).filePath(serverPath(id, type));
        // Ids such as "7" and "007" map to one target. The later node is skipped without counting
        // it or adding a problem line.
        if (done.contains(target))
            continue;
        // The source name uses the id as written in the catalog, not its canonical form, so "007"
        // looks for 007 plus the extension.
        const QString source = QDir(mediaDir).filePath(idText + ExtensionForType(type));
        if (!QFileInfo(source).isFile()) {
            report.problems << what + QStringLiteral(": no file ") + source;
            continue;
        }
        const QString metadata = target + metadataSuffix;
        // Metadata is removed before the copy starts, so it is gone even if the copy then fails.
        if (QFileInfo::exists(metadata) && !QFile::remove(metadata)) {
            report.problems << what + QStringLiteral(": cannot remove the old metadata ") +
                                   metadata;
            continue;
        }
        const QString error = copyReplacing(source, target);
        if (!error.isEmpty()) {
            report.problems << what + QStringLiteral(": ") + error;
            continue;
        }
        // The target is recorded only after a successful copy, so a later node with the same
        // target tries again after a failure.
        done.insert(target);
        ++report.published;
        if (afterCopy) {
            const QString afterError = afterCopy(target, serverPath(id, type));
            // A hook error adds a problem line, but the file still counts as published.
            if (!afterError.isEmpty())
                report.problems << what + QStringLiteral(": ") + afterError;
        }
    }
    return report;
}

} // namespace kavimo
