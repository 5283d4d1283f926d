// Play addresses come from the delivery engine's buffer: up to 1024 bytes,
// with or without a terminating zero.
#include "FakeDeliveryEngine.h"
#include "delivery/ContentAddress.h"
#include "delivery/ConversionError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kavimo::test::FakeDeliveryEngine engine;
    // fromRawData wraps the fuzzer's bytes without copying them, so the reply is valid only during
    // this call.
    engine.reply = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    kavimo::ContentItem item;
    item.id = QStringLiteral("42");
    item.type = QStringLiteral("4");
    try {
        kavimo::ResolveContentAddress(item, QStringLiteral("http://content.example/"), engine);
        // A resolved address must carry the "P2P/" part and stay within the engine's 1024-byte
        // buffer.
        if (!item.playAddress.contains(QStringLiteral("P2P/")) || item.playAddress.size() > 1024)
            __builtin_trap();
    } catch (const kavimo::ConversionError&) {
        // A failed resolve must leave the item as it was, with no play address and a zero stream
        // id.
        if (!item.playAddress.isEmpty() || item.streamId != 0)
            __builtin_trap();
    }

    try {
        // The raw input is also read as a play address; ConversionError is the accepted outcome
        // for malformed text.
        kavimo::streamIdFromPlayAddress(
            QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const kavimo::ConversionError&) {
    }
    return 0;
}
