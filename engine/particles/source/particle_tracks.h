// Evaluation of the node's animation tracks for the particle components,
// through the animation library's track handlers. Private to the library.
#pragma once
#include <cstdint>

#include "vertix/particles/particle_system_base.h"

namespace vertix::particles {

// The time of the last key minus that of the first, in whole milliseconds.
int32_t trackSpanMs(ParticleTrack track);
// The track's value at `ms` into `out` (sized for the track's value type).
void sampleTrack(ParticleTrack track, float ms, void* out);
float sampleTrackFloat(ParticleTrack track, float ms);
// The index of the last key whose time is not after `ms`, 0 before every key.
int32_t trackKeyIndexAt(ParticleTrack track, float ms);
int32_t trackKeyCount(ParticleTrack track);
float trackKeyValue(ParticleTrack track, int32_t key);

}  // namespace vertix::particles
