#include "proximity_sound.h"

namespace {

// World units are centimetres; ranges are given in metres.
constexpr float kMetresPerUnit = 0.01f;

}  // namespace

void CProximitySound::SetSound(const ProximitySoundRecord& record) {
    if (record.soundName != mSoundName) {
        mSoundName = record.soundName;
    }
    mRangeMetres = record.rangeMetres;
}

void CProximitySound::Update(int32_t /*dt*/) {
    CGameObject* hero = Player();
    IObjectSoundManager* sound = Services().sound;
    if (hero == nullptr || sound == nullptr) {
        return;
    }
    const float metres = hero->position.getDistanceFrom(position) * kMetresPerUnit;
    if (metres > mRangeMetres) {
        if (emitter.IsValid()) {
            sound->Stop(emitter);
            emitter = SoundEmitterHandle();
        }
    } else if (!emitter.IsValid()) {
        // The handle stays set until the hero leaves, so a sound that ends by
        // itself is not started again while the hero stays.
        emitter = sound->PlaySound(mSoundName, position, std::string(), 1, 1);
    }
}

ProximitySoundList::ProximitySoundList() {
    sInstance = this;
}

ProximitySoundList::~ProximitySoundList() {
    mSounds.clear();
    if (sInstance == this) {
        sInstance = nullptr;
    }
}

CProximitySound* ProximitySoundList::Add(std::unique_ptr<CProximitySound> sound) {
    mSounds.push_back(std::move(sound));
    return mSounds.back().get();
}

void ProximitySoundList::UpdateAll(int32_t elapsedMs) {
    for (const std::unique_ptr<CProximitySound>& sound : mSounds) {
        sound->Update(elapsedMs);
    }
}
