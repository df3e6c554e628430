// The ambience plug-in: a named ambience from the loaded ".zwa" packs becomes
// a stream of randomly chosen, timed and placed one-shot sounds (and an
// optional loop started once), handed to the owner's callback, which plays
// them. The registry belongs to the game's main thread; each running
// ambience has its own lock and its own copy of its description.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "sonmo/thread.h"

namespace sonmo_ambiences {

struct NoCase {
    bool operator()(const std::string& a, const std::string& b) const;
};

struct AmbienceSoundEntry {
    float extraDelay = 0.0f;
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    int32_t weight = 0;
};

struct AmbienceFileParams {
    std::string loopSound;
    int32_t historySize = 0;
    float minDelay = 0.0f;
    float maxDelay = 0.0f;
    std::map<std::string, AmbienceSoundEntry, NoCase> sounds;
};

using AmbiencePackRegistry = std::map<std::string, AmbienceFileParams, NoCase>;

// The global registry's operations.
bool AddAmbiences(const char* path);
bool LoadAmbiences(const char* path);
void UnloadAmbiences();
bool Load(AmbiencePackRegistry* registry, const char* path);
AmbiencePackRegistry* Registry();

// The clock (seconds) the ambiences read; null restores the engine's.
void SetAmbienceClock(double (*clock)());

using AmbienceCallback = void (*)(const char* sound, uint8_t flag, void* user, float x, float y,
                                  float z);

struct AmbienceParams {
    const char* name = nullptr;
    uint8_t flag = 0;
    AmbienceCallback callback = nullptr;
    void* user = nullptr;
};

class AmbienceInternal;

class Ambience {
public:
    explicit Ambience(const AmbienceParams& params);
    ~Ambience();
    Ambience(const Ambience&) = delete;
    Ambience& operator=(const Ambience&) = delete;

    bool IsValid() const;
    // A zero flag schedules the first one-shot after a delay; any other
    // makes it due at the first tick.
    void Start(const int32_t* flag);
    void Stop();
    void Pause();
    void Resume();
    void Tick();
    AmbienceInternal* Internal() { return internal_; }

private:
    AmbienceInternal* internal_;
};

class AmbienceInternal {
public:
    explicit AmbienceInternal(const AmbienceParams& params);

    bool IsValid() const { return valid_; }
    void Start(int32_t flag);
    void Stop();
    void Pause();
    void Resume();
    void Tick();
    int32_t State() const { return state_; }
    float NextDelay() const { return nextDelay_; }
    int32_t CandidateCount() const { return static_cast<int32_t>(candidates_.size()); }

private:
    struct Candidate {
        std::string name;
        int32_t weight = 0;
    };
    bool PickSound();
    void ComputeOffset();
    void ComputeNextDelay();

    AmbienceFileParams params_;
    std::vector<Candidate> candidates_;
    std::deque<Candidate> history_;
    std::string current_;
    bool valid_ = false;
    int32_t state_ = 0;
    bool firstDelay_ = true;
    uint8_t flag_ = 0;
    AmbienceCallback callback_ = nullptr;
    void* user_ = nullptr;
    float offset_[3] = {};
    double lastFire_ = 0.0;
    double pauseTime_ = 0.0;
    float nextDelay_ = 0.0f;
    sonmo::Mutex lock_;
};

}  // namespace sonmo_ambiences
