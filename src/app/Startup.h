#pragma once

#include <QWidget>
#include <functional>
#include <memory>

namespace kavimo {

struct Configuration;

// What the entry point needs from the rest of the program.
struct StartupParts {
    // Builds the main window once the configuration is loaded.
    std::function<std::unique_ptr<QWidget>(Configuration&)> createMainWindow;
    // Work that can wait until the window is up: it runs on the message
    // loop's first turn.
    std::function<void()> whenRunning;
};

// The whole start-up and the message loop; returns the exit code. The
// application object must exist already.
int runClient(const StartupParts& parts);

// Brings a window back from hidden or minimised and to the front.
void restoreAndRaise(QWidget& window);

} // namespace kavimo
