/*
 * Measures how long a session runs, idles and stays in the background, and publishes the figures
 * as "session." properties. The constructor resets most of them and then registers for events;
 * after that Update refreshes the running time, while OnEvent turns touches and system events into
 * idle and background time. Totals are kept in the property map rather than in members, so each
 * addition reads the stored value first. Without a map the tracker still follows its times but
 * publishes nothing.
 */
#include "kqf/session.h"

#include <cstdio>

#include "kqf/event.h"
#include "kqf/property_map.h"
#include "kqf/thread.h"

namespace kqf {
namespace {

constexpr int32_t kTrackerFlags = 9;
constexpr int32_t kIdleFlags = 1;

// Any status other than found reads as 0, so a running total can start from a missing property.
int64_t StoredInt64(const PropertyMap& properties, const char* key) {
    const PropertyResult found = properties.GetProperty(key, kPropertyInt64);
    return found.status == PropertyResult::kFound ? found.property.value.i64 : 0;
}

int32_t StoredInt32(const PropertyMap& properties, const char* key) {
    const PropertyResult found = properties.GetProperty(key, kPropertyInt32);
    return found.status == PropertyResult::kFound ? found.property.value.i32 : 0;
}

}  // namespace

// Unsigned arithmetic wraps modulo 2^32. For "a" the result is 5381 * 33 + 97 = 177670. The cast
// through int8_t gives the same hash whether plain char is signed or not.
uint32_t Djb2Hash(std::string_view text) {
    uint32_t hash = 5381;
    for (char c : text) {
        // Bytes above 127 count as negative values.
        hash = hash * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(c)));
    }
    return hash;
}

std::string MakeLaunchUid(std::string_view buildUuid, std::string_view macText,
                          int32_t launchCount) {
    std::string text;
    text.reserve(buildUuid.size() + macText.size() + 16);
    text.append(buildUuid);
    text.append(macText);
    // The colon keeps the count apart from the text before it; without it, text ending in 1 with
    // count 2 would hash like the same text without the 1 and count 12.
    text.push_back(':');
    text.append(std::to_string(launchCount));
    // Eight zero-padded hex digits and the terminator.
    char id[9];
    std::snprintf(id, sizeof id, "%08x", Djb2Hash(text));
    return id;
}

SessionTracker::SessionTracker(App* app, EventManager* events, PropertyMap* properties,
                               ClockFn clock)
    : mApp(app), mEvents(events), mProperties(properties), mClock(clock) {
    const int64_t now = Now();
    // All three start at the same moment so that the first differences count from construction,
    // not from zero.
    mStart = mBackgroundStart = mLastActivity = now;
    if (mProperties != nullptr) {
        const int64_t zero = 0;
        const int32_t noResumes = 0;
        mProperties->SetInt64("session.start", &mStart, kTrackerFlags);
        mProperties->SetInt64("session.runningDuration", &zero, kTrackerFlags);
        mProperties->SetInt64("session.timeInBackground", &zero, kTrackerFlags);
        mProperties->SetInt32("session.resumeCount", &noResumes, kTrackerFlags);
    }
    if (mEvents != nullptr) {
        mEvents->AddEventReceiver(this, kPriority);
    }
}

SessionTracker::~SessionTracker() {
    // Registration passed a raw pointer to this object, so it must be withdrawn here; the event
    // manager has to outlive the tracker.
    if (mEvents != nullptr) {
        mEvents->RemoveEventReceiver(this);
    }
}

int64_t SessionTracker::Now() const {
    return mClock != nullptr ? mClock() : GetMilliseconds();
}

void SessionTracker::Update() {
    const int64_t now = Now();
    if (mProperties != nullptr) {
        const int64_t running = now - mStart;
        mProperties->SetInt64("session.runningDuration", &running, kTrackerFlags);
    }
    if (now - mLastActivity > kIdleCheckMs) {
        UpdateIdle(now);
    }
}

// Adds the time since the last activity to the idle total only if it exceeds kIdleGapMs; shorter
// gaps are dropped. The activity mark moves to now in both cases, so no gap is counted twice.
void SessionTracker::UpdateIdle(int64_t now) {
    const int64_t gap = now - mLastActivity;
    if (gap > kIdleGapMs && mProperties != nullptr) {
        const int64_t idle = StoredInt64(*mProperties, "session.idle") + gap;
        mProperties->SetInt64("session.idle", &idle, kIdleFlags);
    }
    mLastActivity = now;
}

bool SessionTracker::OnEvent(CoreEvent& event) {
    const int64_t now = Now();
    if (event.type == IET_TOUCHPAD_MOVED) {
        UpdateIdle(now);
        return false;
    }
    if (event.type != AET_SYSTEM) {
        return false;
    }
    const int32_t code = static_cast<SystemEvent&>(event).code;
    if (code == kSystemWillResignActive) {
        if (mProperties != nullptr) {
            mProperties->SetProperty("state.foreground", Property::Bool(false), 0);
        }
        UpdateIdle(now);
        mBackgroundStart = now;
    } else if (code == kSystemBecameActive && mProperties != nullptr) {
        mProperties->SetProperty("state.foreground", Property::Bool(true), 0);
        // Leaving at 10000 ms and returning at 25000 ms adds 15000 to the stored total.
        const int64_t background =
            StoredInt64(*mProperties, "session.timeInBackground") + (now - mBackgroundStart);
        mProperties->SetInt64("session.timeInBackground", &background, kTrackerFlags);
        const int32_t resumes = StoredInt32(*mProperties, "session.resumeCount") + 1;
        mProperties->SetInt32("session.resumeCount", &resumes, kTrackerFlags);
    }
    return false;
}

}  // namespace kqf
