#include "delivery/EngineBinding.h"

#include "base/Decimal.h"
#include "kavimoreta.h"

#include <QMetaObject>
#include <QPointer>
#include <cstring>
#include <mutex>

namespace kavimo {

namespace {

// The binding that callback 4 reports to; guarded, because the engine calls
// back on its own threads.
std::mutex g_bindingMutex;
EngineBinding* g_binding = nullptr;

// Callbacks 1 to 3 have no effect in this client.
void KAVIMORETA_CALL ignoreFour(int32_t, int32_t, int32_t, int32_t) {}
void KAVIMORETA_CALL ignoreTwo(int32_t, int32_t) {}

void KAVIMORETA_CALL onProgress(int32_t stream, int32_t percent)
{
    EngineBinding::postProgress(stream, percent);
}

} // namespace

EngineBinding::EngineBinding(std::int32_t clientId, QObject* parent) : QObject(parent)
{
    // No report can come before a stream is registered, so the binding is
    // named to the callback only once its engine runs; a second binding
    // whose start fails leaves the first one's reports alone.
    m_started = Initkavimoreta(clientId, &ignoreFour, &ignoreFour, &ignoreTwo, &onProgress) == KAVIMORETA_OK;
    if (m_started) {
        std::lock_guard lock(g_bindingMutex);
        g_binding = this;
    }
}

EngineBinding::~EngineBinding()
{
    {
        std::lock_guard lock(g_bindingMutex);
        if (g_binding == this)
            g_binding = nullptr;
    }
    // Only the binding that started the engine stops it.
    if (m_started)
        UnInitkavimoreta();
}

void EngineBinding::postProgress(std::int32_t stream, std::int32_t percent)
{
    std::lock_guard lock(g_bindingMutex);
    if (!g_binding)
        return;
    // Queued to the binding's thread; dropped if the binding is gone by then.
    QPointer<EngineBinding> binding(g_binding);
    QMetaObject::invokeMethod(
        g_binding,
        [binding, stream, percent] {
            if (binding)
                emit binding->downloadProgress(stream, percent);
        },
        Qt::QueuedConnection);
}

bool EngineBinding::setProgramInfo(const char* contentAddress, std::int32_t id, std::int32_t a, std::int32_t b,
                                   char* buffer, std::size_t size)
{
    if (!buffer || size == 0)
        return false;
    // The engine writes into a buffer of its fixed size; a smaller one gets
    // the address only when it fits whole.
    char own[KAVIMORETA_PLAY_ADDRESS_SIZE] = {};
    char* target = size >= KAVIMORETA_PLAY_ADDRESS_SIZE ? buffer : own;
    if (SetProgramInfo(contentAddress, id, a, b, target) == 0)
        return false;
    if (target == own) {
        const std::size_t length = ::strnlen(own, sizeof own);
        if (length >= size)
            return false;
        std::memcpy(buffer, own, length + 1);
    }
    return true;
}

bool EngineBinding::getProgInfo(std::int32_t stream, std::int32_t* percent)
{
    std::int32_t downloaded = 0;
    std::int32_t total = 0;
    return GetProgInfo(stream, percent, &downloaded, &total) != 0;
}

bool completesCurrentDownload(std::int32_t stream, std::int32_t percent, const ContentItem* currentItem)
{
    return percent == 100 && currentItem && stream >= 0 && static_cast<std::uint32_t>(stream) == currentItem->streamId;
}

int FlvCurDownloadPercent(DeliveryEngine& engine, const QString& streamId)
{
    try {
        const auto stream = parseDecimal<std::int32_t>(streamId, DecimalSign::Allowed);
        if (!stream)
            return -1;
        std::int32_t percent = 0;
        return engine.getProgInfo(*stream, &percent) ? percent : -1;
    } catch (...) {
        return -1;
    }
}

} // namespace kavimo
