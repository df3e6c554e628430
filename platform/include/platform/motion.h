// Motion sensors. There are none on this host: tests and scripts inject the
// samples a device would measure.
#pragma once

#include <functional>

namespace platform {

struct Acceleration {
    double x = 0.0;  // in g
    double y = 0.0;
    double z = 0.0;
    double timestamp = 0.0;  // monotonic seconds
};

// The accelerometer: its delegate hears every sample on the main thread.
class Accelerometer {
public:
    static Accelerometer& Shared();

    void SetDelegate(std::function<void(const Acceleration&)> delegate);
    void ClearDelegate() { SetDelegate(nullptr); }
    bool HasDelegate() const;
    void SetUpdateInterval(double seconds) { interval_ = seconds; }
    double UpdateInterval() const { return interval_; }

    // A measured sample (any thread), delivered on the main thread.
    static void Inject(double x, double y, double z);

private:
    Accelerometer() = default;
    double interval_ = 0.0;
};

// Orientation in space, in radians.
struct Attitude {
    double roll = 0.0;
    double pitch = 0.0;
    double yaw = 0.0;
};

// The gyroscope's device-motion service; the owner polls the latest attitude.
// Whether a gyroscope exists comes from the setting "motion.gyroAvailable"
// (default true).
class MotionManager {
public:
    MotionManager() = default;
    ~MotionManager() { StopDeviceMotionUpdates(); }

    static bool IsGyroAvailable();
    void SetGyroUpdateInterval(double seconds) { interval_ = seconds; }
    double GyroUpdateInterval() const { return interval_; }
    void StartDeviceMotionUpdates();
    void StopDeviceMotionUpdates() { active_ = false; }
    bool IsDeviceMotionActive() const { return active_; }
    // The latest attitude; false while updates are off or before the first
    // measurement.
    bool CurrentAttitude(Attitude& attitude) const;

    // What the device's gyroscope measures now (any thread).
    static void InjectAttitude(const Attitude& attitude);

private:
    double interval_ = 0.0;
    bool active_ = false;
};

}  // namespace platform
