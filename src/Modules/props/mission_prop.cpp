/*
 * Runs the numbered actions and conditions of a behaviour graph on whatever object targetRef names
 * at that moment. Only ids are stored, so an action that needs the target looks it up again and
 * does nothing when it is gone; action and condition ids without a case here go on to CGameObject.
 * Two lookups stand side by side: Target() takes plain ids only, ResolvedTarget() lets reference
 * codes through as well. Camera, effects and sound come from Services(), the rest from the host,
 * and each is tested for null before use. Explode() rewrites targetRef, so later actions reach the
 * wreck.
 */
#include "mission_prop.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "camera_service.h"
#include "object_services.h"
#include "variant.h"

namespace {

// Not owned: the host has to stay alive until it is replaced or set to null, because the
// destructor of a prop still calls it.
IMissionPropHost* sPropHost = nullptr;

// Accepts one decimal number with nothing after it: "42" and "-7" pass, "42x" and an empty text
// fail. A false result may still have overwritten value, so a caller that goes on has to reset it.
bool ParseInt(const std::string& text, int64_t& value) {
    // c_str() is read only up to the first zero byte, so text behind an embedded one would go
    // unnoticed.
    if (text.empty() || text.find('\0') != std::string::npos) {
        return false;
    }
    // strtoll sets errno on overflow but does not clear it on success; a stale error would reject
    // a good number.
    errno = 0;
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && end != nullptr && *end == '\0';
}

Vec3 Unit(Vec3 v) {
    v.normalize();  // a zero vector stays zero
    return v;
}

}  // namespace

void SetMissionPropHost(IMissionPropHost* host) {
    sPropHost = host;
}

// The defaults are set first and value is written last, so a refused text leaves 100 and -1
// behind. "250|42" gives 250 and 42; "|42" and "250|" both fail, because each side of a bar needs
// a number.
bool ParseFramingText(const std::string& text, float& value, int32_t& objectId) {
    value = 100.0f;
    objectId = -1;
    if (text.empty()) {
        return true;
    }
    if (text.find('\0') != std::string::npos) {
        return false;
    }
    const size_t bar = text.find('|');
    const std::string first = text.substr(0, bar);
    errno = 0;
    char* end = nullptr;
    const float v = std::strtof(first.c_str(), &end);
    // strtof also reads "inf" and "nan", which isfinite refuses; errno catches numbers too large
    // for a float.
    if (first.empty() || end == nullptr || *end != '\0' || errno != 0 || !std::isfinite(v)) {
        return false;
    }
    if (bar != std::string::npos) {
        int64_t id = 0;
        if (!ParseInt(text.substr(bar + 1), id) || id < INT32_MIN || id > INT32_MAX) {
            return false;
        }
        objectId = static_cast<int32_t>(id);
    }
    value = v;
    return true;
}

CMissionProp::CMissionProp(int32_t typeId) : CGameObject(typeId) {}

CMissionProp::~CMissionProp() {
    // Does not depend on markerShown. Action 645 leaves markerKind at -1, so a marker it removed
    // is not removed a second time here.
    if (markerKind != -1 && sPropHost != nullptr) {
        sPropHost->RemoveMiniMapMarker(id, markerKind, *this);
    }
}

CGameObject* CMissionProp::ObjectById(int32_t objectId) const {
    // A plain id: the reference codes -1 to 7 would name other objects.
    if (objectId >= -1 && objectId <= object_ref::kNone) {
        return nullptr;
    }
    CGameObject* self = const_cast<CMissionProp*>(this);
    return FromHost(self->ResolveObjectRef(nullptr, objectId));
}

CGameObject* CMissionProp::Target() const {
    return ObjectById(targetRef);
}

// Hands targetRef on unfiltered: a code such as the initial 0, which Target() turns into null,
// still reaches the resolver.
CGameObject* CMissionProp::ResolvedTarget() {
    return FromHost(ResolveObjectRef(nullptr, targetRef));
}

void CMissionProp::PlayTargetEffect(const std::string& name, bool loop) {
    CGameObject* target = Target();
    IVisualEffectManager* effectManager = Services().effects;
    if (target == nullptr || effectManager == nullptr) {
        return;
    }
    const EffectHandle handle =
        effectManager->Spawn(EffectFamily::kVisual, name, nullptr, target->position, loop);
    if (handle == -1) {
        return;
    }
    // A one-shot effect already over is not kept.
    if (!loop && effectManager->IsFinished(EffectFamily::kVisual, handle)) {
        return;
    }
    // Loops are entered without asking whether they have finished; the handle is the key.
    effects[handle] = EffectEntry{"_NONE_", name};
}

