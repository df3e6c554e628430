// The system's prompt that asks the player to rate the app. A headless host
// shows nothing; each request is recorded so that callers can be checked.
#pragma once

#include <cstdint>

namespace platform {

void RequestStoreReview();
uint32_t StoreReviewRequestCount();
void ResetStoreReviewRequests();

}  // namespace platform
