#pragma once

#include <QString>
#include <functional>

class QSlider;

namespace kavimo {

// The information box captioned "提示".
void ShowInfoMessage(const QString& text);

// The running program's file version, "a.b.c.d"; "0.0.0.0" without one.
QString GetVersionText();

// The build number of the running program's file version; 0 without one.
int GetEditionNumber();

// The process volume on a vertical 0..255 track bar (louder is higher); the
// bar's "tag" property keeps the level.
void LoadSystemVolume(QSlider& bar);

// Creates or empties the file; throws std::runtime_error when it cannot.
void CreateEmptyFile(const QString& path);

// True when the player control can be created.
bool IsFlashAvailable();
// The check behind IsFlashAvailable; the player module installs the real one.
void setPlayerControlCheck(std::function<bool()> check);

} // namespace kavimo
