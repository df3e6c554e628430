/*
 * Keeps one process-wide count of the indicators on screen. Each object's own flag lets it add at
 * most one, so repeated Show or Hide calls leave the count right.
 */
#include "platform/activity_indicator.h"

#include <atomic>

namespace platform {
namespace {
std::atomic<size_t> gShown{0};
}  // namespace

ActivityIndicator::ActivityIndicator(int style) : style_(style) {}

ActivityIndicator::~ActivityIndicator() {
    Hide();
}

void ActivityIndicator::Show() {
    if (!shown_) {
        shown_ = true;
        gShown.fetch_add(1);
    }
}

void ActivityIndicator::Hide() {
    if (shown_) {
        shown_ = false;
        gShown.fetch_sub(1);
    }
}

size_t ActivityIndicatorsShown() {
    return gShown.load();
}

}  // namespace platform
