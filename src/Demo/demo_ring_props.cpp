/*
 * Wakes a group of sleeping level objects at one frame, then watches them and prints a line when
 * something changes. Update expects to be called once per frame with a rising number: the wake,
 * the explosion and the held check compare the frame for equality, so a skipped number skips that
 * step. From the wake frame on it checks the action box and the focus trigger, then the zone, the
 * explosion and the hero's hit points. Objects are looked up by id on each call and tested for
 * null rather than kept, and the members remember only what was last seen or already reported.
 */
#include "demo_ring_props.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "game_object.h"
#include "kqf/console.h"
#include "limit_zone.h"
#include "mission_prop.h"
#include "object_components.h"
#include "object_manager.h"
#include "player_camera.h"
#include "trigger_volumes.h"

namespace {

// Whole units, without a "-0" for a value just below zero.
double RingPropUnits(float value) {
    // Rounding -0.3 gives -0.0, which would print as "-0"; adding 0.0 turns it into plain zero and
    // changes no other value.
    return std::round(double(value)) + 0.0;
}

}  // namespace

// Runs the box's list at most once. It waits until the box exists, is active and the hero's
// segment meets it.
void CDemoRingProps::UpdateActionBox(CGameObjectManager& objects, int32_t frame) {
    auto* box = dynamic_cast<CActionBox*>(objects.GetObject(kActionBoxId));
    if (box == nullptr || box->active == 0 || mActionBoxRun || !HeroSegmentInBox(*box)) {
        return;
    }
    mActionBoxRun = true;
    box->ExecuteAction(nullptr, CActionBox::kRunListAction, 0, 0, 0, std::string());
    // The volume is read after the list has run, so the line shows the state the actions left. A
    // missing volume prints as asleep and hidden.
    const auto* volume = dynamic_cast<const CSwingRuleVolume*>(objects.GetObject(kNoSwingVolumeId));
    kqf::Console::Println(
        "[props] frame %d: the hero crosses action box %d, whose list of %zu actions leaves "
        "no-swing volume %d %s and %s",
        frame, kActionBoxId, box->actions.size(), kNoSwingVolumeId,
        volume != nullptr && volume->active != 0 ? "awake" : "asleep",
        volume != nullptr && volume->IsVisible() ? "shown" : "hidden");
}

// Infers crossings from a falling trigger count together with what the camera is framing. The end
// of an earlier framing is handled first, so a framing noticed in this call is not tested for its
// end until the next one.
void CDemoRingProps::UpdateFocusTrigger(CGameObjectManager& objects, int32_t frame) {
    const gamecam::CGameCamera* camera = gamecam::CGameCamera::ExistingInstance();
    // A framing counts as ended when the camera has turned to another target or its elapsed time
    // has reached the duration: 2999 of 3000 ms still runs, 3000 has ended. Without a camera the
    // framing stays pending.
    if (mFramedTarget != -1 && camera != nullptr &&
        (camera->focus.target != mFramedTarget ||
         camera->focus.elapsedMs >= camera->focus.durationMs)) {
        kqf::Console::Println("[props] frame %d: the camera's framing of object %d has ended",
                              frame, mFramedTarget);
        mFramedTarget = -1;
    }
    // This exit stands below the framing check so that the end of the last framing is still
    // reported after the trigger has expired.
    if (mFocusCount == -1) {
        return;
    }
    // A trigger whose last crossing is spent is gone by the frame's end, so
    // its framing is read from the camera.
    const auto* trigger =
        dynamic_cast<const CCameraFocusTrigger*>(objects.GetObject(kFocusTriggerId));
    // A missing trigger, or one whose timeBeforeSleep is 0, counts as having no crossings left.
    const int32_t count = trigger != nullptr && trigger->timeBeforeSleep != 0 ? trigger->count : 0;
    // A lower count alone is not enough; the camera must still be framing the trigger's target.
    // With 1 stored and the trigger gone, the count reads 0, so the crossing is printed here and
    // the expiry just below, both in the same frame.
    if (count < mFocusCount && camera != nullptr && camera->focus.target == mFocusTarget &&
        camera->focus.elapsedMs < camera->focus.durationMs) {
        mFramedTarget = mFocusTarget;
        kqf::Console::Println(
            "[props] frame %d: the hero crosses focus trigger %d, and the camera frames object %d "
            "for %d ms",
            frame, kFocusTriggerId, camera->focus.target, camera->focus.durationMs);
    }
    mFocusCount = count;
    if (count <= 0) {
        mFocusCount = -1;
        kqf::Console::Println("[props] frame %d: focus trigger %d has expired", frame,
                              kFocusTriggerId);
    }
}

