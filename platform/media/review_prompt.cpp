/*
 * Counts review requests in one atomic counter, which callers can read and set back to zero.
 */
#include "platform/review_prompt.h"

#include <atomic>

namespace platform {
namespace {
std::atomic<uint32_t> gRequests{0};
}  // namespace

void RequestStoreReview() {
    gRequests.fetch_add(1);
}

uint32_t StoreReviewRequestCount() {
    return gRequests.load();
}

void ResetStoreReviewRequests() {
    gRequests.store(0);
}

}  // namespace platform
