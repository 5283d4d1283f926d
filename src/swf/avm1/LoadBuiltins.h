#pragma once

#include "swf/avm1/Machine.h"

namespace kavimo::swf::avm1 {

// Adds what scripts use to load files into clips and levels: the clip
// methods loadMovie and unloadMovie, and the MovieClipLoader class (from
// version 7) with loadClip, unloadClip, getProgress and its listeners.
void installLoading(Machine& m);

// The level a target names ("_level3" is 3), or -1 when it names none.
int levelOf(const QString& target);

} // namespace kavimo::swf::avm1
