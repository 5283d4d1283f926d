#pragma once

#include "swf/avm1/Machine.h"

namespace kavimo::swf::avm1 {

// Adds the Color class: a clip's colour transform read and set as a tint
// (setRGB, getRGB) or as percentages and offsets (setTransform,
// getTransform).
void installColor(Machine& m);

} // namespace kavimo::swf::avm1
