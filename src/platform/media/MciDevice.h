#pragma once

#include "platform/AudioDevice.h"

#include <QObject>
#include <memory>

namespace kavimo {

class MpvPlayer;

// The audio device over mpv without video. It cannot eject. open() checks
// that a local file is there and readable (a network address is checked
// while it loads); the length is known once the file has loaded.
class MciDevice : public QObject, public AudioDevice {
    Q_OBJECT
public:
    explicit MciDevice(QObject* parent = nullptr);
    ~MciDevice() override;

    QString name() const override { return objectName(); }
    void setName(const QString& name) override { setObjectName(name); }
    void setDeviceType(DeviceType type) override { m_deviceType = type; }
    DeviceType deviceType() const override { return m_deviceType; }
    void setFileName(const QString& fileName) override { m_fileName = fileName; }
    QString fileName() const override { return m_fileName; }
    void open() override;
    void close() override;
    void play() override;
    void pause() override;
    void stop() override;
    void eject() override {}
    bool canEject() const override { return false; }
    Mode mode() const override;
    void setTimeFormat(TimeFormat format) override { m_timeFormat = format; }
    TimeFormat timeFormat() const override { return m_timeFormat; }
    std::int64_t length() const override;
    std::int64_t position() const override;
    void seek(std::int64_t position) override;

    bool isOpen() const { return m_open; }

signals:
    // The file could not be played after all (a network address that failed).
    void failed();

private:
    void requireOpen() const;
    MpvPlayer& player();

    std::unique_ptr<MpvPlayer> m_player;
    DeviceType m_deviceType = DeviceType::AutoSelect;
    TimeFormat m_timeFormat = TimeFormat::Milliseconds;
    QString m_fileName;
    bool m_open = false;
    // Play was asked for and not paused or stopped since.
    bool m_playing = false;
    bool m_pausedByUser = false;
};

} // namespace kavimo
