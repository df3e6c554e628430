/*
 * Starts, times and ends full-screen pictures of boss attacks through the visual effect manager,
 * which is fetched at each use and may be missing. Start turns the text into numbers, applies the
 * effect and writes its timer; Update counts the timers down and calls Stop for one that has run
 * out. Start also stores the fade-back times, which Stop hands on and then sets to 0. A file-wide
 * pointer holds the level's object, filled by the constructor and cleared by the destructor.
 */
#include "bosses/boss_screen_effects.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "game_object.h"
#include "object_services.h"
#include "param_group_set.h"

namespace {

CBossScreenEffects* gScreenEffects = nullptr;

IVisualEffectManager* ScreenCompose() {
    return CGameObject::Services().effects;
}

// A part's number held to the int range: the texts come from the level's data,
// and atoi of a number past the range has no defined answer.
int32_t PartNumber(const std::string& part) {
    // Reads the leading number of the part and ignores what follows it, so "12ab" gives 12; a part
    // without a number gives 0.
    const long long value = std::strtoll(part.c_str(), nullptr, 10);
    return static_cast<int32_t>(std::clamp<long long>(value, std::numeric_limits<int32_t>::min(),
                                                      std::numeric_limits<int32_t>::max()));
}

// An effect's time and its fade added without wrapping: a time near the top
// of the range stays the longest time, not a negative one that ends at once.
int32_t SumOfTimes(int32_t time, int32_t fade) {
    // The sum is made in 64 bits before it is cut back: 2147483647 plus 500 stays 2147483647.
    const int64_t sum = int64_t{time} + int64_t{fade};
    return static_cast<int32_t>(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

}  // namespace

CBossScreenEffects::CBossScreenEffects() {
    gScreenEffects = this;
}

CBossScreenEffects::~CBossScreenEffects() {
    StopAll();
    if (gScreenEffects == this) {
        gScreenEffects = nullptr;
    }
}

CBossScreenEffects* CBossScreenEffects::GetInstance() {
    return gScreenEffects;
}

CBossScreenEffects* CBossScreenEffects::CreateForLevel() {
    if (gScreenEffects == nullptr) {
        // The result of `new` can be dropped because the constructor stores the object in
        // gScreenEffects.
        new CBossScreenEffects();
    }
    return gScreenEffects;
}

void CBossScreenEffects::DestroyForLevel() {
    // Deleting null does nothing, and the destructor clears the pointer, so a second call is
    // harmless and a later CreateForLevel makes a new object.
    delete gScreenEffects;
}

CBossScreenEffects::Parts CBossScreenEffects::SplitParts(const std::string& text) {
    Parts parts;
    // Empty parts are kept, so "5,,3" has three parts with 0 in the middle and the later parts
    // keep their numbers. Both lists grow together, which lets size() speak for either.
    for (const std::string& part : SplitKeepingEmpty(text, ',')) {
        parts.ints.push_back(PartNumber(part));
        parts.floats.push_back(static_cast<float>(std::atof(part.c_str())));
    }
    return parts;
}

void CBossScreenEffects::Start(int32_t type, const std::string& text) {
    const Parts parts = SplitParts(text);
    // Parts are counted from 1 in the parameter texts; p(n) is part n.
    auto p = [&](size_t n) { return parts.ints[n - 1]; };
    auto f = [&](size_t n) { return parts.floats[n - 1]; };
    IVisualEffectManager* compose = ScreenCompose();
    switch (type) {
        case kBossScreenPoison: {
            if (parts.size() != 5) {
                return;
            }
            if (CGameObject* hero = CGameObject::Player()) {
                hero->PlaySoundEvent(kPoisonSound, std::string(), 1, std::string(), -1.0f);
            }
            if (compose != nullptr) {
                compose->EnableTwist(kTwistTechnique, f(2), p(3));
            }
            // Set even without an effect manager, since the sound loop started above needs Stop to
            // end it. For "0,1.5,3000,500,800" the twist gets 1.5 and 3000, the timer is 3500 and
            // the fade-back 800; part 1 is not read.
            timers[kBossScreenPoison] = SumOfTimes(p(3), p(4));
            poisonFadeTime = p(5);
            return;
        }
        case kBossScreenTint: {
            if (parts.size() != 7) {
                return;
            }
            // The colour's bytes in memory order: parts 2, 3, 4, then 1.
            const uint32_t colour = (static_cast<uint32_t>(p(2)) & 0xFFu) |
                                    ((static_cast<uint32_t>(p(3)) & 0xFFu) << 8) |
                                    ((static_cast<uint32_t>(p(4)) & 0xFFu) << 16) |
                                    ((static_cast<uint32_t>(p(1)) & 0xFFu) << 24);
            if (compose != nullptr) {
                compose->StartColorBlend(colour, static_cast<float>(p(5)));
            }
            // For "128,255,0,0,500,2000,300" the colour is 0x800000FF, the blend-in takes 500, the
            // timer is 2500 and the fade-back 300.
            timers[kBossScreenTint] = SumOfTimes(p(5), p(6));
            tintFadeTime = p(7);
            return;
        }
        case kBossScreenRadialBlur: {
            if (parts.size() < 2) {
                return;
            }
            if (compose != nullptr) {
                // The blur's strength and its duration are the same number.
                compose->EnableRadialBlur(true, static_cast<float>(p(1)));
                int32_t width = 0;
                int32_t height = 0;
                compose->GetViewportSize(width, height);
                compose->SetRadialBlurCenter(width / 2, height / 2);
                compose->SetVignettingIntensity(f(2));
            }
            timers[kBossScreenRadialBlur] = p(1);
            return;
        }
        default:
            return;
    }
}

void CBossScreenEffects::Stop(int32_t type) {
    IVisualEffectManager* compose = ScreenCompose();
    switch (type) {
        case kBossScreenRadialBlur:
            if (compose != nullptr) {
                compose->EnableRadialBlur(false, -1.0f);
            }
            return;
        case kBossScreenTint:
            if (compose != nullptr) {
                compose->StartTimedBlendB(tintFadeTime);
            }
            // Cleared after use, so that a later Stop with no tint running, as StopAll may make,
            // doesn't repeat the old fade.
            tintFadeTime = 0;
            return;
        case kBossScreenPoison:
            if (CGameObject* hero = CGameObject::Player()) {
                hero->StopSound(kPoisonSound);
            }
            if (compose != nullptr) {
                compose->RestoreNormalCompose(poisonFadeTime);
            }
            poisonFadeTime = 0;
            return;
        default:
            return;
    }
}

void CBossScreenEffects::Update(int32_t dt) {
    for (auto it = timers.begin(); it != timers.end();) {
        // The test comes before the subtraction: a timer of 100 at 40 a frame goes to 60, 20 and
        // -20, and the fourth update stops the effect. Stop doesn't touch the map, so the iterator
        // stays valid for erase.
        if (it->second <= 0) {
            Stop(it->first);
            it = timers.erase(it);
        } else {
            it->second -= dt;
            ++it;
        }
    }
}

void CBossScreenEffects::StopAll() {
    // Each type is stopped whether or not it has a timer; one that has already ended is stopped
    // again with a fade of 0.
    Stop(kBossScreenPoison);
    Stop(kBossScreenTint);
    Stop(kBossScreenRadialBlur);
    timers.clear();
}
