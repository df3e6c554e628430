// The store's crash-test check: testers arm a point of the purchase flow by
// leaving a marker file, and the flow ends the process there so that the
// next start shows whether the interrupted purchase is picked up again.
#pragma once

#include <cstdint>
#include <string>

namespace iap {

// Deletes the marker at `path` and, when that succeeds, logs "Crash file
// found: {}. CRASHING..." and aborts. Returns the deletion's non-zero result
// when there was no marker. Markers count only while the platform setting
// "store.crashTests" is on: a file of that name in a player's documents
// folder must not end a purchase, so with the setting off nothing is deleted
// and 1 is returned.
int32_t CheckCrashFile(const std::string& path);

}  // namespace iap
