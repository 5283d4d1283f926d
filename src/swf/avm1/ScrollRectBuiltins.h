#pragma once

#include "swf/avm1/Machine.h"

namespace kavimo::swf::avm1 {

// Adds MovieClip.scrollRect: the rectangle of a clip it shows, for movies
// of version 8 on.
void installScrollRect(Machine& m);

} // namespace kavimo::swf::avm1
