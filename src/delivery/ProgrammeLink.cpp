/*
 * Turns a programme link address into a content item. linkFieldsStart finds the text after the
 * first marker in any letter case. splitLinkFields cuts that text into fields, reading quoted ones
 * through takeQuoted. parseProgrammeLink deciphers the first field as the id and copies the next
 * three. linkAddressText works on its own: it undoes a browser's percent-encoding but leaves each
 * "%20" in place. The functions keep no state between calls.
 */
#include "delivery/ProgrammeLink.h"

#include "delivery/ContentAddress.h"
#include "delivery/TextCipher.h"

#include <QUrl>

namespace kavimo {

namespace {

constexpr QChar kDelimiter = u'_';
constexpr QChar kQuote = u'"';

// Every code unit up to U+0020 counts as blank, so tabs, line ends and other control characters
// separate fields just as spaces do.
bool isBlank(QChar c) {
    return c.unicode() <= 0x20;
}

// The quoted field starting at text[pos] (a quote); pos ends past the
// closing quote, or at the end when there is none.
QString takeQuoted(QStringView text, qsizetype& pos) {
    QString field;
    // Skips the opening quote that the caller stands on.
    ++pos;
    while (pos < text.size()) {
        const QChar c = text[pos++];
        if (c != kQuote) {
            field += c;
        } else if (pos < text.size() && text[pos] == kQuote) {
            field += kQuote;
            ++pos;
        } else {
            break;
        }
    }
    return field;
}

// Position just past the first marker, or -1. Only ASCII letters change case
// here, so the position is the same in the address and its upper-case form.
qsizetype linkFieldsStart(const QString& address) {
    static constexpr char16_t kMarker[] = u"TJID_";
    constexpr qsizetype kLength = 5;
    for (qsizetype at = 0; at + kLength <= address.size(); ++at) {
        qsizetype i = 0;
        while (i < kLength) {
            char16_t c = address[at + i].unicode();
            if (c >= u'a' && c <= u'z')
                c = char16_t(c - u'a' + u'A');
            if (c != kMarker[i])
                break;
            ++i;
        }
        if (i == kLength)
            return at + kLength;
    }
    return -1;
}

} // namespace

QStringList splitLinkFields(QStringView text) {
    QStringList fields;
    const qsizetype size = text.size();
    qsizetype pos = 0;
    while (pos < size && isBlank(text[pos]))
        ++pos;
    while (pos < size) {
        if (text[pos] == kQuote) {
            fields << takeQuoted(text, pos);
        } else {
            const qsizetype start = pos;
            while (pos < size && !isBlank(text[pos]) && text[pos] != kDelimiter)
                ++pos;
            fields << text.mid(start, pos - start).toString();
        }
        while (pos < size && isBlank(text[pos]))
            ++pos;
        // Each pass takes at most one "_". For "a__b" the second "_" starts the next pass as an
        // unquoted field of length zero, so the fields are a, an empty field and b.
        if (pos < size && text[pos] == kDelimiter) {
            // A "_" that ends the text adds the empty last field here, because the loop will not
            // run again; "a_" gives a and an empty field.
            if (pos + 1 == size)
                fields << QString();
            ++pos;
            while (pos < size && isBlank(text[pos]))
                ++pos;
        }
    }
    return fields;
}

QString linkAddressText(QByteArrayView encoded) {
    QString text;
    qsizetype from = 0;
    for (;;) {
        // Each "%20" splits the input. For "A%20B%C3%A9" the parts "A" and "B%C3%A9" are decoded
        // separately, and the "%20" between them is put back unchanged.
        const qsizetype at = encoded.indexOf(QByteArrayView("%20"), from);
        const QByteArrayView part = at < 0 ? encoded.sliced(from) : encoded.sliced(from, at - from);
        text += QUrl::fromPercentEncoding(part.toByteArray());
        if (at < 0)
            return text;
        text += QLatin1String("%20");
        // Resumes just past the three characters of "%20".
        from = at + 3;
    }
}

std::optional<QString> programmeLinkFields(const QString& address) {
    const qsizetype start = linkFieldsStart(address);
    if (start < 0)
        return std::nullopt;
    return address.mid(start);
}

ContentItemPtr parseProgrammeLink(const QString& address) {
    const auto rest = programmeLinkFields(address);
    if (!rest)
        return nullptr;
    const QStringList fields = splitLinkFields(*rest);
    // More than four fields are accepted; the extra ones are ignored.
    if (fields.size() < 4)
        return nullptr;
    auto item = std::make_shared<ContentItem>();
    item->id = DecipherText(fields[0], contentKey);
    // DecipherText gives empty text for any fault, so an id that does not decipher rejects the
    // whole link.
    if (item->id.isEmpty())
        return nullptr;
    item->name = fields[1];
    item->type = fields[2];
    item->parentId = fields[3];
    return item;
}

} // namespace kavimo
