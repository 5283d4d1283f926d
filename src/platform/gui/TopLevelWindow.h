#pragma once

#include <QString>
#include <cstdint>
#include <optional>

struct xcb_connection_t;

namespace kavimo {

// Looks for a top-level window of another program by its window class and
// title and brings it to the front, as it is. Only an X11 session lets a
// program see other programs' windows; elsewhere nothing is found.
bool raiseTopLevelWindow(const QString& windowClass, const QString& title);
// The same search without raising anything.
bool topLevelWindowExists(const QString& windowClass, const QString& title);

// The X11 part, on a given connection: the managed windows (the window
// manager's client list, or the root's children without one) whose WM_CLASS
// names windowClass and whose title is title.
std::optional<std::uint32_t> findTopLevelWindow(xcb_connection_t* connection,
                                                const QString& windowClass, const QString& title);
// Maps the window, puts it on top and asks the window manager to activate it.
void raiseWindow(xcb_connection_t* connection, std::uint32_t window);

} // namespace kavimo
