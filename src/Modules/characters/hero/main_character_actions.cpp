// The hero's behaviour-graph actions: speed, jumps, the moves onto, along
// and off walls, the follow-ups of a swing release, the finish-move meter,
// the hand lines tied to another object's bone, respawning and pickups.
#include <cmath>
#include <limits>

#include "action_services.h"
#include "combat.h"
#include "game_camera.h"
#include "hero_conditions.h"
#include "main_character.h"
#include "menu_service.h"
#include "motion_component.h"
#include "object_manager.h"
#include "states/ground_states.h"
#include "states/hero_state.h"
#include "vertix/logger.h"
#include "web_line.h"

namespace {

using hero_state::kUp;

// MoveToRespawnPoint accepts either of these two object types as a marker and treats them alike.
constexpr int32_t kRespawnMarkerType = 20005;
constexpr int32_t kRespawnMarkerTypeB = 130015;
constexpr int32_t kFinishMeterWidget = 12;
constexpr float kDefaultJumpSpeed = -1800.0f;
// A respawn this far from the hero (horizontally) searches ground on the
// way, in steps of the second, with the ray mask of the third.
constexpr float kGroundSearchDistance = 5000.0f;
constexpr float kGroundSearchStep = 1000.0f;
constexpr int32_t kGroundSearchMask = 0x77;

// Gives null when there is no object manager, so callers have one test to make before they touch
// the object.
CGameObject* ActionObject(int32_t id) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    return manager != nullptr ? manager->GetObject(id) : nullptr;
}

// BlendToUpAxis takes three plain floats, so the vector is unpacked first. The camera instance
// must already exist when this is called.
void CameraBlendUp(const Vec3& up, bool wall, float seconds) {
    const float axis[3] = {up.x, up.y, up.z};
    CGameCamera::GetInstance()->BlendToUpAxis(axis, wall, seconds);
}

}  // namespace

// The gravity start speed of a ground jump: the text must name the key
// exactly; anything else jumps at -1800 without a lookup.
float HeroJumpStartSpeed(const std::string& origin) {
    // Two texts may share a key: "Dash" jumps with the same setting as "FromRunHold".
    static constexpr struct {
        const char* text;
        const char* key;
    } kJumpKeys[] = {
        {"FromIdle", "FromIdleGravitySpeed"}, {"FromIdleHold", "FromIdleHoldGravitySpeed"},
        {"FromRun", "FromRunGravitySpeed"},   {"FromRunHold", "FromRunHoldGravitySpeed"},
        {"Dash", "FromRunHoldGravitySpeed"},
    };
    // The whole string is compared, with case, so "FromIdleHold" does not stop at the "FromIdle"
    // row and "fromidle" matches nothing.
    for (const auto& row : kJumpKeys) {
        if (origin == row.text) {
            return HeroSettingFloat("Jump", row.key);
        }
    }
    return kDefaultJumpSpeed;
}

