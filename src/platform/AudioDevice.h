#pragma once

#include <QString>
#include <cstdint>
#include <stdexcept>

namespace kavimo {

// An error of the audio device (a file that cannot be opened, a command on
// a device that is not open).
class MciError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A media device in the manner of the media control interface: it is given
// a device type and a file name, opened, then played, paused, stopped and
// sought; length and position are read in the time format set.
class AudioDevice {
public:
    enum class DeviceType { AutoSelect };
    enum class TimeFormat { Milliseconds };
    enum class Mode { NotReady, Stopped, Playing, Recording, Seeking, Paused, Open };

    virtual ~AudioDevice() = default;

    // The device's name among the window's controls.
    virtual QString name() const = 0;
    virtual void setName(const QString& name) = 0;

    virtual void setDeviceType(DeviceType type) = 0;
    virtual DeviceType deviceType() const = 0;
    virtual void setFileName(const QString& fileName) = 0;
    virtual QString fileName() const = 0;
    // Opens the file name; throws MciError when it cannot be opened.
    virtual void open() = 0;
    virtual void close() = 0;
    // These throw MciError when the device is not open.
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    // Opens the door; does nothing unless canEject().
    virtual void eject() = 0;
    virtual bool canEject() const = 0;
    virtual Mode mode() const = 0;
    virtual void setTimeFormat(TimeFormat format) = 0;
    virtual TimeFormat timeFormat() const = 0;
    // In the time format; 0 until known.
    virtual std::int64_t length() const = 0;
    virtual std::int64_t position() const = 0;
    // Moves to position and holds there (play goes on from it).
    virtual void seek(std::int64_t position) = 0;

    // "not ready", "stopped", "playing", "recording", "seeking", "paused", "open".
    static QString modeText(Mode mode);
};

inline QString AudioDevice::modeText(Mode mode) {
    switch (mode) {
    case Mode::NotReady:
        return QStringLiteral("not ready");
    case Mode::Stopped:
        return QStringLiteral("stopped");
    case Mode::Playing:
        return QStringLiteral("playing");
    case Mode::Recording:
        return QStringLiteral("recording");
    case Mode::Seeking:
        return QStringLiteral("seeking");
    case Mode::Paused:
        return QStringLiteral("paused");
    case Mode::Open:
        return QStringLiteral("open");
    }
    return QString();
}

} // namespace kavimo
