#pragma once

namespace kavimo::swf::avm1 {

class Machine;

// The clips' pen: createEmptyMovieClip and the drawing methods on the
// MovieClip prototype (for movies of version 6 and later).
void installDrawing(Machine& m);

} // namespace kavimo::swf::avm1