// What p1, p2, p3 and text mean depends on the action id. Each case handled here returns, so the
// base class sees only the ids this switch does not list. A new case that should also run the base
// behaviour has to break instead of returning.
void CMainCharacter::ExecuteAction(CGraphState* state, int32_t actionId, int32_t p1, int32_t p2,
                                   int32_t p3, const std::string& text) {
    const ObjectServices& services = Services();
    switch (actionId) {
        case 346:
            // The pull's target, -1 once the pull is over.
            pullTargetId = p1;
            return;
        case 158:
            if (motion != nullptr) {
                motion->SetSpeed(static_cast<float>(p1));
            }
            return;
        case 162:
            PlaySwingOutToParachute();
            return;
        case 192:
            EnterWallIdle();
            return;
        case 193:
            WallMoveToGround();
            return;
        case 194:
        case 195:
            WallWalkToRun();
            return;
        case 196: {
            // Stick to the wall.
            if (wallNormal.z >= -0.8f) {
                // On walls and moderate overhangs the hero faces world up: a normal of (1, 0, 0)
                // has z = 0 and takes this branch. The last argument is a blend time in
                // milliseconds.
                SetOrientation(kUp, wallNormal, 100);
            } else {
                // Under a ceiling, say with normal (0, 0, -1), world up is parallel to the normal
                // and cannot serve as a facing, so the current one is kept.
                SetOrientation(forward, wallNormal, 100);
            }
            // The offset is added to the present position, so each run of the action asks for
            // another toWallDist outwards.
            MoveTo(position + wallNormal * toWallDist);
            return;
        }
        case 198:
            JumpOutOfWall();
            return;
        case 199:
            // Step off a surface.
            if (std::fabs(forward.x) <= 1e-6f && std::fabs(forward.y) <= 1e-6f) {
                // A hero facing straight up or down has no horizontal heading to stand with, so it
                // is turned to face the surface: normal (1, 0, 0) gives facing (-1, 0, 0). With
                // any real horizontal part, the orientation is left alone.
                SetOrientation(-wallNormal, kUp, 0);
            }
            MoveTo(position + wallNormal * 5.0f);
            return;
        case 200: {
            const float speed = HeroJumpStartSpeed(text);
            if (motion != nullptr) {
                // The cast drops the fraction, so a setting of -1550.7 starts the jump at -1550.
                motion->SetSpeedAndAcceleration(static_cast<int32_t>(speed), -1);
            }
            if (services.sound != nullptr) {
                // The emitter is let go at once; the sound plays on.
                services.sound->PlaySound("ev_duruduver_jump", position, "", 1, 0);
            }
            // The start is recorded even without a motion component or a sound service, so readers
            // of these two fields can rely on them after the action.
            jumpStarted = true;
            jumpStartPos = position;
            return;
        }
        case 203:
            MoveToRespawnPoint();
            return;
        case 292: {
            // This guards every phase of the meter, the closing ones included: with something else
            // on top of the HUD, neither the meter, the time scale nor the target changes.
            if (!IsIngameHudOnTop()) {
                return;
            }
            HudWidgetState* meter = services.hud != nullptr
                                        ? services.hud->GetWidgetByIndex(kFinishMeterWidget)
                                        : nullptr;
            IActionScreen* screen =
                services.actions != nullptr ? services.actions->screen : nullptr;
            CGameObject* target = combat != nullptr ? combat->GetTarget() : nullptr;
            // p1 picks the phase: 1 shows the meter and changes the time scale, 2 settles the move
            // and resets the time scale. Any other value just hides the meter and touches neither
            // time nor target.
            if (p1 == 1) {
                if (meter != nullptr) {
                    meter->visible = 1;
                    meter->widgetFlagA = 1;
                }
                if (screen != nullptr) {
                    screen->SetTimeScale(4, 100000, 0);
                }
                keepLockTarget = true;
            } else if (p1 == 2) {
                // A missing meter counts as 0 percent and so skips the animation. The limit is
                // inclusive: 66 plays it, 65 does not.
                const int32_t percent = meter != nullptr ? meter->gaugeValue : 0;
                if (percent >= 66 && target != nullptr) {
                    target->PlayAnimation("combat_finishmove01_a3", false, true, 0);
                }
                if (meter != nullptr) {
                    meter->visible = 0;
                }
                if (screen != nullptr) {
                    screen->ResetTimeScale();
                }
                // The target falls whatever the meter shows: a low meter only
                // skips the finishing animation.
                if (target != nullptr && target->combat != nullptr) {
                    target->combat->SetHitPoints(0);
                }
            } else if (meter != nullptr) {
                meter->visible = 0;
            }
            return;
        }
        // Here p1 chooses the hand, p2 the object (-1 for the current combat target) and text the
        // bone. A named bone must exist, while an empty text falls back to "Bip001" and then to
        // the object's root node.
        case 301: {
            CGameObject* object =
                p2 == -1 ? (combat != nullptr ? combat->GetTarget() : nullptr) : ActionObject(p2);
            if (object == nullptr) {
                return;
            }
            vertix::scene::ISceneNode* node = nullptr;
            if (!text.empty()) {
                node = FindChildNodeNoCase(object->sceneNode.get(), text.c_str());
                if (node == nullptr) {
                    // The lines need a node to hang on.
                    vertix::logf(vertix::ELL_WARNING,
                                 "hero: no node \"%s\" on object %d for the hand lines",
                                 text.c_str(), object->id);
                    return;
                }
            } else {
                node = FindChildNodeNoCase(object->sceneNode.get(), "Bip001");
                if (node == nullptr) {
                    node = object->sceneNode.get();
                }
            }
            for (int32_t hand : {0, 1}) {
                // 0 means the right hand alone and 1 the left alone; any other value means both.
                // With p1 = 1, hand 0 is skipped and hand 1 runs; with p1 = -1 the second test
                // fails and neither is skipped.
                if (p1 != hand && (p1 == 0 || p1 == 1)) {
                    continue;
                }
                CWebLine* line = CreateWebLine(hand, 0);
                // When no line is created, the hand keeps whatever its slot held before.
                if (line == nullptr) {
                    continue;
                }
                (hand == 0 ? rightHandLine : leftHandLine) = line;
                if (node != nullptr) {
                    // The line is placed at the node before it is tied to it.
                    line->MoveTo(PlacedNodePosition(*node));
                    line->SetEndNode(node);
                }
            }
            return;
        }
        case 302:
            for (int32_t hand : {0, 1}) {
                if (p1 != hand && (p1 == 0 || p1 == 1)) {
                    continue;
                }
                // A reference to the member pointer, so that clearing the slot below clears the
                // hero's own field and not a copy.
                CWebLine*& slot = hand == 0 ? rightHandLine : leftHandLine;
                if (slot != nullptr) {
                    CWebLine* line = slot;
                    // The slot is emptied before the line is expired, so nothing that runs during
                    // the expiry can reach the line through the hero.
                    slot = nullptr;
                    ExpireObject(line);
                }
            }
            return;
        case 360:
            ProcessDefeatedEnemies(true);
            leftHandLine = nullptr;
            rightHandLine = nullptr;
            return;
        case 563:
            // ShootWeb is called through the derived combat class. The cast gives null both for no
            // combat component and for one of another kind, and the action then does nothing.
            if (auto* fighter = dynamic_cast<CCharacterCombat*>(combat.get())) {
                fighter->ShootWeb("Bip001_R_Hand", "block.bdae", -1.0f);
            }
            return;
        case 678:
            CollectHeldPickup();
            return;
        default:
            break;
    }
    CGameObject::ExecuteAction(state, actionId, p1, p2, p3, text);
}