void CDemoRingProps::Update(CGameObjectManager& objects, int32_t frame) {
    auto* zone = dynamic_cast<CLimitZone*>(objects.GetObject(kZoneId));
    CGameObject* volume = objects.GetObject(kVolumeId);
    const CGameObject* hero = objects.GetPlayer();
    // The zone, volume, action box and trigger wake through their active flag, while the
    // electrical box is only made visible.
    if (frame == kWakeFrame) {
        if (zone != nullptr) {
            zone->active = 1;
        }
        if (volume != nullptr) {
            volume->active = 1;
        }
        CGameObject* box = objects.GetObject(kBoxId);
        if (box != nullptr) {
            box->SetVisible(true);
        }
        kqf::Console::Println(
            "[props] frame %d: limit zone %s, damage volume %s, electrical box %s", frame,
            zone != nullptr ? "awake" : "missing", volume != nullptr ? "awake" : "missing",
            box != nullptr ? "shown" : "missing");
        CGameObject* actionBox = objects.GetObject(kActionBoxId);
        if (actionBox != nullptr) {
            actionBox->active = 1;
        }
        auto* trigger = dynamic_cast<CCameraFocusTrigger*>(objects.GetObject(kFocusTriggerId));
        if (trigger != nullptr) {
            trigger->active = 1;
            // The count at waking is the baseline against which UpdateFocusTrigger sees the first
            // crossing; the -1 set for a missing trigger switches that tracking off.
            mFocusCount = trigger->count;
            mFocusTarget = trigger->targetId;
        } else {
            mFocusCount = -1;
        }
        kqf::Console::Println("[props] frame %d: action box %s, focus trigger %s", frame,
                              actionBox != nullptr ? "awake" : "missing",
                              trigger != nullptr ? "awake" : "missing");
        if (hero != nullptr && hero->combat != nullptr) {
            // Taken at the wake so that damage from before it is not reported as a change.
            mHeroHitPoints = hero->combat->GetCombatValue();
        }
    }
    // The wake frame itself passes this test, so the checks below already run in the frame that
    // woke the objects.
    if (frame < kWakeFrame) {
        return;
    }
    UpdateActionBox(objects, frame);
    UpdateFocusTrigger(objects, frame);
    // The latch limits the report to the first closing, even if the zone stays closed for many
    // frames.
    if (zone != nullptr && zone->IsClosed() && !mZoneClosed) {
        mZoneClosed = true;
        std::string walls;
        for (const int32_t id : zone->WallIds()) {
            // A wall id without an object adds no position, so the line can count more walls than
            // it lists places.
            if (const CGameObject* wall = objects.GetObject(id)) {
                char text[64];
                std::snprintf(text, sizeof(text), " (%.0f, %.0f, %.0f)",
                              RingPropUnits(wall->position.x), RingPropUnits(wall->position.y),
                              RingPropUnits(wall->position.z));
                walls += text;
            }
        }
        kqf::Console::Println(
            "[props] frame %d: limit zone %d closed around the hero with %zu "
            "walls at%s",
            frame, kZoneId, zone->WallIds().size(), walls.c_str());
        const SceneNodeRef& aura = zone->VisualNode();
        // Both the node and an effect entry are needed: the first entry supplies the printed name,
        // and begin() of an empty container must not be dereferenced.
        if (aura != nullptr && !zone->modelEffects.empty()) {
            const Vec3 at = aura->getPosition();
            const Vec3 by = aura->getScale();
            kqf::Console::Println(
                "[props] frame %d: limit zone %d shows its aura %s at (%.0f, %.0f, %.0f) scaled "
                "(%.0f, %.0f, %.0f)",
                frame, kZoneId, zone->modelEffects.begin()->second.effectName.c_str(),
                RingPropUnits(at.x), RingPropUnits(at.y), RingPropUnits(at.z), RingPropUnits(by.x),
                RingPropUnits(by.y), RingPropUnits(by.z));
        } else {
            kqf::Console::Println("[props] frame %d: limit zone %d shows no aura", frame, kZoneId);
        }
    }
    if (frame == kExplodeFrame) {
        if (auto* prop = dynamic_cast<CMissionProp*>(objects.GetObject(kBoxPropId))) {
            prop->ExecuteAction(nullptr, 345, 0, 0, 0, std::string());
            const CGameObject* box = objects.GetObject(kBoxId);
            // The target is read after the action, because the explosion is recognised by the prop
            // pointing at a different object. If it still points at box 312303, or at nothing that
            // exists, the box is reported as not exploded.
            const CGameObject* wreck = objects.GetObject(prop->GetTargetRef());
            if (wreck != nullptr && wreck != box) {
                kqf::Console::Println(
                    "[props] frame %d: electrical box %d explodes into wreck %d (type %d) at "
                    "(%.0f, %.0f, %.0f), %s, and the prop now targets the wreck",
                    frame, kBoxId, wreck->id, wreck->typeId, RingPropUnits(wreck->position.x),
                    RingPropUnits(wreck->position.y), RingPropUnits(wreck->position.z),
                    box != nullptr && !box->IsVisible() ? "the box hidden" : "the box still shown");
            } else {
                kqf::Console::Println("[props] frame %d: electrical box %d did not explode", frame,
                                      kBoxId);
            }
        }
    }
    if (frame == kHeldFrame && zone != nullptr && hero != nullptr) {
        kqf::Console::Println(
            "[props] frame %d: the hero at (%.0f, %.0f), %s limit zone %d", frame,
            RingPropUnits(hero->position.x), RingPropUnits(hero->position.y),
            zone->GetWorldBoundingBox().isPointInside(hero->position) ? "held inside" : "outside",
            kZoneId);
    }
    if (hero != nullptr && hero->combat != nullptr) {
        const int32_t hitPoints = hero->combat->GetCombatValue();
        if (hitPoints != mHeroHitPoints) {
            // The number in the text repeats kVolumeId by hand, so the two have to change
            // together.
            kqf::Console::Println("[props] frame %d: the hero's hit points %d -> %d%s", frame,
                                  mHeroHitPoints, hitPoints,
                                  CDamageVolume::CurrentVolumeId() == kVolumeId
                                      ? ", hit by damage volume 312302"
                                      : "");
            mHeroHitPoints = hitPoints;
        }
    }
}
