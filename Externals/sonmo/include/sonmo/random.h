// The sound engine's own random numbers: the variations of gain, pitch and
// start position, the random pools, playlists and ambiences draw from one
// source of the engine's, so that what the rest of the process draws (a
// library seeding the process's rand() from the clock, a worker thread's
// draws landing between the engine's) changes nothing in what it plays.
// While the host steps the engine (SonmoEngine::SetHostSteps), a run
// therefore plays the same variations every time.
#pragma once

#include <cstdint>

namespace sonmo {

// 0 to 2^31 - 1: the numbers glibc's rand() gives after the same seed (its
// additive generator of 34 words), so that what the engine played from the
// process's unseeded rand() it plays from its first seed, on every C library.
int32_t Random();
// Starts the numbers again from `seed` (as srand(seed)); the engine's first
// seed is 1. Safe from any thread.
void SeedRandom(uint32_t seed);

}  // namespace sonmo
