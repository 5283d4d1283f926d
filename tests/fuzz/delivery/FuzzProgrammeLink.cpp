// Programme links come from site pages: any address text, the fields after
// the marker split by the link rules, the id deciphered.
#include "delivery/ProgrammeLink.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    // Fields never hold more characters than the text they came from.
    qsizetype total = 0;
    for (const QString& field : kavimo::splitLinkFields(text))
        total += field.size();
    if (total > text.size())
        __builtin_trap();

    // A browser's percent-encoded address, decoded except for blanks.
    const QString decoded =
        kavimo::linkAddressText(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    for (const QString& address : {text, QStringLiteral("http://x/TJID_") + text, decoded}) {
        const kavimo::ContentItemPtr item = kavimo::parseProgrammeLink(address);
        if (item && (item->id.isEmpty() || item->streamId != 0 || !item->playAddress.isEmpty()))
            __builtin_trap();
    }
    return 0;
}
