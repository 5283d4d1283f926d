#pragma once

#include <QString>

namespace kavimo::test {

// Short media made by ffmpeg once per test run, in a folder that is also
// the player control's program folder (with a blank "flvplayer.swf").
struct TestMedia {
    QString folder;      // ends with "/"
    QString sorensonFlv; // 4 s, 160 x 120, Sorenson video and MP3 audio
    QString h264Flv;     // 4 s, 160 x 120, H.264 video and MP3 audio
    QString mp3;         // 3 s tone
    bool ok = false;
    QString error;

    static const TestMedia& get();
};

// Sets up what mpv needs in a test process: C number locale, no sound device.
void prepareMpvForTests();

// The player movie's start parameters for a source, as the client writes them.
QString flashVarsFor(const QString& source);

} // namespace kavimo::test
