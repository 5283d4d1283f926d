/*
 * Reads and writes single keys of a Windows-style profile file, working on raw lines. readLines
 * loads the file split on line feeds and keeps any carriage returns. readIniString and
 * writeIniString both scan those lines with sectionName and keyValue, comparing section and key
 * names case-insensitively. writeIniString first refuses parts that would not read back as one
 * key. It then replaces the matching key, inserts after the section's last key line, or appends a
 * new section, and saves through QSaveFile. ReadIniValue and WriteIniValue make the same calls,
 * reading with "0" as the default.
 */
#include "platform/IniProfile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace kavimo {
namespace {

// A file larger than this is not a profile file; reading it would only cost
// memory.
constexpr qint64 kMaxIniSize = 16 * 1024 * 1024;

bool readLines(const QString& path, QList<QByteArray>& lines) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // An oversized file counts as unreadable, so readIniString returns the default and
    // writeIniString refuses.
    if (file.size() > kMaxIniSize)
        return false;
    const QByteArray data = file.readAll();
    lines.clear();
    if (data.isEmpty())
        return true;
    // Without removing the last element, "a\nb\n" would give a, b and an empty line, and each
    // write would add one more blank line.
    lines = data.split('\n');
    if (data.endsWith('\n'))
        lines.removeLast();
    return true;
}

QByteArray trimmedLine(const QByteArray& line) { return line.trimmed(); }

// "[name]" gives name; anything else an empty optional.
bool sectionName(const QByteArray& line, QString& name) {
    const QByteArray t = trimmedLine(line);
    // A line such as "[name] ; note" still names a section; text after the first ']' is ignored.
    if (t.size() < 2 || t.front() != '[')
        return false;
    const qsizetype close = t.indexOf(']');
    if (close < 0)
        return false;
    name = QString::fromUtf8(t.mid(1, close - 1)).trimmed();
    return true;
}

bool keyValue(const QByteArray& line, QString& key, QString& value) {
    const qsizetype eq = line.indexOf('=');
    // Rejects lines without '=' and lines that start with it, such as "=x".
    if (eq <= 0)
        return false;
    key = QString::fromUtf8(line.left(eq)).trimmed();
    // A key beginning with ';' marks a comment line, even when the line holds '='.
    if (key.isEmpty() || key.startsWith(QLatin1Char(';')))
        return false;
    QByteArray v = line.mid(eq + 1).trimmed();
    // A quoted value reads without its quotes, as profile readers do.
    if (v.size() >= 2 && ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\'')))
        v = v.mid(1, v.size() - 2);
    value = QString::fromUtf8(v);
    return true;
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool breaksLine(const QString& text) {
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) ||
           text.contains(QChar(0));
}

// Why a write of these parts would not read back as exactly one key of one
// section, or an empty string when it would.
QString refusedParts(const QString& section, const QString& key, const QString& value) {
    if (breaksLine(section))
        return QStringLiteral("the section name holds a line break or NUL");
    if (breaksLine(key))
        return QStringLiteral("the key holds a line break or NUL");
    if (breaksLine(value))
        return QStringLiteral("the value holds a line break or NUL");
    if (section.contains(QLatin1Char(']')))
        return QStringLiteral("the section name holds ']'");
    // The key is written trimmed, so the checks run on the trimmed name. An '=' in it would move
    // the split point, and a leading '[' or ';' would read back as a section or a comment.
    const QString name = key.trimmed();
    if (name.isEmpty())
        return QStringLiteral("the key is empty");
    if (name.contains(QLatin1Char('=')))
        return QStringLiteral("the key holds '='");
    if (name.startsWith(QLatin1Char('[')) || name.startsWith(QLatin1Char(';')))
        return QStringLiteral("the key starts with '[' or ';'");
    return {};
}

} // namespace

QString readIniString(const QString& path, const QString& section, const QString& key,
                      const QString& def) {
    QList<QByteArray> lines;
    if (!readLines(path, lines))
        return def;
    bool inSection = false;
    for (const QByteArray& raw : lines) {
        // Splitting a CRLF file on '\n' leaves '\r' on each line; it is removed before parsing.
        const QByteArray line = raw.endsWith('\r') ? raw.chopped(1) : raw;
        QString name;
        if (sectionName(line, name)) {
            // A later header with the same name enters the section again, so reading returns the
            // first matching key across repeated sections.
            inSection = sameName(name, section);
            continue;
        }
        QString k, v;
        if (inSection && keyValue(line, k, v) && sameName(k, key.trimmed()))
            return v;
    }
    return def;
}

bool writeIniString(const QString& path, const QString& section, const QString& key,
                    const QString& value, QString* error) {
    const auto fail = [&](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (const QString refused = refusedParts(section, key, value); !refused.isEmpty())
        return fail(refused);
    if (!QFileInfo(path).isFile())
        return fail(QStringLiteral("%1 is not a file").arg(path));
    QList<QByteArray> lines;
    if (!readLines(path, lines))
        return fail(QStringLiteral("cannot read %1").arg(path));

    const QByteArray newLine = key.trimmed().toUtf8() + '=' + value.toUtf8();
    // Keep the file's own line ends.
    const bool crlf = !lines.isEmpty() && lines.front().endsWith('\r');

    // Find the section; within it, the key to replace or the line after which
    // a new key goes (the last key line of the section).
    qsizetype sectionLine = -1, keyLine = -1, insertAfter = -1;
    bool inSection = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        QString name;
        if (sectionName(line, name)) {
            // Writing, unlike reading, only looks at the first section with this name; the scan
            // stops at the next header.
            if (inSection)
                break;
            inSection = sameName(name, section);
            if (inSection) {
                sectionLine = i;
                // insertAfter starts at the header, so a section with no keys gets the new key
                // right below it. Key lines then move it down, and comments or blanks after the
                // last key stay after the new line.
                insertAfter = i;
            }
            continue;
        }
        if (!inSection)
            continue;
        QString k, v;
        if (keyValue(line, k, v)) {
            insertAfter = i;
            if (sameName(k, key.trimmed())) {
                keyLine = i;
                break;
            }
        }
    }

    // Only the first line decides the line ending. If it ends in CR, written lines get "\r", which
    // the '\n' join turns into CRLF.
    const QByteArray eol = crlf ? QByteArray("\r") : QByteArray();
    if (keyLine >= 0) {
        lines[keyLine] = newLine + eol;
    } else if (sectionLine >= 0) {
        lines.insert(insertAfter + 1, newLine + eol);
    } else {
        // With no such section, one is appended at the end; an empty file becomes
        // "[section]\nkey=value\n".
        lines.append('[' + section.toUtf8() + ']' + eol);
        lines.append(newLine + eol);
    }

    // The join drops the final line feed, so it is added back after the last line.
    QByteArray data = lines.join('\n');
    if (!lines.isEmpty())
        data += '\n';

    QSaveFile out(path);
    // With the direct-write fallback off, a save that cannot make its temporary file fails instead
    // of writing over the file in place, and the old file stays whole.
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit())
        return fail(QStringLiteral("cannot write %1: %2").arg(path, out.errorString()));
    return true;
}

QString ReadIniValue(const QString& path, const QString& section, const QString& key) {
    // A missing file, section or key reads as "0".
    return readIniString(path, section, key, QStringLiteral("0"));
}

bool WriteIniValue(const QString& path, const QString& section, const QString& key,
                   const QString& value, QString* error) {
    return writeIniString(path, section, key, value, error);
}

} // namespace kavimo
