#pragma once

namespace kavimo::swf::avm1 {

class Machine;

// Pixel pictures, the geometry classes and MovieClip.attachBitmap, for
// movies of version 8 and later (earlier ones never see them).
void installBitmapBuiltins(Machine& m);

} // namespace kavimo::swf::avm1
