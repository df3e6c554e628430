#include "vehicle_police.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "object_manager.h"
#include "path_node.h"

namespace {

// State names are compared by text: a null name is "none".
bool sameStateName(const char* a, const char* b) {
    return a == b || (a != nullptr && b != nullptr && std::strcmp(a, b) == 0);
}

IObjectSoundManager* policeSound() {
    return CGameObject::Services().sound;
}

// The second event a car started, so that whoever silences the car stops
// the car's own event and no other's.
void stopSecondEventOf(CGameObject* object) {
    CVehiclePolicePart* part = CVehicle::GetPolicePartOf(object);
    if (part != nullptr && !part->secondEvent.empty()) {
        object->StopSound(part->secondEvent);
    }
}

}  // namespace

EngineSoundMap& EngineSoundRegistry() {
    static EngineSoundMap registry;
    return registry;
}

const char* CVehiclePolicePart::StateName(int32_t state) {
    if (state >= 0 && state <= 2) {
        return "idle";
    }
    return state == 3 ? "ride" : nullptr;
}

void CVehiclePolicePart::SplitSoundText(const std::string& text, std::string& engine,
                                        std::string& second) {
    const size_t bar = text.find('|');
    if (bar != std::string::npos && text.find('|', bar + 1) == std::string::npos) {
        engine = text.substr(0, bar);
        second = text.substr(bar + 1);
        return;
    }
    engine = text;
    second.clear();
}

void CVehiclePolicePart::Setup(const CVehiclePolicePartSettings& record) {
    settings = record;
    state = 0;
    lastX = 0.0f;
    lastY = 0.0f;
    timeSinceCheck = 0;
}

void CVehiclePolicePart::Start() {
    OnActivate();
    SplitSoundText(settings.soundText, engineEvent, secondEvent);
}

void CVehiclePolicePart::OnActivate() {
    state = 0;
    lastX = 0.0f;
    lastY = 0.0f;
    hornCooldown = 0.0f;
    timeSinceCheck = 0;
}

void CVehiclePolicePart::SetEnabled(bool on) {
    enabled = on;
    if (!on) {
        state = 0;
        Silence();
    }
}

void CVehiclePolicePart::Silence() {
    if (vehicle == nullptr) {
        return;
    }
    EngineSoundMap& registry = EngineSoundRegistry();
    const auto found = registry.find(vehicle->id);
    if (found != registry.end()) {
        if (IObjectSoundManager* sound = policeSound()) {
            sound->Stop(found->second);
        }
        registry.erase(found);
    }
    if (!secondEvent.empty()) {
        vehicle->StopSound(secondEvent);
    }
}

void CVehiclePolicePart::Honk() {
    if (hornCooldown > 0.0f) {
        return;
    }
    hornCooldown = settings.hornInterval * 500.0f;
    IObjectSoundManager* sound = policeSound();
    if (sound == nullptr || vehicle == nullptr) {
        return;
    }
    // Only the police model chirps; a name that merely starts with it honks.
    const char* event = vehicle->modelFileName == kChirpModel ? kChirpEvent : kHornEvent;
    // A one-shot: its handle is not kept.
    sound->PlaySound(event, vehicle->position, std::string(), 1, 1);
}

bool CVehiclePolicePart::evictFarther(const Vec3& hero, float d) {
    EngineSoundMap& registry = EngineSoundRegistry();
    IObjectSoundManager* sound = policeSound();
    std::vector<int32_t> marked;
    for (const auto& [id, emitter] : registry) {
        CGameObject* other = FindLiveObject(id);
        if (other == nullptr) {
            sound->Stop(emitter);
            marked.push_back(id);
            continue;
        }
        if (static_cast<float>((other->position - hero).getLength()) > d) {
            sound->Stop(emitter);
            stopSecondEventOf(other);
            marked.push_back(id);
            break;
        }
    }
    for (int32_t id : marked) {
        registry.erase(id);
    }
    return registry.size() < kMaxEngineLoops;
}

void CVehiclePolicePart::Update(int32_t ms) {
    // A part switched off plays nothing (its loop was stopped with it).
    if (!enabled || vehicle == nullptr) {
        return;
    }
    if (hornCooldown > 0.0f) {
        hornCooldown -= static_cast<float>(ms);
    }
    timeSinceCheck += ms;
    const Vec3& at = vehicle->position;
    if (std::fabs(at.x - lastX) <= kCheckDistance && std::fabs(at.y - lastY) <= kCheckDistance &&
        timeSinceCheck <= kCheckIntervalMs) {
        return;
    }
    timeSinceCheck = 0;
    lastX = at.x;
    lastY = at.y;

    const CGameObject* hero = CGameObject::Player();
    IObjectSoundManager* sound = policeSound();
    if (hero == nullptr || sound == nullptr) {
        return;
    }
    const float d = static_cast<float>((at - hero->position).getLength());
    const float range = settings.audibleDistance * 100.0f;
    EngineSoundMap& registry = EngineSoundRegistry();
    auto entry = registry.find(vehicle->id);
    if (d > range) {
        if (entry != registry.end()) {
            sound->Stop(entry->second);
            registry.erase(entry);
        }
        return;
    }
    const char* name = StateName(state);
    if (entry != registry.end()) {
        // A state without a name has nothing to send; the loop keeps the
        // state it was last given.
        if (name != nullptr && !sameStateName(name, lastStateName)) {
            sound->SendState(entry->second, name);
        }
        sound->SetPosition(entry->second, at);
    } else if (!engineEvent.empty() &&
               (registry.size() < kMaxEngineLoops || evictFarther(hero->position, d))) {
        // A car without an engine event starts nothing and so takes no
        // place from another; a failed start is tried again at the next
        // check.
        const SoundEmitterHandle emitter =
            sound->PlaySound(engineEvent, at, name != nullptr ? name : "", 1, 1);
        if (emitter.IsValid()) {
            if (!secondEvent.empty()) {
                vehicle->PlaySoundEvent(secondEvent, std::string(), 1, std::string(),
                                        std::trunc(range));
            }
            registry[vehicle->id] = emitter;
        }
    }
    lastStateName = name;
}
