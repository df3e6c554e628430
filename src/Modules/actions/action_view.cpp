// Graph actions of the player camera's framing, the screen's post effects,
// the game's time scale, the sky, the 3D mission marker and the weather
// presets.
#include <cstdint>

#include "action_bodies.h"
#include "action_services.h"
#include "camera_service.h"
#include "city_objects.h"
#include "main_character.h"
#include "motion_component.h"
#include "object_actions.h"
#include "settings_manager.h"

namespace {

constexpr float kFocusAngle = 180.0f;
constexpr float kFocusBlend = 0.5f;
constexpr float kCameraAnimationBlend = 0.2f;
// PlayWeather uses this for a time of zero or less, whereas 528 and 529 use it only for a negative
// time and pass zero on.
constexpr int32_t kDefaultBlendMs = 3000;
// Group and mask of the collision world's ground, as the ground effect's ray
// asks it.
constexpr int32_t kGroundRayGroup = 55;
// How far above the fallback height the ground ray starts. The ray ends at that fallback height,
// so ground lying lower is not found.
constexpr float kGroundRayHeight = 1500.0f;

// One weather preset: which colour targets it moves and the sound it plays.
// A target the preset leaves alone has no words.
struct WeatherPreset {
    // The first pair has no flag because each preset sets it.
    uint32_t pair1[2];
    // Separate flags say whether a target is moved, since zero is itself a possible colour word
    // and could not mark an absent one.
    bool hasColor2;
    uint32_t color2;
    bool hasPair3;
    uint32_t pair3[2];
    bool hasColor4;
    uint32_t color4;
    const char* sound;
};

// Row order is the preset number minus one, so preset 1 is the first row. Adding a row also means
// raising the upper bound of 4 in PlayWeather, otherwise the new number still selects the
// thunderstorm.
constexpr WeatherPreset kWeatherPresets[] = {
    {{0xFF6E0000u, 0xFF6E0000u}, false, 0, false, {0, 0}, false, 0, nullptr},
    {{0xFF5A7A00u, 0xFFC87695u},
     true,
     0x00040014u,
     true,
     {0x004E7600u, 0x003F5600u},
     true,
     0x00005690u,
     nullptr},
    {{0xFF565672u, 0xFFB13F23u}, false, 0, true, {0xFFFFFF10u, 0xFF7A626Au}, false, 0, nullptr},
    {{0xFF565672u, 0xFFB13F23u},
     true,
     0x00000014u,
     true,
     {0xFFFFFF10u, 0x00854700u},
     true,
     0x002B6E00u,
     nullptr},
};
// Any other preset number is the thunderstorm.
constexpr WeatherPreset kThunderstorm = {
    {0xFF890081u, 0xFF6E0000u},          false, 0, false, {0, 0}, false, 0,
    "ev_sfx_weather_change_thunderstorm"};

// Targets the chosen preset leaves out get no call here, so this function does not reset what an
// earlier preset did to them.
void PlayWeather(IActionScreen& screen, int32_t preset, int32_t blendMs) {
    // Preset 3 reads row 2; 0, 5 or a negative number fails the range test and takes the
    // thunderstorm, so the table is never indexed out of bounds.
    const WeatherPreset& chosen =
        preset >= 1 && preset <= 4 ? kWeatherPresets[preset - 1] : kThunderstorm;
    const int32_t ms = blendMs > 0 ? blendMs : kDefaultBlendMs;
    screen.BlendColorPair1(chosen.pair1[0], chosen.pair1[1], ms);
    if (chosen.hasPair3) {
        screen.BlendColorPair3(chosen.pair3[0], chosen.pair3[1], ms);
    }
    if (chosen.hasColor2) {
        screen.BlendColor2(chosen.color2, ms);
    }
    if (chosen.hasColor4) {
        screen.BlendColor4(chosen.color4, ms);
    }
    // Of the presets defined here only the thunderstorm has a sound; the others hold a null name
    // and stay silent.
    if (chosen.sound != nullptr) {
        if (IObjectSoundManager* sound = CGameObject::Services().sound) {
            // A one-shot that nobody stops: the handle is dropped at once.
            sound->PlaySound(chosen.sound, Vec3(), std::string(), 1, 1);
        }
    }
}

// The result starts at 0, which is also what the caller gets when there is no settings manager.
float QuestConfigFloat(const char* group, const char* key) {
    float value = 0.0f;
    if (const CSettingsManager* settings = CSettingsManager::GetInstance()) {
        settings->GetFloat(group, FixedString128(key), value, FixedString128("QuestConfig"));
    }
    return value;
}

// Shared by 416 and the ground effect; without an effect manager nothing is spawned.
void PlayEffectAt(const std::string& name, const Vec3& position) {
    if (IVisualEffectManager* effects = CGameObject::Services().effects) {
        effects->Spawn(EffectFamily::kVisual, name, nullptr, position, false);
    }
}

// An effect on the ground beside the hero: ahead of it, turned left by 30
// degrees and then right by one of three angles, at the ground's height.
void GroundEffectNearHero(const ActionCall& c) {
    CMainCharacter* hero = HeroObject();
    if (hero == nullptr) {
        return;
    }
    const Vec3 facing = action::Horizontal(hero->forward);
    const Vec3 reach = facing * static_cast<float>(c.p2);
    const float cosine = 0.8660254f;
    const float sine = 0.5f;
    // The 30 degree turn written out with its cosine and sine: a reach of (100, 0) becomes about
    // (86.6, 50). The height part passes through unchanged.
    Vec3 offset(reach.x * cosine - reach.y * sine, reach.x * sine + reach.y * cosine, reach.z);
    const int32_t k = action::RandomIndex(3);
    // With k of 0, 1 or 2 the second turn is -60, -30 or -20 degrees. Together with the first turn
    // of +30 the effect ends up 30 degrees to the right, straight ahead, or 10 degrees to the
    // left. The + 1 keeps the divisor from being zero.
    offset = action::RotateCounterClockwise(offset, -60 / (k + 1));
    // p1 is a drop below the hero, so a larger value means a lower point. With the hero at height
    // 200 and p1 at 100, the fallback is 100 and the ray runs from 1600 down to 100.
    const float groundZ = hero->position.z - static_cast<float>(c.p1);
    Vec3 point(hero->position.x + offset.x, hero->position.y + offset.y, groundZ);
    if (ICollisionWorld* collision = CGameObject::Services().collision) {
        Vec3 hit;
        Vec3 normal;
        const Vec3 from(point.x, point.y, groundZ + kGroundRayHeight);
        // The ray goes straight down over the chosen point. The hero's own collision object is
        // handed over to be ignored, because with a small p2 the point lies close enough for the
        // hero's body to be hit instead of the ground.
        if (collision->RayTestIgnoring(
                from, point, kGroundRayGroup, kGroundRayGroup, hit, normal,
                hero->motion != nullptr ? hero->motion->GetCollisionObject() : nullptr, nullptr)) {
            // Only the height is taken from the hit; without a hit, or without a collision world,
            // the fallback height stays.
            point.z = hit.z;
        }
    }
    // p3 decides where the effect name comes from: 1 or more takes the action's text, anything
    // less the calling object's own effect.
    PlayEffectAt(c.p3 >= 1 ? c.text : c.self.OwnEffectName(), point);
}

// The framing of ids 328 and 329: "distance|flag2|turn", each field with its
// default when it is missing.
void FocusWithText(const ActionCall& c, IGameCamera& camera) {
    // p1 is resolved through the quest's locals and then its target; if that yields -1, the camera
    // frames the calling object.
    int32_t reference = action::QuestLocal(c.self, c.p1, action::QuestRef::kLocalThenTarget);
    if (reference == -1) {
        reference = c.self.id;
    }
    // An empty text is not split at all, so the field count is zero and each default below
    // applies.
    const std::vector<std::string> fields =
        c.text.empty() ? std::vector<std::string>() : action::SplitList(c.text, '|');
    CameraFocusRequest request;
    request.targetId = reference;
    request.timeMs = c.p2;
    // The only difference between the two ids: 328 sets keepPlayer, 329 does not.
    request.keepPlayer = c.id == 328;
    request.mode = 0;
    // A missing second field means true, so only a field that reads as 0 turns the flag off.
    // "60|0|45" gives distance 60, flag2 off and turn 45; "60" gives distance 60, flag2 on and
    // turn 0.
    request.flag2 = fields.size() < 2 || action::FieldInt(fields[1]) != 0;
    request.distance = static_cast<float>(fields.empty() ? 100 : action::FieldInt(fields[0]));
    request.angle = kFocusAngle;
    request.height = static_cast<float>(c.p3);
    request.turn = static_cast<float>(fields.size() < 3 ? 0 : action::FieldInt(fields[2]));
    request.blend = kFocusBlend;
    camera.FocusOnTarget(request);
}

// Handles the camera ids only. ViewAction also passes the screen ids through here, and they must
// fall to the default without effect.
void CameraAction(const ActionCall& c, IGameCamera& camera) {
    CGameObject& self = c.self;
    const int32_t p1 = c.p1;
    const int32_t p2 = c.p2;
    const int32_t p3 = c.p3;
    switch (c.id) {
        case 326: {
            // -1 picks each default here, so the camera sees the values it
            // is to use.
            auto pick = [](int32_t value, int32_t fallback) {
                return value == -1 ? fallback : value;
            };
            // Only -1 asks for a default; a 0 is passed on as 0.
            camera.Shake(pick(p1, IGameCamera::kDefaultShakeMs),
                         pick(p2, IGameCamera::kDefaultShakeStrength),
                         pick(p3, IGameCamera::kDefaultShakeSecondStrength),
                         action::FieldInt(c.text) != 0);
            return;
        }
        case 327:
            camera.StopShake();
            return;
        case 328:
        case 329:
            FocusWithText(c, camera);
            return;
        case 330:
            camera.ClearFocus();
            return;
        case 331:
            if (CGameObject* object = ResolveReference(self, p1)) {
                if (CMainCharacter* hero = HeroObject()) {
                    // The camera is given the offset from the hero to the object, not a world
                    // position: hero at (10, 0, 0) and object at (30, 5, 0) give (20, 5, 0). Hence
                    // both objects are needed, and the action does nothing if either is missing.
                    camera.FocusOnPoint(object->position - hero->position, false, kFocusAngle);
                }
            }
            return;
        case 333:
            camera.SetSideShot(self.id);
            return;
        case 334:
            camera.RebindPlayerCamera(-1);
            return;
        case 335: {
            // Resolved in two steps: QuestLocal turns the parameter into an id, then
            // ResolveReference turns that id into an object. The shot is set only when both ends
            // exist.
            CGameObject* from =
                ResolveReference(self, action::QuestLocal(self, p1, action::QuestRef::kLocal));
            CGameObject* to =
                ResolveReference(self, action::QuestLocal(self, p2, action::QuestRef::kLocal));
            if (from != nullptr && to != nullptr) {
                // The shot is registered under the calling object's id, and a p3 below 1 is
                // replaced by 5000.
                camera.SetFixedShot(self.id, from->position, to->position, -1.0f, 1.0f,
                                    p3 >= 1 ? p3 : 5000);
            }
            return;
        }
        case 338: {
            CGameObject* object = ResolveReference(
                self, action::QuestLocal(self, p1, action::QuestRef::kLocalThenTarget));
            if (object == nullptr) {
                return;
            }
            const std::vector<std::string> fields = action::SplitList(c.text, '|');
            const int32_t value = action::FieldInt(fields[0]);
            // One field follows the object by its id. With a second field the camera gets a point
            // instead, worked out once from the object's present position and raised by that
            // field: "0|50" looks 50 units above it.
            if (fields.size() < 2) {
                camera.LookAtObject(object->id, static_cast<float>(p2), static_cast<float>(p3),
                                    value);
            } else {
                const Vec3 point =
                    object->position +
                    Vec3(0.0f, 0.0f, static_cast<float>(action::FieldInt(fields[1])));
                camera.LookAtPoint(point, static_cast<float>(p2), static_cast<float>(p3), value);
            }
            return;
        }
        case 339:
            // The parameters swap their usual roles: p2 is the flag and p1 the duration, where -1
            // means 1000 and 0 stays 0.
            camera.EndDialogFraming(p2 != 0, p1 == -1 ? 1000 : p1);
            return;
        case 349:
            camera.FocusAhead(p1 == -1 ? kFocusAngle : static_cast<float>(p1));
            return;
        case 350: {
            CGameObject* object = action::ObjectById(p1);
            if (object == nullptr) {
                return;
            }
            // Fields not assigned below keep the defaults of CameraFocusRequest, so a change to
            // those defaults also changes this framing.
            CameraFocusRequest request;
            request.targetId = object->id;
            request.timeMs = p3;
            request.keepPlayer = true;
            request.distance = 30.0f;
            request.angle = kFocusAngle;
            request.blend = kFocusBlend;
            camera.FocusOnTarget(request);
            return;
        }
        case 358: {
            // Here the object comes from p3 and p1 is handed to the camera. An id without an
            // object resets the view direction instead of leaving it as it was.
            CGameObject* object = action::ObjectById(p3);
            if (object == nullptr) {
                camera.ResetViewDirection(p1);
            } else if (object->IsNpcCar()) {
                // The IsNpcCar test is what makes this cast valid. A car is viewed along its line
                // of travel and also becomes the chase target; another object only lends its
                // normalised forward vector.
                camera.SetViewDirection(static_cast<CNpcCar*>(object)->direction, 0, p1);
                camera.SetChaseTarget(true, object->id);
            } else {
                camera.SetViewDirection(action::Normalised(object->forward), 0, p1);
            }
            return;
        }
        case 359:
            camera.ReleaseViewDirection();
            // The chase target set by 358 is dropped only when the text matches exactly; with
            // another text the view direction is released but the chase target is kept.
            if (c.text == "chase_mission") {
                camera.SetChaseTarget(false, -1);
            }
            return;
        case 420:
            camera.BlendFov(static_cast<float>(p1), p2);
            return;
        case 421:
            camera.RestoreFov(p1);
            return;
        case 451:
            camera.PlayAnimation(c.text, -1, kCameraAnimationBlend);
            return;
        case 452:
            if (CGameObject* object = ResolveReference(self, p1)) {
                // Same animation call as 451, but bound to an object's id where 451 passes -1. If
                // the reference finds no object, no animation is played.
                camera.PlayAnimation(c.text, object->id, kCameraAnimationBlend);
            }
            return;
        case 469:
            camera.SetPresetName(c.text);
            return;
        case 470:
            camera.SetPresetName(std::string());
            return;
        case 471:
            camera.Reset();
            return;
        case 658:
            camera.BlendViewValue(static_cast<float>(p1), p2);
            return;
        default:
            return;
    }
}

// Handles the screen ids; the camera ids arrive here too and end in the default. The effect
// manager may be null, so the cases that use it test it first.
void ScreenAction(const ActionCall& c, IActionScreen& screen) {
    const int32_t p1 = c.p1;
    const int32_t p2 = c.p2;
    IVisualEffectManager* effects = CGameObject::Services().effects;
    switch (c.id) {
        case 364:
            screen.SetVignetting(true);
            // The colour is read from the settings at each call, so no copy is held between
            // missions.
            screen.SetFinishTint(QuestConfigFloat("MissionFinishEffectColor", "R"),
                                 QuestConfigFloat("MissionFinishEffectColor", "G"),
                                 QuestConfigFloat("MissionFinishEffectColor", "B"),
                                 QuestConfigFloat("MissionFinishEffectColor", "A"));
            return;
        case 365:
            screen.SetVignetting(false);
            return;
        case 366:
            screen.SetSaturation(true);
            screen.SetSaturationAmount(1.0f);
            return;
        case 367:
            screen.SetSaturation(false);
            return;
        case 527:
            PlayWeather(screen, p1, p2);
            return;
        case 528:
            // Only a negative p1 picks the default; 0 goes through as a blend time of zero, unlike
            // the weather presets.
            screen.StartTimedBlend(0, p1 < 0 ? kDefaultBlendMs : p1);
            return;
        case 529:
            screen.RestoreColorPair3(p1 < 0 ? kDefaultBlendMs : p1);
            return;
        case 531:
            // p1 is in milliseconds and the screen takes seconds: 1500 becomes 1.5.
            screen.EnableTwist(c.text, static_cast<float>(p1) * 0.001f, p2);
            return;
        case 532:
            screen.RestoreNormalCompose(static_cast<float>(p1) * 0.001f);
            return;
        case 558:
            screen.SetTimeScale(p1, p2, 0);
            return;
        case 559:
            screen.ResetTimeScale();
            return;
        case 592:
            screen.SetSkyTexture(c.text, p1 != 0);
            return;
        case 619: {
            // The time scale is set before the effect manager is tested, so it changes even when
            // no blur can be shown. It reads p2 and p3, not p1 and p2 as in 558, because p1 holds
            // the blur factor.
            screen.SetTimeScale(p2, c.p3, 0);
            if (effects == nullptr) {
                return;
            }
            effects->EnableRadialBlur(true, static_cast<float>(action::FieldInt(c.text)));
            int32_t x = 0;
            int32_t y = 0;
            CMainCharacter* hero = HeroObject();
            IObjectCamera* view = CGameObject::Services().camera;
            // The blur is centred on the hero only if the projection succeeds; otherwise x and y
            // say nothing useful and the centre is left as it was.
            if (hero != nullptr && view != nullptr &&
                view->ProjectToScreen(hero->GetFocusPoint(), x, y)) {
                effects->SetRadialBlurCenter(x, y);
            }
            // p1 is in hundredths: 50 gives a factor of 0.5.
            effects->SetRadialBlurFactor(static_cast<float>(p1) * 0.01f);
            return;
        }
        case 620:
            // Undoes both halves of 619. The time scale is reset outside the null test, so time
            // returns to normal even without an effect manager.
            if (effects != nullptr) {
                effects->EnableRadialBlur(false, -1.0f);
            }
            screen.ResetTimeScale();
            return;
        case 655:
            if (CGameObject* object = ResolveReference(c.self, p1)) {
                // The second argument is 1 when p2 is -1 and 2 for other values, 0 included.
                screen.SetMissionMarker(object->id, p2 == -1 ? 1 : 2, 0);
            }
            return;
        case 656:
            screen.ClearMissionMarker();
            return;
        default:
            return;
    }
}

// The two effect ids are settled first and return, as they need neither the game camera nor the
// screen service.
void ViewAction(const ActionCall& c) {
    switch (c.id) {
        case 416:
            PlayEffectAt(c.text, c.self.position);
            return;
        case 603:
            GroundEffectNearHero(c);
            return;
        default:
            break;
    }
    // The remaining ids are offered to the camera and then to the screen, each ignoring ids it has
    // no case for. An id must therefore have a case in only one of them, or it would act twice.
    // The two are independent: a missing camera does not stop the screen actions, nor the reverse.
    if (IGameCamera* camera = CGameObject::Services().gameCamera) {
        CameraAction(c, *camera);
    }
    ActionServices* services = GetActionServices();
    if (services != nullptr && services->screen != nullptr) {
        ScreenAction(c, *services->screen);
    }
}

}  // namespace

void RegisterViewActions(CActionTable& table) {
    // One handler serves all these ids, so a new id needs an entry here and a case in ViewAction,
    // CameraAction or ScreenAction.
    table.Register({326, 327, 328, 329, 330, 331, 333, 334, 335, 338, 339, 349, 350, 358,
                    359, 364, 365, 366, 367, 416, 420, 421, 451, 452, 469, 470, 471, 527,
                    528, 529, 531, 532, 558, 559, 592, 603, 619, 620, 655, 656, 658},
                   ViewAction);
}
