#pragma once

#include "swf/avm1/Machine.h"

namespace kavimo::swf::avm1 {

// Adds what scripts use to change how clips are shown: depths (swapDepths,
// getNextHighestDepth, getInstanceAtDepth), setMask, the filters,
// cacheAsBitmap, opaqueBackground and transform properties, and the
// flash.filters and flash.geom classes they take; each from the movie
// version that has it.
void installDisplayBuiltins(Machine& m);

} // namespace kavimo::swf::avm1
