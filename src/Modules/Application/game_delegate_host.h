// Hands the application delegate the game's host (its pause state, texts
// and gift marker); called once before the delegate launches.
#pragma once

void InstallGameDelegateHost();

#include <cstdint>

// The social manager's start names the network that gets the URLs other
// applications open into the game; the application delegate keeps it on the
// main thread, so the change is posted there from any thread.
void HandOpenedUrlsTo(int32_t network);