void CMainCharacter::EnterScriptedMode() {
    CGameObject::EnterScriptedMode();
    // Speed and the speed/acceleration pair are both zeroed, after the base class has switched
    // modes, so that motion left over from play does not carry into the script.
    if (motion != nullptr) {
        motion->SetSpeed(0.0f);
        motion->SetSpeedAndAcceleration(0, 0);
    }
}

void CMainCharacter::LeaveScriptedMode() {
    CGameObject::LeaveScriptedMode();
    if (motion != nullptr) {
        // The same pair of -1 values that WallMoveToGround passes once the hero is off the wall,
        // in place of the zeros set on entry.
        motion->SetSpeedAndAcceleration(-1, -1);
    }
}

// Advances one step per call, chosen by the animation now playing. Repeated calls can walk a
// chain: "swing_out_headdown1", its "_to_parachute" version, "swing_parachute", then
// "swing_out_parachute_to_dive". An animation outside the table is left playing.
void CMainCharacter::PlaySwingOutToParachute() {
    static constexpr struct {
        const char* playing;
        const char* next;
    } kFollowUps[] = {
        {"swing_out_headdown1", "swing_out_headdown1_to_parachute"},
        {"swing_out_headdown2", "swing_out_headdown2_to_parachute"},
        {"swing_out_headdown3", "swing_out_headdown3_to_parachute"},
        {"swing_out_headdown4", "swing_out_headdown4_to_parachute"},
        {"swing_basic_fail", "swing_parachute"},
        {"swing_out_headdown_to_parachute", "swing_parachute"},
        {"swing_out_headdown1_to_parachute", "swing_parachute"},
        {"swing_out_headdown2_to_parachute", "swing_parachute"},
        {"swing_out_headdown3_to_parachute", "swing_parachute"},
        {"swing_out_headdown4_to_parachute", "swing_parachute"},
        {"swing_straight_up1", "swing_parachute"},
        {"swing_straight_up2", "swing_parachute"},
        {"swing_parachute", "swing_out_parachute_to_dive"},
        {"swing_air_jump", "swing_air_jump_to_dive"},
    };
    const std::string playing = GetCurrentAnimationName();
    for (const auto& row : kFollowUps) {
        if (playing == row.playing) {
            PlayAnimation(row.next, false, false, 0);
            return;
        }
    }
}

