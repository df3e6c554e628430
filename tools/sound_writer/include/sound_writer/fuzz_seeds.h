// The seed corpora of the sound engine's fuzz targets, written with the
// sound writers (tools/fuzz_seeds calls this for every target it is asked for).
#pragma once

namespace sound_writer {

// Writes the seeds of `target` into `folder`: 1 when written, 0 when the
// target is not the sound engine's, -1 when a seed could not be written.
int WriteSoundFuzzSeeds(const char* target, const char* folder);

}  // namespace sound_writer
