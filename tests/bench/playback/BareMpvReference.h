#pragma once

#include <QString>

// The reference: the plainest libmpv program that shows a file's first frame
// through the software renderer, with its core made before the clock starts.
class BareMpvReference {
public:
    BareMpvReference();
    ~BareMpvReference();
    BareMpvReference(const BareMpvReference&) = delete;
    BareMpvReference& operator=(const BareMpvReference&) = delete;

    // Milliseconds from loadfile until the first frame is drawn into memory;
    // negative on failure.
    double loadToFirstFrame(const QString& file, int width, int height);
    // Percent of one core over seconds while the file stands paused.
    double pausedCpu(const QString& file, double seconds);

private:
    struct State;
    State* m_state;
};
