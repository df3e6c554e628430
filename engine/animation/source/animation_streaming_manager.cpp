#include "vertix/animation/animation_streaming_manager.h"

#include <atomic>

namespace {
std::atomic<AnimationStreamingManager*> g_instance{nullptr};
}

AnimationStreamingManager::AnimationStreamingManager() {
    g_instance.store(this, std::memory_order_release);
}

AnimationStreamingManager::~AnimationStreamingManager() {
    AnimationStreamingManager* self = this;
    g_instance.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

AnimationStreamingManager* AnimationStreamingManager::getInstance() {
    return g_instance.load(std::memory_order_acquire);
}