void CMainCharacter::EnterWallIdle() {
    if (motion != nullptr) {
        motion->SetVelocity(Vec3(0.0f, 0.0f, 50.0f));
    }
    SetOrientation(kUp, wallNormal, 0);
    // Lifts the hero 100 units and sets it 9 off the wall: from (500, 0, 300) with normal (1, 0,
    // 0) the target is (509, 0, 400).
    MoveTo(position + wallNormal * 9.0f + Vec3(0.0f, 0.0f, 100.0f));
    if (motion != nullptr) {
        motion->SetSpeedAndAcceleration(0, 0);
    }
    PlayAnimation("wall_idle", true, false, 0);
    arrivedOnWallMoving = false;
    const float worldUp[3] = {kUp.x, kUp.y, kUp.z};
    const float normal[3] = {wallNormal.x, wallNormal.y, wallNormal.z};
    CGameCamera* camera = CGameCamera::GetInstance();
    camera->TurnToWall(worldUp, normal, camera->wallIdleBlend);
    wallCameraTurnTime = -10000.0f;
    // Read after SetOrientation has been given the wall facing; moving it up would store the
    // facing from before the wall.
    wallReferenceForward = forward;
}

// Turns the hero upright with its back to the wall, so wallNormal must still describe the wall
// being left.
void CMainCharacter::WallMoveToGround() {
    SetOrientation(wallNormal, kUp, 0);
    MoveTo(position + wallNormal * 60.0f);
    if (motion != nullptr) {
        motion->SetVelocity(Vec3());
        motion->SetSpeedAndAcceleration(-1, -1);
    }
    PlayAnimation("wall_move_to_ground", false, false, 0);
    CameraBlendUp(kUp, true, CGameCamera::GetInstance()->wallToGroundBlend);
}

// Takes a run on the ground over onto the wall. With wall normal (1, 0, 0), a hero running into it
// faces (-1, 0, 0); the rotation that carries (0, 0, 1) onto (1, 0, 0) turns that facing into (0,
// 0, 1), so it goes on straight up.
void CMainCharacter::WallWalkToRun() {
    PlayAnimation("wall_walk_to_run", false, false, 0);
    if (motion != nullptr) {
        motion->SetSpeedAndAcceleration(0, 0);
        motion->SetVelocity(Vec3());
    }
    // The facing carried by the rotation that turns world up onto the wall.
    SetOrientation(RotateVectorBetween(forward, kUp, wallNormal), wallNormal, 0);
    ApplyMovement();
    const HeroMovePad pad = HeroMovePad::Read(*this);
    CGameCamera* camera = CGameCamera::GetInstance();
    // The stick counts as pushed only when touched, off centre and stronger than 0.1. Then the
    // camera blends to the wall right away; otherwise no blend starts here and wallCameraTurnTime
    // gets the camera's own delay value.
    if (pad.Exists() && pad.touched && (pad.x != 0.0f || pad.y != 0.0f) && pad.strength > 0.1f) {
        CameraBlendUp(wallNormal, true, camera->wallWalkBlend);
        wallCameraTurnTime = -10000.0f;
    } else {
        wallCameraTurnTime = camera->wallTurnTime;
    }
    wallReferenceForward = forward;
}

void CMainCharacter::JumpOutOfWall() {
    Vec3 n(wallNormal.x, wallNormal.y, 0.0f);
    // A floor or flat ceiling normal has no horizontal part, and a zero vector must not be
    // normalized.
    if (n.getLengthSQ() > 0.0f) {
        n.normalize();
    }
    Vec3 d = motion != nullptr ? motion->GetMoveDirection() : Vec3();
    d.z = 0.0f;
    if (d.getLengthSQ() > 0.0f) {
        d.normalize();
    }
    const float speed = HeroSettingFloat("OnWall", "JumpOutOfWallSpeed");
    const float gravity = HeroSettingFloat("OnWall", "JumpOutOfWallGravity");
    Vec3 direction = d;
    int32_t gravityStart = 0;
    int32_t blendMs = 100;
    // After normalizing, n has length 1 or 0, so the second test only rules out normals without a
    // horizontal part. Normal (0.8, 0, 0.6) leaves along (1, 0, 0) with the gravity setting and a
    // 500 ms turn. Normal (0, 0, -1) fails the first test and keeps the movement direction, a
    // gravity start of 0 and a 100 ms turn.
    if (wallNormal.z >= -0.3f && n.getLengthSQ() >= 0.1f) {
        direction = n;
        gravityStart = static_cast<int32_t>(gravity);
        blendMs = 500;
    }
    if (motion != nullptr) {
        // Only the horizontal part is set here; the vertical start is passed separately in the
        // next call.
        motion->SetVelocity(Vec3(direction.x * speed, direction.y * speed, 0.0f));
        motion->SetSpeedAndAcceleration(gravityStart, -1);
    }
    // The hero faces against its flight, so a jump along (1, 0, 0) still looks back at the wall.
    SetOrientation(Vec3(-direction.x, -direction.y, 0.0f), kUp, blendMs);
    ApplyMovement();
    CameraBlendUp(kUp, false, 0.5f);
}

