#pragma once

#include "swf/avm1/Machine.h"

namespace kavimo::swf::avm1 {

// Adds the Color class: a clip's colour transform as scripts of the older
// versions set it (setRGB, getRGB, setTransform, getTransform).
void installColor(Machine& m);

} // namespace kavimo::swf::avm1
