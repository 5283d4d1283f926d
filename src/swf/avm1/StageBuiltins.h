#pragma once

#include "swf/avm1/Machine.h"

namespace kavimo::swf::avm1 {

// Adds the Stage object: the stage's size as the movie declares it (the
// player never resizes it), its scale mode and alignment, and listeners.
void installStage(Machine& m);

} // namespace kavimo::swf::avm1