// The object named by respawnObjectId comes first; -1 or an id that finds nothing falls back to
// the nearest marker.
void CMainCharacter::MoveToRespawnPoint() {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    CGameObject* source = respawnObjectId != -1 ? ActionObject(respawnObjectId) : nullptr;
    if (source == nullptr && manager != nullptr) {
        // The nearest respawn marker (the manager keeps them apart, in one
        // list); the first of equals wins.
        float best = std::numeric_limits<float>::max();
        for (CGameObject* object : manager->QuestHelpers()) {
            if (object == nullptr ||
                (object->typeId != kRespawnMarkerType && object->typeId != kRespawnMarkerTypeB)) {
                continue;
            }
            // Squared distances order the same way as real ones, so no root is needed. Height
            // counts here, unlike in the ground search below.
            const float distance = position.getDistanceFromSQ(object->position);
            if (distance < best) {
                best = distance;
                source = object;
            }
        }
    }
    if (source == nullptr) {
        // With nothing to respawn at, the hero stays where it is.
        vertix::logf(vertix::ELL_WARNING,
                     "hero: no respawn object %d and no respawn marker; the hero stays",
                     respawnObjectId);
        // Cleared on this path too, so a search request does not linger until a later respawn.
        respawnGroundSearch = false;
        return;
    }
    Vec3 targetPosition = source->position;
    Vec3 targetForward = source->forward;
    if (respawnGroundSearch) {
        respawnGroundSearch = false;
        // Far from the marker and outside the park, the hero lands on the
        // first static ground along the way to it, every 1000 units. (A
        // quest's carried object is dropped here once the quests carry
        // objects on the back.)
        const float dx = targetPosition.x - position.x;
        const float dy = targetPosition.y - position.y;
        const float distanceSq = dx * dx + dy * dy;
        ICollisionWorld* collision = Services().collision;
        // Compares squares, so the limit is 25,000,000: an offset of (3000, 4000) is exactly 5000
        // away and does not search. Passing this test also keeps the divisions by distance below
        // clear of zero.
        if (collision != nullptr && distanceSq > kGroundSearchDistance * kGroundSearchDistance &&
            !IsInParkArea(position)) {
            const float distance = std::sqrt(distanceSq);
            const float ux = dx / distance;
            const float uy = dy / distance;
            // The probes stop short of the marker: at a distance of 5400 they fall at 1000, 2000,
            // 3000, 4000 and 5000. If none hits, the marker's own position and facing are used.
            for (float step = kGroundSearchStep; step < distance; step += kGroundSearchStep) {
                const float x = position.x + ux * step;
                const float y = position.y + uy * step;
                CollisionRayHit hit;
                // The ray runs straight down from height 100000 to 100, so ground below 100 is not
                // found. A hit with a zero normal is passed over.
                if (collision->RayCast(Vec3(x, y, 100000.0f), Vec3(x, y, 100.0f), 1,
                                       kGroundSearchMask, hit, nullptr) &&
                    hit.normal.getLengthSQ() > 0.0f) {
                    targetPosition = Vec3(hit.point.x, hit.point.y, hit.point.z + 1.0f);
                    // The hero lands one unit above the hit, facing back along the way it came.
                    targetForward = Vec3(-ux, -uy, 0.0f);
                    break;
                }
            }
        }
    }
    MoveTo(targetPosition);
    SetOrientation(targetForward, kUp, 0);
    // Taken from position after the move, not from targetPosition, so home is where the hero
    // really ended up.
    homePosition = position;
}

void CMainCharacter::CollectHeldPickup() {
    CGameObject* pickup = ActionObject(heldPickupId);
    if (pickup == nullptr) {
        vertix::logf(vertix::ELL_WARNING, "hero: pickup %d does not exist; nothing collected",
                     heldPickupId);
    } else {
        // The graph value its graph and the hero's condition 480 read. The
        // item table's add changes nothing, and the pickup's saved state
        // waits for the pickup objects.
        pickup->scriptValue = 1;
    }
    // Forgotten whether or not the pickup was found, so running the action again does not mark the
    // same pickup twice.
    heldPickupId = -1;
}
