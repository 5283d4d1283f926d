/*
 * Each fake implements one interface with plain public fields: getters return those fields, and
 * calls that would act on the real part update the same fields instead. Where a test needs the
 * order of calls, the fake also appends a short text to a calls list. A test sets fields before
 * acting and reads them afterwards. FakeSurface returns itself as both its movie control and its
 * audio pane, so one object answers all three roles.
 */
#pragma once

// Fake players, engine and window parts for the play list and transport
// tests: they record what is asked of them and answer what the test sets.

#include "platform/net/Navigation.h"
#include "catalog/CatalogHost.h"
#include "delivery/DeliveryEngine.h"
#include "platform/AudioDevice.h"
#include "platform/FlashCallTarget.h"
#include "playback/PlayerSurface.h"
#include "playback/TransportViews.h"

#include <QStringList>
#include <cstring>
#include <string>

namespace kavimo::test {

struct FakeEngine : DeliveryEngine {
    int percent = -1; // -1: no answer
    bool setProgramInfo(const char*, std::int32_t id, std::int32_t, std::int32_t, char* buffer,
                        std::size_t size) override {
        const std::string address = "http://127.0.0.1:9/T/P2P/" + std::to_string(id) + ".flv";
        std::strncpy(buffer, address.c_str(), size - 1);
        return true;
    }
    // Writes percent through p only when a test has set it to 0 or more; with the default -1 it
    // returns false and leaves p untouched.
    bool getProgInfo(std::int32_t, std::int32_t* p) override {
        if (percent < 0)
            return false;
        *p = percent;
        return true;
    }
};

// The window as starting a programme sees it.
struct FakeSurface : PlayerSurface, MovieControl, NavigationTarget {
    bool timerOn = false;
    int state = 0;
    // Keeps only the latest setting, so a test sees whether the play timer was last switched on or
    // off.
    void setPlayTimerEnabled(bool on) override { timerOn = on; }
    // Only the state number is kept; the look passed with it is dropped.
    void applyPlayState(int s, const PlayStateLook&) override { state = s; }
    void resetSeekBar() override {}
    bool exitFullScreenPanelVisible() const override { return false; }
    void exitFullScreen() override {}
    bool isFullScreen() const override { return false; }
    void raiseExitFullScreenPanel() override {}
    void showMovieControl() override {}
    void showAudioPane() override {}
    // Returns this object, so movie-control and audio-pane calls land on the empty overrides
    // below.
    MovieControl& movieControl() override { return *this; }
    NavigationTarget& audioPane() override { return *this; }
    void setMovie(const QString&) override {}
    void setFlashVars(const QString&) override {}
    void setLoop(bool) override {}
    void setScaleMode(int) override {}
    void setBackgroundColor(int) override {}
    void navigate(const QString&) override {}
};

// Records the programmes the tree's click action starts and the messages.
struct FakeHost : catalog::CatalogHost {
    QStringList played; // item ids
    QStringList messages;
    std::function<void(const ContentItemPtr&)> onPlay;
    // The id is recorded before onPlay runs, so the callback already finds the item in played.
    void playItem(const ContentItemPtr& item) override {
        played << item->id;
        if (onPlay)
            onPlay(item);
    }
    std::function<void()> onMessage;
    // The text is stored before onMessage runs, so the callback can inspect messages, including
    // this one.
    void ShowInfoMessage(const QString& text) override {
        messages << text;
        if (onMessage)
            onMessage();
    }
};

struct FakeAnimation : AnimationControl {
    int readyState = 4;
    int totalFrames = 0;
    int frameNum = 0;
    int currentFrame = 0;
    bool playing = true;
    QStringList calls;
    int ReadyState() const override { return readyState; }
    int TotalFrames() const override { return totalFrames; }
    int FrameNum() override { return frameNum; }
    int CurrentFrame() override { return currentFrame; }
    bool IsPlaying() override { return playing; }
    // Moves both counters together; for example, GotoFrame(4) leaves CurrentFrame() at 4 and
    // FrameNum() at 5.
    void GotoFrame(int frame) override {
        calls << "goto " + QString::number(frame);
        currentFrame = frame;
        frameNum = frame + 1;
    }
    void Play() override {
        calls << "play";
        playing = true;
    }
    void Stop() override {
        calls << "stop";
        playing = false;
    }
};

// The video player movie: answers the five requests from its fields.
struct FakeVideo : FlashCallTarget {
    int state = 1;
    double duration = 0;
    double position = 0;
    bool fail = false;
    QStringList calls; // "playpause", "seek N"
    QString CallFunction(const QString& request) override {
        // With fail set, every request throws before it is examined, so calls and state stay
        // unchanged.
        if (fail)
            throw FlashCallError("no movie");
        auto number = [](double v) { return "<number>" + QString::number(v) + "</number>"; };
        // Requests are matched by substring, and the three getters are tested first, so a request
        // naming a getter never reaches the commands below.
        if (request.contains("getPlayState"))
            return number(state);
        if (request.contains("getDuration"))
            return number(duration);
        if (request.contains("getPosition"))
            return number(position);
        if (request.contains("playpause")) {
            calls << "playpause";
            // Toggles between 1 and 2; any other state becomes 1.
            state = state == 1 ? 2 : 1;
        } else if (request.contains("<string>position</string>")) {
            // Takes the text between the first <number> and </number> tags (8 is the length of the
            // opening tag); for example, a request holding <number>12.5</number> logs "seek 12.5".
            const qsizetype from = request.indexOf("<number>") + 8;
            calls << "seek " + request.mid(from, request.indexOf("</number>") - from);
        }
        return QString();
    }
};

struct FakeAudioDevice : AudioDevice {
    std::int64_t lengthMs = 0;
    std::int64_t positionMs = 0;
    Mode playMode = Mode::NotReady;
    QStringList* calls = nullptr; // outlives the device (the holder replaces devices)
    QString m_name, m_file;
    // Logging is skipped while no list is attached, so a device built without one still works.
    void log(const QString& c) {
        if (calls)
            *calls << c;
    }
    QString name() const override { return m_name; }
    void setName(const QString& n) override { m_name = n; }
    void setDeviceType(DeviceType) override {}
    DeviceType deviceType() const override { return DeviceType::AutoSelect; }
    void setFileName(const QString& f) override { m_file = f; }
    QString fileName() const override { return m_file; }
    // Opening only resets the mode; it is not logged, and neither are stop, close or eject.
    void open() override { playMode = Mode::Stopped; }
    void close() override {}
    void play() override {
        log("play");
        playMode = Mode::Playing;
    }
    void pause() override {
        log("pause");
        playMode = Mode::Paused;
    }
    void stop() override { playMode = Mode::Stopped; }
    void eject() override {}
    bool canEject() const override { return false; }
    Mode mode() const override { return playMode; }
    void setTimeFormat(TimeFormat) override {}
    TimeFormat timeFormat() const override { return TimeFormat::Milliseconds; }
    std::int64_t length() const override { return lengthMs; }
    std::int64_t position() const override { return positionMs; }
    // Logs the new position and stores it, so position() returns it on the next read.
    void seek(std::int64_t p) override {
        log("seek " + QString::number(p));
        positionMs = p;
    }
};

} // namespace kavimo::test