void CMissionProp::ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1,
                                 int32_t param2, int32_t param3, const std::string& text) {
    IGameCamera* camera = Services().gameCamera;
    CGameObject* hero = Player();
    switch (actionId) {
        case 181:
            if (CGameObject* target = ResolvedTarget(); target != nullptr && sPropHost != nullptr) {
                sPropHost->SetCarryTarget(target->id, param1);
            }
            return;
        case 328:
        case 329: {
            float value = 100.0f;
            int32_t framedId = -1;
            if (!ParseFramingText(text, value, framedId)) {
                return;
            }
            // An id in the text takes the place of the target: "300|42" frames object 42 at
            // distance 300, while "300" and "300|-1" both frame the target.
            CGameObject* framed =
                framedId != -1 ? ObjectById(framedId) : Target();
            if (framed == nullptr || camera == nullptr) {
                return;
            }
            CameraFocusRequest request;
            request.targetId = framed->id;
            request.timeMs = param2;
            request.keepPlayer = actionId == 328;
            request.distance = value;
            request.angle = 180.0f;
            request.height = static_cast<float>(param3);
            request.turn = static_cast<float>(param1);
            request.blend = 0.5f;
            camera->FocusOnTarget(request);
            return;
        }
        case 331:
        case 332:
            if (CGameObject* target = Target(); target && hero && camera) {
                // The camera gets the offset from the hero to the target, not a world position.
                camera->FocusOnPoint(target->position - hero->position, false, 180.0f);
            }
            return;
        case 336:
            if (CGameObject* target = Target(); target != nullptr && sPropHost != nullptr) {
                // A negative param3 selects the fixed run from the prop itself with times 2000 and
                // 5000. Otherwise the run starts at the second object and ends param3 above the
                // target, 150 meaning 150 up along z, and param1 and param2 are the times; without
                // a second object nothing starts.
                if (param3 < 0) {
                    sPropHost->StartPointSequence(id, position, target->position, -1, 2000, 5000);
                } else if (CGameObject* from = ObjectById(secondObjectId)) {
                    sPropHost->StartPointSequence(id, from->position,
                                              target->position + Vec3(0, 0, float(param3)), -1,
                                              param1, param2);
                }
            }
            return;
        case 340:
            PlayTargetEffect(text, param1 == 1);
            return;
        case 346:
            // Differs from 340 in the loop test: a param1 of 2 loops here but plays once there.
            PlayTargetEffect(text, param1 != 0);
            return;
        case 341:
            if (CGameObject* target = ResolvedTarget()) {
                target->AttachModelEffect(text, param2 != 0, "_NONE_", param3 == 1, Vec3());
            }
            return;
        case 342:
            if (CGameObject* target = Target()) {
                target->RemoveModelEffect(text);
            }
            return;
        case 343:
            if (CGameObject* target = Target()) {
                target->RemoveEffect(text);
            }
            return;
        case 344:
            if (hero != nullptr) {
                // A param1 below 1 turns the hero to the target, 1 or more to this prop.
                const CGameObject* toward = param1 < 1 ? Target() : this;
                if (toward != nullptr) {
                    hero->FaceDirection(toward->position - hero->position, 0);
                }
            }
            return;
        case 345:
            Explode();
            return;
        case 347:
            if (CGameObject* target = Target()) {
                target->PlayAnimation(text, param1 == 1, true, 0);
            }
            return;
        case 348:
            // Returns rather than breaking out to the default case, so the base class does not see
            // 348.
            return;
        case 352:
            if (sPropHost != nullptr) {
                sPropHost->StartWebDrag(param1 != -1 ? targetRef : -1);
            }
            return;
        case 353:
            if (sPropHost != nullptr) {
                sPropHost->SetQuestTarget(*this, targetRef, text);
            }
            return;
        case 617:
            if (CGameObject* target = ResolvedTarget(); target != nullptr && sPropHost != nullptr) {
                sPropHost->ApproachPoint(target->position);
            }
            return;
        case 643:
        case 644:
            // The first of 643 and 644 wins: once markerShown is set, the other has no effect.
            // Only 643 reads param1, and only 644 highlights.
            if (markerKind != -1 && markerKind != 0 && !markerShown && sPropHost != nullptr) {
                sPropHost->SetMiniMapMarker(id, markerKind, *this,
                                        actionId == 643 ? param1 == 1 : false, actionId == 644);
                markerShown = true;
            }
            return;
        case 645:
            if (markerKind != -1 && markerKind != 0) {
                if (sPropHost != nullptr) {
                    sPropHost->RemoveMiniMapMarker(id, markerKind, *this);
                }
                // With the kind back at -1, 643 and 644 stay without effect until markerKind is
                // assigned again.
                markerKind = -1;
                markerShown = false;
            }
            return;
        case 647:
            for (int32_t linked : linkedIds) {
                if (CGameObject* object = ObjectById(linked)) {
                    object->SetVisible(true);
                    object->active = 1;
                }
            }
            return;
        default:
            CGameObject::ExecuteAction(state, actionId, param1, param2, param3, text);
            return;
    }
}

