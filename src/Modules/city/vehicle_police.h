// The sound part of a traffic vehicle (the "police" part, though every car
// has one): the engine loop for the few cars nearest the hero, an optional
// second event started with it (the siren of a police car), and the horn
// the driving part sounds at the hero. The vehicle owns its part; the
// engine loops of all cars share one registry so that no more than four
// play at once. Game thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "object_services.h"
#include "vehicle.h"

// The cars whose engine loop plays, by object id, in ascending id order.
// It outlives every car: an entry goes when its car leaves the audible
// distance, is despawned, destroyed or switched off, is evicted by a
// nearer car, or is found gone during an eviction.
using EngineSoundMap = std::map<int32_t, SoundEmitterHandle>;
EngineSoundMap& EngineSoundRegistry();

class CVehiclePolicePart : public CVehiclePart {
public:
    static constexpr int32_t kTypeId = 1306785732;
    // At most this many engine loops play at once.
    static constexpr size_t kMaxEngineLoops = 4;
    // The sound check runs this often, or sooner when the car moved more
    // than kCheckDistance along x or y.
    static constexpr int32_t kCheckIntervalMs = 100;
    static constexpr float kCheckDistance = 50.0f;
    // The one model that chirps instead of honking.
    static constexpr const char* kChirpModel = "vehicle_policecar_01.bdae";
    static constexpr const char* kChirpEvent = "ev_amb_cop_chirp";
    static constexpr const char* kHornEvent = "ev_amb_car_horn";

    using CVehiclePart::CVehiclePart;

    int32_t GetAttributeTypeId() const override { return kTypeId; }
    void Setup(const CVehiclePolicePartSettings& record);
    // Resets the state and splits the sound text into its events.
    void Start() override;
    void Update(int32_t ms) override;
    // Off also silences the car (its loop and second event) and puts the
    // state to 0; a part that is off plays nothing until it is on again.
    void SetEnabled(bool on) override;
    void OnActivate() override;
    void Reset() override {}

    // 0 off, 1 started, 2 rolling slowly, 3 rolling at 31 km/h or more.
    void SetState(int32_t value) { state = value; }
    // Sounds the horn (the chirp on the police model) unless it sounded
    // within the horn interval.
    void Honk();
    // Stops the car's engine loop and second event and drops its registry
    // entry (the car leaves the traffic).
    void Silence();

    // "idle" for states 0 to 2, "ride" for 3, none (null) otherwise.
    static const char* StateName(int32_t state);
    // The engine and second event of a sound text: exactly two "|" parts
    // are the two events, anything else is the engine event alone.
    static void SplitSoundText(const std::string& text, std::string& engine, std::string& second);

    CVehiclePolicePartSettings settings;
    int32_t state = 0;
    float lastX = 0.0f;
    float lastY = 0.0f;
    float hornCooldown = 0.0f;
    int32_t timeSinceCheck = 0;
    std::string engineEvent;
    std::string secondEvent;
    const char* lastStateName = nullptr;

private:
    // Makes room for a new loop at distance d from the hero; false when
    // every registered car is nearer.
    bool evictFarther(const Vec3& hero, float d);
};
