// Session facts: what the application records about the device, the locale,
// the build and this launch in the property map at start-up, and the session
// tracker that keeps the running, idle and background times and the number
// of resumes while the application runs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kqf/event.h"

namespace kqf {

class App;
class PropertyMap;

// djb2 over the bytes of `text`, each taken as a signed 8-bit value, in 32-bit
// arithmetic with wrap-around.
uint32_t Djb2Hash(std::string_view text);

// A launch id: djb2 of build UUID, MAC text, ":" and the launch count, as
// eight lower-case hexadecimal digits.
std::string MakeLaunchUid(std::string_view buildUuid, std::string_view macText,
                          int32_t launchCount);

// Writes the device, locale, build and launch facts and counts this launch in
// the user defaults ("launchCount", "buildUuid"). Runs when the App's
// platform part is built.
void WriteLaunchFacts(PropertyMap& properties);
// Writes "session.argv" from the argument vector.
void WriteArgumentFacts(PropertyMap& properties, int32_t argc, char** argv);
// Writes "session.launchUid" and "session.lastLaunchUid" from the facts above.
void WriteLaunchIdFacts(PropertyMap& properties);
// Writes the vendor, version and renderer of the current OpenGL ES context.
void WriteGraphicsFacts(PropertyMap& properties);

// Keeps the session times in the property map. An event receiver embedded in
// the App's platform part; it registers itself at priority 1000, before the
// App and the input part, and removes itself when destroyed.
class SessionTracker : public EventReceiver {
public:
    static constexpr int32_t kPriority = 1000;
    // Quiet time after which a frame counts an idle period.
    static constexpr int64_t kIdleCheckMs = 60000;
    // Gaps longer than this count as idle time.
    static constexpr int64_t kIdleGapMs = 20000;

    // Milliseconds of a monotonic clock.
    using ClockFn = int64_t (*)();

    // Registers with `events` (which may be null, e.g. before a host exists)
    // and writes the starting session facts into `properties`.
    SessionTracker(App* app, EventManager* events, PropertyMap* properties,
                   ClockFn clock = nullptr);
    ~SessionTracker() override;
    SessionTracker(const SessionTracker&) = delete;
    SessionTracker& operator=(const SessionTracker&) = delete;

    // Never consumes.
    bool OnEvent(CoreEvent& event) override;
    // The per-frame step.
    void Update();

    int64_t GetStartTime() const { return mStart; }
    int64_t GetBackgroundStartTime() const { return mBackgroundStart; }
    int64_t GetLastActivityTime() const { return mLastActivity; }
    App* GetApp() const { return mApp; }

private:
    int64_t Now() const;
    void UpdateIdle(int64_t now);

    int64_t mStart = 0;
    int64_t mBackgroundStart = 0;
    int64_t mLastActivity = 0;
    App* mApp;
    EventManager* mEvents;
    PropertyMap* mProperties;
    ClockFn mClock;
};

}  // namespace kqf
