#pragma once

#include "catalog/ContentItem.h"
#include "delivery/DeliveryEngine.h"

#include <QObject>
#include <QString>
#include <cstdint>

namespace kavimo {

// The client's side of the delivery engine. Constructing it starts the
// engine with the client id and the four callbacks (Initkavimoreta);
// destroying it stops the engine (UnInitkavimoreta), after which no callback
// arrives. Callback 4 runs on an engine thread; its report reaches the
// binding's thread, the user-interface thread, as downloadProgress. One
// binding exists at a time.
class EngineBinding : public QObject, public DeliveryEngine {
    Q_OBJECT
public:
    explicit EngineBinding(std::int32_t clientId, QObject* parent = nullptr);
    ~EngineBinding() override;
    EngineBinding(const EngineBinding&) = delete;
    EngineBinding& operator=(const EngineBinding&) = delete;

    // Whether Initkavimoreta succeeded (the client does not act on it).
    bool started() const { return m_started; }

    bool setProgramInfo(const char* contentAddress, std::int32_t id, std::int32_t a, std::int32_t b,
                        char* buffer, std::size_t size) override;
    bool getProgInfo(std::int32_t stream, std::int32_t* percent) override;

    // What callback 4 does on an engine thread: queue the report for the
    // binding's thread. Without a binding the report is dropped.
    static void postProgress(std::int32_t stream, std::int32_t percent);

signals:
    void downloadProgress(qint32 stream, qint32 percent);

private:
    bool m_started = false;
};

// Callback 4's effect applies when the percentage is exactly 100 and the
// current item (if any) has this stream number; a negative number never
// matches.
bool completesCurrentDownload(std::int32_t stream, std::int32_t percent, const ContentItem* currentItem);

// `FlvCurDownloadPercent`: the download percentage of the stream whose
// number streamId holds in decimal, or -1 when the text is not a 32-bit
// integer, the engine has no answer, or anything fails.
int FlvCurDownloadPercent(DeliveryEngine& engine, const QString& streamId);

} // namespace kavimo
