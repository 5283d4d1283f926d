// Play addresses come from the delivery engine's buffer: up to 1024 bytes,
// with or without a terminating zero.
#include "delivery/ContentAddress.h"
#include "delivery/ConversionError.h"
#include "delivery/DeliveryEngine.h"

#include <algorithm>
#include <cstring>

namespace {

class ReplayEngine : public kavimo::DeliveryEngine {
  public:
    ReplayEngine(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool setProgramInfo(const char*, std::int32_t, std::int32_t, std::int32_t, char* buffer,
                        std::size_t size) override {
        std::memcpy(buffer, m_data, std::min(size, m_size));
        return true;
    }
    bool getProgInfo(std::int32_t, std::int32_t*) override { return false; }

  private:
    const std::uint8_t* m_data;
    std::size_t m_size;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ReplayEngine engine(data, size);
    kavimo::ContentItem item;
    item.id = QStringLiteral("42");
    item.type = QStringLiteral("4");
    try {
        kavimo::ResolveContentAddress(item, QStringLiteral("http://content.example/"), engine);
        if (!item.playAddress.contains(QStringLiteral("P2P/")) || item.playAddress.size() > 1024)
            __builtin_trap();
    } catch (const kavimo::ConversionError&) {
        if (!item.playAddress.isEmpty() || item.streamId != 0)
            __builtin_trap();
    }

    try {
        kavimo::streamIdFromPlayAddress(
            QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const kavimo::ConversionError&) {
    }
    return 0;
}
