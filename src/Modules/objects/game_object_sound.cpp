// Object sounds: the dash-separated sound texts of behaviour graphs and
// animation events, and the object's map of named sounds that follow it,
// stop with its animation or out of the player's range, and take states.
#include "game_object.h"

#include <algorithm>
#include <cstdlib>

#include "animation_component.h"
#include "game_random.h"
#include "object_sound_text.h"
#include "settings_manager.h"
#include "vertix/logger.h"

namespace {

// Emitters that follow their object move once it is this far (squared) from
// where the emitter was last placed.
constexpr float kFollowDistanceSq = 100.0f * 100.0f;

bool IsOutroState(const std::string& state) {
    return state.rfind("outro", 0) == 0;
}

}  // namespace

void CGameObject::PlaySoundEvent(const std::string& name, const std::string& event, int32_t follow,
                                 const std::string& binding, float range) {
    if (name.empty()) {
        return;
    }
    IObjectSoundManager* sound = Services().sound;
    if (sound == nullptr) {
        return;
    }
    auto found = sounds.find(name);
    if (found != sounds.end() && found->second.emitter.IsValid()) {
        return;
    }
    ObjectSoundEntry& entry = sounds[name];
    entry.emitter = sound->PlaySound(name, position, event, 1, 0);
    entry.event = event;
    entry.lastPosition = position;
    entry.follow = follow;
    entry.range = range;
    entry.binding = binding;
}

void CGameObject::SetSoundState(const std::string& name, const std::string& state) {
    IObjectSoundManager* sound = Services().sound;
    auto found = sounds.find(name);
    if (sound == nullptr || found == sounds.end() || !found->second.emitter.IsValid() ||
        found->second.event == state) {
        return;
    }
    sound->SendState(found->second.emitter, state);
    // An outro finishes the sound by itself: the entry lets go of the emitter
    // and a later start of the name makes a new one.
    if (IsOutroState(state)) {
        sounds.erase(found);
    }
}

void CGameObject::StopSound(const std::string& name) {
    IObjectSoundManager* sound = Services().sound;
    auto found = sounds.find(name);
    if (sound == nullptr || found == sounds.end() || !found->second.emitter.IsValid()) {
        return;
    }
    sound->Stop(found->second.emitter);
    sounds.erase(found);
}

void CGameObject::UpdateObjectSounds() {
    // Most objects have no sound of their own: nothing to stop, start or
    // move, so neither the player nor the visibility test (a frustum test
    // for some kinds) is asked for them.
    if (sounds.empty()) {
        return;
    }
    CGameObject* player = Player();
    IObjectSoundManager* sound = Services().sound;
    if (player == nullptr || sound == nullptr || !IsVisible()) {
        return;
    }
    // The clip name is a copy: it is read only for the first sound bound
    // to a clip, since most objects have none.
    std::string current;
    bool currentRead = false;
    for (auto it = sounds.begin(); it != sounds.end();) {
        auto next = std::next(it);
        if (!it->second.binding.empty() && animation != nullptr && !currentRead) {
            current = GetCurrentAnimationName();
            currentRead = true;
        }
        if (!it->second.binding.empty() &&
            (animation == nullptr || it->second.binding != current)) {
            StopSound(it->first);
        }
        it = next;
    }
    const float distance = player->position.getDistanceFrom(position);
    for (auto& [name, entry] : sounds) {
        if (entry.range <= 0.0f) {
            continue;
        }
        if (distance > entry.range) {
            if (entry.emitter.IsValid()) {
                sound->Stop(entry.emitter);
                entry.emitter = SoundEmitterHandle();
            }
        } else if (!entry.emitter.IsValid()) {
            entry.emitter = sound->PlaySound(name, position, entry.event, 1, 0);
            if (entry.emitter.IsValid()) {
                entry.lastPosition = position;
            }
        } else if (entry.follow != 0 &&
                   entry.lastPosition.getDistanceFromSQ(position) > kFollowDistanceSq) {
            entry.lastPosition = position;
            sound->SetPosition(entry.emitter, position);
        }
    }
}

void CGameObject::PlaySound(const std::string& text) {
    const SoundCommand command = ParseSoundText(text);
    if (command.status == SoundTextStatus::kFormWithoutCategory) {
        // The form word and its parameter leave no token for the category;
        // reading before the first token would pick up garbage.
        static bool warned = false;
        if (!warned) {
            warned = true;
            vertix::logf(2, "Sound text \"%s\" has a form word but no category; ignored",
                         text.c_str());
        }
        return;
    }
    if (command.status != SoundTextStatus::kOk) {
        return;
    }
    if (soundType == "def") {
        soundType.clear();
        soundNumber.clear();
        std::string settings;
        if (CSettingsManager* manager = CSettingsManager::GetInstance()) {
            manager->GetString("meshKey", FixedString128(modelFileName), settings,
                               FixedString128("SoundSettings"));
        }
        const SoundVariant variant = MakeSoundVariant(settings, static_cast<uint32_t>(GameRand()));
        soundNumber = variant.number;
        soundType = variant.type;
    }
    const std::string name = FillSoundName(command.name, soundType, soundNumber);
    const bool plays = command.mode == "p" || command.mode == "pb";
    const bool bound = command.mode == "pb";
    IObjectSoundManager* sound = Services().sound;
    if (command.category == "audio") {
        if (!plays) {
            StopSound(name);
        } else if (command.form == SoundTextForm::kEvent) {
            PlaySoundEvent(name, command.parameter, 0,
                           bound ? GetCurrentAnimationName() : std::string(), -1.0f);
        } else if (command.form == SoundTextForm::kState) {
            SetSoundState(name, command.parameter);
        } else if (bound) {
            PlaySoundEvent(name, std::string(), 0, GetCurrentAnimationName(), -1.0f);
        } else if (sound != nullptr) {
            sound->PlaySound(name, position, std::string(), 1, 1);
        }
    } else if (command.category == "music") {
        if (sound == nullptr) {
            return;
        }
        if (!plays) {
            sound->StopMusic();
        } else if (command.form == SoundTextForm::kEvent) {
            sound->PlaySound(name, position, command.parameter, 1, 1);
        } else if (command.form == SoundTextForm::kState) {
            sound->SetMusicState(command.parameter);
        } else {
            sound->PlaySound(name, Vec3(), std::string(), 1, 1);
        }
    } else if (command.category == "talk") {
        if (sound != nullptr && plays) {
            sound->PlaySound(name, position, std::string(), 1, 1);
        }
    }
}

DistrictWeights DistrictWeightsFromSettings() {
    static constexpr const char* kDistricts[] = {"EDowntown", "EBeach", "EPark", "EPier",
                                                 "EPlaza"};
    DistrictWeights weights{};
    const CSettingsManager* settings = CSettingsManager::GetInstance();
    if (settings == nullptr) {
        return weights;
    }
    for (size_t i = 0; i < weights.size(); ++i) {
        float value = 0.0f;
        if (settings->GetFloat("AmbienceDistricts", FixedString128(kDistricts[i]), value,
                               FixedString128("SoundSettings")) &&
            value == value) {
            weights[i] = std::clamp(value, 0.0f, 1.0f);
        }
    }
    return weights;
}
