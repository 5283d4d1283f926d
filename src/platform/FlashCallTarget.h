#pragma once

#include <QString>
#include <stdexcept>

namespace kavimo {

// Raised by a player control when a call into its movie fails (no movie,
// no such function, a request that cannot be read).
class FlashCallError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The external-call side of the player control: an XML request in, an XML
// reply out (<number>12.5</number>, <string>..</string>, <undefined/>).
class FlashCallTarget {
public:
    virtual ~FlashCallTarget() = default;
    // Throws FlashCallError when the movie cannot answer.
    virtual QString CallFunction(const QString& request) = 0;
};

} // namespace kavimo
