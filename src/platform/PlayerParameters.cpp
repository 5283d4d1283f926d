/*
 * Splits player start parameters into a map with lowercase names and values left as they are. An
 * "&" separates two pairs only when a listed parameter name and "=" follow it, so an unescaped
 * source holding "&" stays whole.
 */
#include "platform/PlayerParameters.h"

#include <QStringList>

namespace kavimo {

namespace {

const QStringList& knownNames() {
    static const QStringList names = {
        QStringLiteral("file"),          QStringLiteral("overstretch"),
        QStringLiteral("showdigits"),    QStringLiteral("autostart"),
        QStringLiteral("showplayerbar"), QStringLiteral("callback"),
        QStringLiteral("enablejs"),      QStringLiteral("streamscript"),
        QStringLiteral("image"),         QStringLiteral("volume"),
    };
    return names;
}

// True when a known "name=" starts at position at.
bool knownNameAt(const QString& text, qsizetype at) {
    for (const QString& name : knownNames()) {
        if (QStringView(text).sliced(at).startsWith(name, Qt::CaseInsensitive) &&
            at + name.size() < text.size() && text.at(at + name.size()) == QLatin1Char('='))
            return true;
    }
    return false;
}

} // namespace

QMap<QString, QString> parsePlayerParameters(const QString& text) {
    QMap<QString, QString> parameters;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        for (;;) {
            end = text.indexOf(QLatin1Char('&'), end);
            // Example: in "file=a&b.flv&volume=50" the first "&" is skipped because "b.flv" is no
            // listed name, and the "&" before "volume=" ends the pair.
            if (end < 0 || knownNameAt(text, end + 1))
                break;
            ++end;
        }
        if (end < 0)
            end = text.size();
        const QString pair = text.mid(start, end - start);
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        // A pair with no "=" or with an empty name is dropped, and a repeated name keeps its last
        // value.
        if (equals > 0)
            parameters.insert(pair.left(equals).toLower(), pair.mid(equals + 1));
        start = end + 1;
    }
    return parameters;
}

} // namespace kavimo