bool CMissionProp::HeroWithinAngle(int32_t degrees) const {
    CGameObject* self = const_cast<CMissionProp*>(this);
    const CGameObject* target = FromHost(self->ResolveObjectRef(nullptr, targetRef));
    const CGameObject* hero = Player();
    if (target == nullptr || hero == nullptr) {
        return false;
    }
    // Both directions start at the target, so distance plays no part. Where the prop or the hero
    // stands exactly on the target, its vector stays zero and the dot product is 0, which counts
    // as a right angle.
    const Vec3 a = Unit(position - target->position);
    const Vec3 b = Unit(hero->position - target->position);
    const float dot = a.dotProduct(b);
    // Written as a negated range test so that NaN is refused too; acos is defined only from -1 to
    // 1.
    if (!(dot >= -1.0f && dot <= 1.0f)) {
        return false;
    }
    // The cast drops the fraction, so 45.9 degrees still passes a limit of 45.
    return static_cast<int32_t>(std::acos(dot) * 57.295776f) <= degrees;
}

int32_t CMissionProp::EvaluateCondition(CGraphState& state, int32_t conditionId,
                                        const std::vector<CVariant>& arguments) {
    switch (conditionId) {
        case 461: {
            if (targetRef < 0) {
                break;
            }
            int64_t degrees = 0;
            if (!arguments.empty()) {
                if (arguments[0].IsString()) {
                    if (!ParseInt(arguments[0].Text() != nullptr ? arguments[0].Text() : "",
                                  degrees)) {
                        degrees = 0;
                    }
                } else {
                    degrees = arguments[0].ToInt();
                }
            }
            // Clamped before narrowing: 3000000000 becomes 2147483647 and admits any angle, where
            // a plain cast would wrap to a negative limit.
            degrees = std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, degrees));
            return HeroWithinAngle(static_cast<int32_t>(degrees)) ? 1 : 0;
        }
        case 467:
        case 468: {
            bool anyGoneOrMarked = false;
            bool anyUnmarked = false;
            for (int32_t linked : linkedIds) {
                CGameObject* object = ObjectById(linked);
                if (object == nullptr || object->scriptMarkFlag != 0) {
                    anyGoneOrMarked = true;
                } else {
                    anyUnmarked = true;
                }
            }
            // 467 asks whether all linked objects are gone or marked, 468 whether at least one is.
            // One marked and one unmarked give 0 and 1; an empty list gives 1 and 0.
            return (conditionId == 467 ? !anyUnmarked : anyGoneOrMarked) ? 1 : 0;
        }
        default:
            break;
    }
    return CGameObject::EvaluateCondition(state, conditionId, arguments);
}

void CMissionProp::Explode() {
    CGameObject* target = Target();
    if (target == nullptr || sPropHost == nullptr) {
        return;
    }
    // Created before anything is heard or hidden, so a failure leaves the intact target as it was.
    CGameObject* wreck = sPropHost->CreateObject(kWreckTypeId);
    if (wreck == nullptr) {
        return;
    }
    if (IObjectSoundManager* sound = Services().sound) {
        sound->PlaySound("ev_sfx_electrical_box_explosion", target->position, "", 1, 1);
    }
    wreck->PlaceAt(target->position);
    wreck->ApplyMovement();
    wreck->names[0] = names[2];
    wreck->SetVisible(true);
    target->SetVisible(false);
    // Comes last, since the steps above still need the old target, which is hidden here but not
    // destroyed.
    targetRef = wreck->id;
}
