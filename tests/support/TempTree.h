/*
 * Holds a QTemporaryDir whose folder is deleted together with the object; write() creates missing
 * parent folders and replaces any old content, and read() returns empty bytes for a file it cannot
 * open.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

namespace kavimo::test {

// A temporary folder that removes itself, with helpers to write files in it.
class TempTree {
public:
    // With no argument the result ends in a slash so names can be appended; for example, path()
    // gives DIR/, and path("a/b") gives DIR/a/b.
    QString path(const QString& relative = QString()) const {
        return relative.isEmpty() ? m_dir.path() + QLatin1Char('/') : m_dir.filePath(relative);
    }
    QString write(const QString& relative, const QByteArray& content) const {
        const QString file = path(relative);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        out.write(content);
        return file;
    }
    static QByteArray read(const QString& file) {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_dir;
};

} // namespace kavimo::test
