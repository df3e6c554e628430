/*
 * Feeds injected motion samples to the program in two ways, with one mutex over the shared state.
 * Accelerometer samples are pushed to a single delegate on the main run loop, while the latest
 * attitude is stored and waits to be asked for.
 */
#include "platform/motion.h"

#include <memory>
#include <mutex>

#include "platform/run_loop.h"
#include "platform/settings.h"

namespace platform {
namespace {

std::mutex g_motionMutex;
std::shared_ptr<std::function<void(const Acceleration&)>> g_delegate;
Attitude g_attitude;
// Zero means that no attitude has been injected yet, so g_attitude holds nothing to report.
unsigned long g_attitudeSamples = 0;

}  // namespace

Accelerometer& Accelerometer::Shared() {
    static Accelerometer* shared = new Accelerometer();
    return *shared;
}

void Accelerometer::SetDelegate(std::function<void(const Acceleration&)> delegate) {
    std::lock_guard<std::mutex> lock(g_motionMutex);
    // An empty function is stored as a null pointer, which is what HasDelegate and Inject test
    // for.
    g_delegate =
        delegate ? std::make_shared<std::function<void(const Acceleration&)>>(std::move(delegate))
                 : nullptr;
}

bool Accelerometer::HasDelegate() const {
    std::lock_guard<std::mutex> lock(g_motionMutex);
    return g_delegate != nullptr;
}

void Accelerometer::Inject(double x, double y, double z) {
    // Stamped at injection, so time spent in the queue does not shift the sample.
    Acceleration sample{x, y, z, MonotonicSeconds()};
    RunLoop::Main().Perform([sample] {
        std::shared_ptr<std::function<void(const Acceleration&)>> delegate;
        {
            std::lock_guard<std::mutex> lock(g_motionMutex);
            // Taken at delivery, so a sample goes to the delegate set by then. The shared copy
            // keeps the function alive while it runs unlocked, even if it replaces itself through
            // SetDelegate.
            delegate = g_delegate;
        }
        if (delegate) {
            (*delegate)(sample);
        }
    });
}

bool MotionManager::IsGyroAvailable() {
    return GetSettingBool("motion.gyroAvailable", true);
}

void MotionManager::StartDeviceMotionUpdates() {
    if (!IsGyroAvailable()) {
        return;
    }
    std::lock_guard<std::mutex> lock(g_motionMutex);
    active_ = true;
}

bool MotionManager::CurrentAttitude(Attitude& attitude) const {
    std::lock_guard<std::mutex> lock(g_motionMutex);
    // On false the caller's attitude is left as it was.
    if (!active_ || g_attitudeSamples == 0) {
        return false;
    }
    attitude = g_attitude;
    return true;
}

void MotionManager::InjectAttitude(const Attitude& attitude) {
    std::lock_guard<std::mutex> lock(g_motionMutex);
    g_attitude = attitude;
    ++g_attitudeSamples;
}

}  // namespace platform
