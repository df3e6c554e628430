// The hero's traversal start checks (swing, swing from a jump, wall run,
// edge jump, wall attach from the air, parkour obstacles) and the swing's
// anchor: predicted ahead of the hero at the line's length, clipped against
// the collision world and fired from the hand. The graph reaches the checks
// through its condition values; the traversal checks set below forwards them.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "animation_component.h"
#include "dock_manager.h"
#include "dock_point.h"
#include "game_random.h"
#include "hero_conditions.h"
#include "main_character.h"
#include "menu_service.h"
#include "motion_component.h"
#include "object_manager.h"
#include "object_services.h"
#include "quest_service.h"
#include "settings_manager.h"
#include "states/dock_states.h"
#include "states/hero_state.h"
#include "vertix/core/matrix4.h"
#include "web_line.h"

using vertix::core::quaternion;

namespace {

// Ability bits.
constexpr uint32_t kAbilitySwing = 0x10;
// The wall run needs both this bit and kAbilityWallRun; attaching from the air needs this one
// alone.
constexpr uint32_t kAbilityWallMove = 0x80;
constexpr uint32_t kAbilityWallRun = 0x4;
constexpr uint32_t kAbilityParkour = 0x200;
// The limit-zone type inside which the hero swings without an anchor.
constexpr int32_t kFreeSwingZoneType = 20012;
// Collision filters of the anchor clearance test and of the sea test.
constexpr int32_t kAroundGroup = 1;
constexpr int32_t kAroundMask = 0x57;
constexpr int32_t kGroundGroup = 1;
constexpr int32_t kGroundMask = 119;
// The lower end of the ray that tells ground from sea in CanStartSwing.
constexpr float kSeaFloor = -150.0f;
// Above this z the two high anchor tests and the free-fall catch apply.
constexpr float kHighSwingZ = 3000.0f;
constexpr float kFreeFallMinDrop = 2000.0f;
constexpr int32_t kJumpControl = 11;
// The longest press that still counts as a tap: 149 ms passes, 150 ms does not.
constexpr int32_t kMaxJumpTapMs = 149;
constexpr int32_t kSwingSkill = 14;
constexpr int32_t kPreSwingType = 17;
constexpr int32_t kSwingType = 20;
// Turns a frame number from the settings into clip time, so frame 10 means 330 ms.
constexpr int32_t kFrameMs = 33;
// The prediction's heights above the ground.
constexpr float kChainHeight = 2500.0f;
constexpr float kLowHeight = 2000.0f;
// The pad must go beyond this to count as strafing; exactly 0.5 still leaves the side to chance.
constexpr float kStrafeDeflection = 0.5f;
// A 270-degree turn as single precision computes it.
constexpr float kSideCos = -1.8369701e-16f;
constexpr float kSideSin = -1.0f;
constexpr int32_t kHeadDownBlendMs = 400;
// Parkour probes.
constexpr int32_t kParkourMaxAirMs = 100;
constexpr int32_t kIgnoredKind = 32;
constexpr float kChestHeight = 180.0f;
constexpr float kKneeHeight = 50.0f;
constexpr float kHeadHeight = 240.0f;
constexpr float kTwoSurfacesSq = 2500.0f;
// This and the next limit are squared for use with FlatDistanceSq: they stand for 150 and 400
// units.
constexpr float kClimbReachSq = 22500.0f;
constexpr float kLowReachSq = 160000.0f;
// The dot product of two unit vectors, so the hero must run within about 45 degrees of head-on
// into the surface.
constexpr float kFacingObstacle = -0.7f;

// PredictHoldPoint reuses the last character of these names to build a start clip, so a name added
// here must end in a digit that has a matching start clip.
bool IsHeadDownClip(const std::string& name) {
    return name == "swing_out_headdown1" || name == "swing_out_headdown2" ||
           name == "swing_out_headdown3" || name == "swing_out_headdown4";
}
bool IsHeadDownToParachute(const std::string& name) {
    return name == "swing_out_headdown_to_parachute" ||
           name == "swing_out_headdown1_to_parachute" ||
           name == "swing_out_headdown2_to_parachute" ||
           name == "swing_out_headdown3_to_parachute" || name == "swing_out_headdown4_to_parachute";
}

// A setting of the hero's table; a missing key is named once and leaves
// `value` as the caller set it.
template <typename T>
T TraversalSetting(const char* group, const char* key, T value) {
    const CSettingsManager* settings = CSettingsManager::GetInstance();
    bool found = false;
    if (settings != nullptr) {
        // The type of the default argument picks the getter: false reads a bool, -1 an int, 0.0f a
        // float. Writing 0 for a float setting would read it as an int.
        if constexpr (std::is_same_v<T, bool>) {
            found =
                settings->GetBool(group, FixedString128(key), value, FixedString128("MCSettings"));
        } else if constexpr (std::is_same_v<T, int32_t>) {
            found =
                settings->GetInt(group, FixedString128(key), value, FixedString128("MCSettings"));
        } else {
            found =
                settings->GetFloat(group, FixedString128(key), value, FixedString128("MCSettings"));
        }
    }
    // A missing settings manager is reported the same way as a missing key.
    if (!found) {
        WarnMissingKeyOnce("MCSettings", group, FixedString128(key));
    }
    return value;
}

// (3, 4, 7) gives (0.6, 0.8, 0). A purely vertical vector gives zero instead of dividing by zero,
// so callers must cope with a zero direction.
Vec3 FlatUnitOrZero(Vec3 v) {
    v.z = 0.0f;
    const float length = v.getLength();
    return length > 0.0f ? v / length : Vec3();
}

// v turned by the unit quaternion q.
Vec3 RotateByQuaternion(const quaternion& q, const Vec3& v) {
    // Uses v + w·t + u×t with t = 2(u×v), which avoids building a matrix. A quarter turn about z
    // has u = (0, 0, 0.707) and w = 0.707; for v = (1, 0, 0), t is (0, 1.414, 0) and the result is
    // (0, 1, 0).
    const Vec3 u(q.x, q.y, q.z);
    const Vec3 t = u.crossProduct(v) * 2.0f;
    return v + t * q.w + u.crossProduct(t);
}

// The hero's filter for its own ray tests and the body they pass through.
struct HeroRays {
    ICollisionWorld* world = nullptr;
    int32_t group = 0;
    int32_t mask = 0;
    const void* self = nullptr;

    // Without a motion component the group and mask stay 0 and no body is ignored.
    explicit HeroRays(const CMainCharacter& hero) {
        world = CGameObject::Services().collision;
        if (hero.motion != nullptr) {
            group = hero.motion->group;
            mask = hero.motion->mask;
            self = hero.motion->GetCollisionObject();
        }
    }
    // No collision world counts as no hit. Checks that need a wall then fail, while checks that
    // need free room pass.
    bool Hits(const Vec3& from, const Vec3& to, int32_t g, int32_t m) const {
        return world != nullptr && world->SegmentHitsIgnoring(from, to, g, m, self, nullptr);
    }
    bool Hits(const Vec3& from, const Vec3& to) const { return Hits(from, to, group, mask); }
    bool Cast(const Vec3& from, const Vec3& to, CollisionRayHit& hit) const {
        return world != nullptr && world->RayCast(from, to, group, mask, hit, self);
    }
};

// Leaves height out and skips the square root, so results must be compared with squared limits.
float FlatDistanceSq(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// The traversal, counter and finisher checks the hero's condition values
// run.
class CHeroTraversalChecks : public IHeroChecks {
public:
    // The calls pass straight to the hero they are given, so this object holds no state and one
    // instance can serve any hero.
    bool CanStartSwing(CMainCharacter& hero) override { return hero.CanStartSwing(); }
    bool CanDockNow(CMainCharacter& hero) override { return hero.CanDockNow(); }
    bool TryStartWallRun(CMainCharacter& hero) override { return hero.TryStartWallRun(); }
    bool TryAirWallAttach(CMainCharacter& hero) override { return hero.TryAirWallAttach(); }
    bool TryEdgeJump(CMainCharacter& hero) override { return hero.TryEdgeJump(); }
    bool CheckParkourObstacle(CMainCharacter& hero) override { return hero.CheckParkourObstacle(); }
    bool CanSwingFromJump(CMainCharacter& hero) override { return hero.CanSwingFromJump(); }
    int32_t CheckCounter(CMainCharacter& hero) override { return hero.CheckCounter() ? 1 : 0; }
    int32_t ChooseEnvironmentFinisher(CMainCharacter& hero) override {
        return hero.ChooseEnvironmentFinisher() ? 1 : 0;
    }
};

}  // namespace

IHeroChecks& HeroTraversalChecks() {
    // Built on the first call and kept until the program ends; callers get a reference and must
    // not delete it.
    static CHeroTraversalChecks checks;
    return checks;
}

// Tests four lines crossing at the hero's x and y, at one level offset from the hero's z by
// height, which may be negative. The diagonals reach further than the straight lines: r = 1000
// covers 1000 along the axes and about 1414 diagonally. True means that something stands near
// enough to swing from.
bool CMainCharacter::IsBlockedAround(float r, float height) {
    const HeroRays rays(*this);
    const float x = position.x;
    const float y = position.y;
    const float z = position.z + height;
    const Vec3 segments[4][2] = {
        {Vec3(x - r, y - r, z), Vec3(x + r, y + r, z)},
        {Vec3(x - r, y + r, z), Vec3(x + r, y - r, z)},
        {Vec3(x - r, y, z), Vec3(x + r, y, z)},
        {Vec3(x, y - r, z), Vec3(x, y + r, z)},
    };
    for (const auto& segment : segments) {
        // The fixed filter replaces the hero's own here, but the hero's body is still ignored.
        if (rays.Hits(segment[0], segment[1], kAroundGroup, kAroundMask)) {
            return true;
        }
    }
    return false;
}

// Stores the anchor for the coming swing and plays its start clip. CanStartSwing calls it after
// its checks have passed; ShootSwingLine later reads holdTurn, holdOffset, holdPoint.z and
// swingLeftHand, so these must describe the same prediction.
void CMainCharacter::PredictHoldPoint() {
    // 1 and 2.
    const float h = std::max(0.0f, GetHeightAboveGround(1.0f));
    const float lineLength = HeroSettingFloat("Swing", "SilkPredLen");
    float rate = HeroSettingFloat("Swing", "CalcHoldPointLenRate");
    const float strafeRate = HeroSettingFloat("Swing", "CalcHoldPointStrafeRate");
    const float dMin = HeroSettingFloat("Swing", "RandomHolPointDistMin");
    const float dMax = HeroSettingFloat("Swing", "RandomHolPointDistMax");
    const std::string playing = GetCurrentAnimationName();
    // Above 2500 within a swing chain the playing clip picks the rate, and below 2000 the low rate
    // applies. Heights from 2000 to 2500, and high cases without a matching clip, keep the basic
    // rate.
    if (h > kChainHeight && swingChain) {
        if (IsHeadDownClip(playing) || IsHeadDownToParachute(playing)) {
            rate = HeroSettingFloat("Swing", "CalcHoldPointLenRateContinous");
        } else if (playing == "swing_parachute") {
            rate = HeroSettingFloat("Swing", "CalcHoldPointLenRateContinous_2");
        }
    } else if (h < kLowHeight) {
        rate = HeroSettingFloat("Swing", "CalcHoldPointLenRate_Low");
    }
    // 3.
    float padX = 0.0f;
    // With no pad, or a pad that is not held, padX stays 0 and the side is chosen at random below.
    CControlBtn* pad = GetHudMovePad();
    if (pad != nullptr && pad->held != 0) {
        float padY = 0.0f;
        ReadHudMovePad(*pad, padX, padY);
    }
    // 4.
    Vec3 f = GetPlanarHeading();
    Vec3 cameraTurn;
    // With the pad released the swing follows the camera instead of the heading. A camera looking
    // almost straight up or down has no usable flat direction, so the heading stays and cameraTurn
    // remains zero, which step 15 reads as no turn.
    if (pad != nullptr && pad->held == 0) {
        if (const IObjectCamera* camera = Services().camera) {
            const Vec3 look = camera->GetTarget() - camera->GetPosition();
            if (std::fabs(look.x) > 1e-6f || std::fabs(look.y) > 1e-6f) {
                f = FlatUnitOrZero(look);
                cameraTurn = f;
            }
        }
    }
    // 5.
    Vec3 q(f.x * kSideCos - f.y * kSideSin, f.x * kSideSin + f.y * kSideCos, 0.0f);
    // q points to the right of f: f = (0, 1, 0) gives (1, 0, 0). Normalising also clears the tiny
    // rest that the inexact cosine leaves.
    q = FlatUnitOrZero(q);
    // 6 and 7.
    const Vec3 centre = position + f * (lineLength * rate);
    int32_t strafe = 0;
    Vec3 target;
    if (std::fabs(padX) > kStrafeDeflection) {
        // The sideways offset grows with the deflection, which is capped at 1. With a strafe rate
        // of 2, a line of 1000 and k = 0.8, it is 160.
        const float k = std::min(std::fabs(padX), 1.0f);
        const float offset = strafeRate * 0.1f * lineLength * k;
        strafe = padX < 0.0f ? -1 : 1;
        target = strafe < 0 ? centre - q * offset : centre + q * offset;
    } else {
        // 8. A random side; J can pass dMax only when dMax is negative.
        const int n = GameRand();
        // Truncated as an int; a setting past the int range takes its top.
        const int32_t range = dMax >= 2147483647.0f ? INT32_MAX : static_cast<int32_t>(dMax);
        // The test against 1 keeps range at 1 or more, so the remainder cannot divide by zero.
        // With dMin 100 and dMax 400, a draw of 1030 gives 230, while 830 gives 30 and is raised
        // to 100.
        const float j = dMax > 1.0f ? static_cast<float>(GameRand() % range) : 0.0f;
        const float d = j > dMax ? dMax : std::max(j, dMin);
        target = (n & 1) != 0 ? centre + q * d : centre - q * d;
    }
    // 9.
    const HeroRays rays(*this);
    // The target stands unless something blocks the way from the hero to it.
    Vec3 anchor = target;
    CollisionRayHit hit;
    if (rays.Cast(position, target, hit)) {
        const Vec3 toTarget = target - position;
        const float dist = toTarget.getLength();
        const Vec3 u = dist > 0.0f ? toTarget / dist : Vec3();
        // The hit is projected onto the ray so that the anchor stays on the line to the target. A
        // hit behind the start falls back to the hero's position, and one past the end leaves the
        // target.
        const float o = (hit.point - position).dotProduct(u);
        if (o < 0.0f) {
            anchor = position;
        } else if (o <= dist) {
            anchor = position + u * o;
        }
    }
    // 10. The raise in double: L² − e² loses everything in float when the
    // two are close.
    const double e = static_cast<double>((position - anchor).getLength());
    const double l = static_cast<double>(lineLength);
    // The anchor is still level with the hero here, so raising it by this much makes the slanted
    // distance equal the line length: a length of 1000 and a flat distance of 600 give 800. A flat
    // distance longer than the line gives 0 instead of the root of a negative number.
    const float raise = e > l ? 0.0f : static_cast<float>(std::sqrt(l * l - e * e));
    anchor.z += raise;
    // 11.
    holdPoint = anchor;
    // Taken after the raise, so the offset includes the height; users that need the flat reach
    // must drop z themselves.
    holdOffset = anchor - position;
    // The turn from the swing's direction to the anchor is kept as a rotation, so that
    // ShootSwingLine can apply it to whatever heading the hero has by then.
    holdTurn = RotateTowardsVector(FlatUnitOrZero(f), FlatUnitOrZero(holdOffset));
    predictedAnchor = anchor;
    anchorRaise = raise;
    predictNodeType = CurrentLeafType();
    // Right is the default hand; just the left strafe start below changes it.
    swingLeftHand = false;
    // 12.
    std::string start = "swing_start_ground_front_righthand_new";
    if (playing == "idle" || playing == "walk" || playing == "run" ||
        playing == "jump_from_run_end") {
        start = "swing_start_ground_up";
    } else if (IsHeadDownToParachute(playing) || playing == "swing_parachute" ||
               playing == "wall_run_to_roof_air" || playing == "wall_run_to_roof_land") {
        start = "swing_start_front_parachute";
    } else if (playing == "swing_out_headdown_to_dive_new") {
        start = "swing_start_front_righthand_2";
    } else if (IsHeadDownClip(playing)) {
        const int32_t frame = HeroSettingInt("Swing", "SwingOutHeadDownChangeAnimFrame");
        // With frame 10 the clip counts as late from 330 ms on, and a negative frame makes it late
        // at once. The 64-bit product cannot overflow on a large setting.
        const bool late = frame < 0 || int64_t{GetTimeInClip()} >= int64_t{frame} * kFrameMs;
        // The clip's last digit carries over: swing_out_headdown3 leads to
        // swing_start_front_righthand_3.
        start = late ? "swing_start_front_righthand_" + playing.substr(playing.size() - 1)
                     : "swing_start_bothhands";
    } else if (playing == "swing_dive") {
        start = "swing_start_basic";
    } else if (playing == "swing_quit_flip_right_to_dive" ||
               playing == "swing_quit_flip_left_to_dive" ||
               playing == "swing_out_headdown_to_dive_old" || playing == "swing_end_quit") {
        start = "swing_start_front_righthand_2";
    }
    // 13.
    const bool oneHand = start == "swing_start_ground_front_righthand_new" ||
                         start.rfind("swing_start_front_righthand_", 0) == 0 ||
                         start == "swing_start_bothhands";
    // Strafing replaces just the starts listed above. The ground_up, parachute and basic starts
    // play unchanged even when the anchor lies to one side.
    if (strafe != 0 && oneHand) {
        if (strafe < 0) {
            start = "swing_start_left_lefthand";
            swingLeftHand = true;
        } else {
            start = "swing_start_right_righthand";
        }
    }
    // 14.
    PlayAnimation(start, false, false, IsHeadDownClip(playing) ? kHeadDownBlendMs : 0);
    // 15.
    if (start != "swing_start_left_lefthand" && start != "swing_start_right_righthand" &&
        cameraTurn.getLengthSQ() > 0.0f) {
        FaceDirection(cameraTurn, 0);
        // The motion is turned along with the body, so the hero does not face one way and travel
        // another.
        if (motion != nullptr) {
            motion->SetDirection(cameraTurn);
        }
    }
}

// Fires once per prediction: swingLineShot blocks repeated calls until CanStartSwing clears it
// again.
void CMainCharacter::ShootSwingLine() {
    if (swingLineShot) {
        return;
    }
    // Set before the line is created, so a failed creation is not tried again on the next call.
    swingLineShot = true;
    // The hero may have moved and turned since the prediction, so the anchor is rebuilt from the
    // present position and heading.
    const Vec3 g = FlatUnitOrZero(RotateByQuaternion(holdTurn, GetPlanarHeading()));
    // Keeps the flat reach and the predicted height: an offset of (300, 400, 800) gives a reach of
    // 500, while holdPoint.z is left as it was.
    const float reach = Vec3(holdOffset.x, holdOffset.y, 0.0f).getLength();
    holdPoint = Vec3(position.x + g.x * reach, position.y + g.y * reach, holdPoint.z);
    const int32_t hand = swingLeftHand ? 1 : 0;
    CWebLine* line = CreateWebLine(hand, 0);
    if (line == nullptr) {
        return;
    }
    (hand == 1 ? leftHandLine : rightHandLine) = line;
    SceneNodeRef& node = hand == 1 ? LeftHandNode() : RightHandNode();
    // The line starts at the hand's placed node, or at the hero's position if that node is absent.
    line->MoveTo(node.get() != nullptr ? PlacedNodePosition(*node.get()) : position);
    line->endPoint = holdPoint;
}

namespace {

// The first counting limit zone (by id) that holds the hero: 1 lets the
// hero swing freely, -1 forbids swinging, 0 means no zone holds it. Only the
// zones filed in the hero's cell and its neighbours are asked, so the check
// costs what the objects around the hero cost, not the whole level.
int32_t LimitZoneVerdict(CGameObject& hero) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    if (manager == nullptr) {
        return 0;
    }
    static const CQueryMember kZones(&CGameObject::IsLimitZone);
    const CObjectQuery* const predicates[] = {&kZones};
    std::vector<CGameObject*> zones;
    manager->FindObjects(zones, predicates, 1, &hero, INT32_MAX);
    // Sorting makes the result independent of the order in which the query returns zones. Where
    // zones overlap, the lowest id decides.
    std::sort(zones.begin(), zones.end(),
              [](const CGameObject* a, const CGameObject* b) { return a->id < b->id; });
    const Vec3& point = hero.position;
    for (CGameObject* zone : zones) {
        if (!zone->HasFlags(object_flags::kVisible)) {
            continue;
        }
        vertix::core::aabbox3df box;
        vertix::core::matrix4 transform;
        vertix::core::matrix4 inverse;
        // A zone without a box, or with a transform that cannot be inverted, is passed over and
        // does not forbid anything.
        if (!zone->GetCollisionBox(box, transform) || !transform.getInverse(inverse)) {
            continue;
        }
        // The hero is carried into the zone's own space, so a turned zone needs just a plain
        // comparison with its box; the borders count as inside. For an unturned zone at x 1000
        // with a box from -100 to 100, a hero at x 1050 becomes 50 and is inside.
        const Vec3 local = inverse.transformVect(point);
        const bool inside = local.x >= box.minEdge.x && local.x <= box.maxEdge.x &&
                            local.y >= box.minEdge.y && local.y <= box.maxEdge.y &&
                            local.z >= box.minEdge.z && local.z <= box.maxEdge.z;
        if (inside) {
            return zone->typeId == kFreeSwingZoneType ? 1 : -1;
        }
    }
    return 0;
}

void RecordJumpStart(CMainCharacter& hero) {
    // Keeps the first start, so a chain of swings is measured from where it began.
    // UpdateTravelStats clears the flag when the chain ends.
    if (!hero.jumpStarted) {
        hero.jumpStarted = true;
        hero.jumpStartPos = hero.position;
    }
}

}  // namespace

// This is more than a question: an ordinary pass predicts the anchor, plays the start clip and
// changes the velocity. Call it when the hero should really start to swing if allowed.
bool CMainCharacter::CanStartSwing() {
    // 1 to 3.
    if (!IsAbilityEnabled(kAbilitySwing) || afterSwingTimeMs > 0 ||
        GetPlanarHeading().getLengthSQ() < 0.1f) {
        return false;
    }
    const std::string playing = GetCurrentAnimationName();
    // The clip tests below refuse only while the clip still runs; once it is done they no longer
    // hold the swing back.
    const bool playingOn = !IsAnimationDone();
    // 4.
    if (!TraversalSetting("Swing", "CanStartSwingEvenSwingOutAnimNotEnd", false) && playingOn &&
        (IsHeadDownClip(playing) || IsHeadDownToParachute(playing) ||
         playing == "swing_out_parachute_to_dive" || playing == "wall_run_to_roof_air")) {
        return false;
    }
    // 5.
    const int32_t frame = TraversalSetting("Swing", "SwingOutHeadDownChangeAnimFrame", -1);
    if (!TraversalSetting("Swing", "CanStartSwingAfterSwingOutHeadDownChangeAnimFrame", false) &&
        frame >= 0 && playingOn && int64_t{GetTimeInClip()} > int64_t{kFrameMs} * frame &&
        IsHeadDownClip(playing)) {
        return false;
    }
    // 6.
    const int32_t zone = LimitZoneVerdict(*this);
    if (zone < 0) {
        return false;
    }
    const bool inZone = zone > 0;
    // 7.
    const HeroRays rays(*this);
    const bool wholeCitySetting = TraversalSetting("Swing", "SwingWholeCity", false);
    const float wholeCityMaxZ = TraversalSetting("Swing", "SwingWholeCityMaxHeight", 0.0f);
    float radius = 0.0f;
    bool wholeCity = false;
    if (IsInParkArea(position)) {
        // The park has its own radius and a height limit, which a free-swing zone lifts.
        radius = TraversalSetting("Swing", "CheckLenAtCentralPark", 0.0f);
        if (!inZone && position.z > TraversalSetting("Swing", "CentralParkMaxSwingHeight", 0.0f)) {
            return false;
        }
        wholeCity = wholeCitySetting && position.z <= wholeCityMaxZ;
    } else {
        // No hit between 100 above the hero and the sea floor means open sea, which has its own
        // radius and does not get the whole-city permission.
        const bool ground =
            rays.Hits(Vec3(position.x, position.y, position.z + 100.0f),
                      Vec3(position.x, position.y, kSeaFloor), kGroundGroup, kGroundMask);
        radius = ground ? TraversalSetting("Swing", "CheckLen", 0.0f)
                        : TraversalSetting("Swing", "CheckLenAtSea", 0.0f);
        wholeCity = wholeCitySetting && ground && position.z <= wholeCityMaxZ;
    }
    // 8.
    if (!inZone && !wholeCity) {
        if (position.z > kHighSwingZ) {
            // Up here, something at either of the two heights is enough.
            const bool anchor =
                IsBlockedAround(radius, TraversalSetting("Swing", "CheckHeigth01", 0.0f)) ||
                IsBlockedAround(radius, TraversalSetting("Swing", "CheckHeigth02", 0.0f));
            if (!anchor) {
                // The free-fall catch: once per fall, and only with room to
                // swing below.
                if (swingFromFreeFall || GetHeightAboveGround(1.0f) <= kFreeFallMinDrop) {
                    return false;
                }
                // This path returns before step 9, so it leaves the hold point, the clip and the
                // velocity as they are.
                swingFromFreeFall = true;
                RecordJumpStart(*this);
                return true;
            }
        } else if (!IsBlockedAround(radius, TraversalSetting("Swing", "CheckHeigth03", 0.0f))) {
            return false;
        }
    }
    // 9.
    PredictHoldPoint();
    // Downward speed is dropped so that the swing does not begin with the fall's momentum: (500,
    // 0, -900) becomes (500, 0, 0). Upward speed is kept.
    if (motion != nullptr) {
        Vec3 velocity = motion->GetVelocity();
        if (velocity.z < 0.0f) {
            velocity.z = 0.0f;
            motion->SetVelocity(velocity);
        }
    }
    swingFromFreeFall = false;
    // Lets ShootSwingLine fire once for the anchor just predicted.
    swingLineShot = false;
    RecordJumpStart(*this);
    return true;
}

bool CMainCharacter::CanSwingFromJump() {
    // 1.
    const CControlBtn* jump = GetIngameHudControlBtn(kJumpControl);
    // The button must have been released after a short press, so holding jump does not lead to a
    // swing.
    if (jump == nullptr || jump->released == 0 || jump->pressDuration > kMaxJumpTapMs) {
        return false;
    }
    // 2.
    const ICombatSkills* skills = Services().combatSkills;
    if (skills == nullptr || !skills->IsSkillOwned(kSwingSkill)) {
        return false;
    }
    // 3.
    if (CurrentLeafType() == kPreSwingType && predictNodeType != kSwingType) {
        // In the pre-swing state a new swing may cut in only from the clips listed here, unless
        // the last prediction was made in state 20.
        const std::string playing = GetCurrentAnimationName();
        const bool swingOut =
            IsHeadDownClip(playing) || IsHeadDownToParachute(playing) ||
            playing == "swing_parachute" || playing == "swing_out_parachute_to_dive" ||
            playing == "swing_start_front_parachute" || playing == "swing_air_jump_to_dive";
        if (!swingOut) {
            return false;
        }
    }
    // 4.
    return IsBlockedAround(TraversalSetting("Swing", "CheckLen", 0.0f), -500.0f);
}

// On success the wall normals are stored and the hero is turned to the wall; a refusal leaves the
// hero unchanged.
bool CMainCharacter::TryStartWallRun() {
    // 1.
    const CQuestService* quests = Services().quests;
    if (!IsAbilityEnabled(kAbilityWallMove) || !IsAbilityEnabled(kAbilityWallRun) ||
        (quests != nullptr && quests->wallMoveLocked) || motion == nullptr) {
        return false;
    }
    // 2.
    const SideContact& contact = motion->side;
    // Tests one bit, so a material of 3 passes here, while TryAirWallAttach demands exactly 2.
    if (motion->falling || !contact.hit || (contact.material & 2) == 0) {
        return false;
    }
    // 3.
    Vec3 n = contact.normal;
    Vec3 h = GetPlanarHeading();
    // Either vector being zero would leave no direction to normalise or compare.
    if (n.getLengthSQ() <= 0.0f || h.getLengthSQ() <= 0.0f) {
        return false;
    }
    n.normalize();
    h.normalize();
    // Written as a negated comparison so that a NaN is refused too.
    if (!(h.dotProduct(n) < -0.7f)) {
        return false;
    }
    // 4. The wall must reach at least 180 above the feet.
    const HeroRays rays(*this);
    // Two segments cross the contact point along the normal, 60 and 180 above the feet. With the
    // contact at y 500 and n = (0, -1, 0), the lower one runs from y 450 to 550 and the upper from
    // 400 to 600. Both must hit.
    const float cx = contact.point.x;
    const float cy = contact.point.y;
    const float z = position.z;
    if (!rays.Hits(Vec3(cx + 50 * n.x, cy + 50 * n.y, z + 60 + 50 * n.z),
                   Vec3(cx - 50 * n.x, cy - 50 * n.y, z + 60 - 50 * n.z)) ||
        !rays.Hits(Vec3(cx + 100 * n.x, cy + 100 * n.y, z + 180 + 100 * n.z),
                   Vec3(cx - 100 * n.x, cy - 100 * n.y, z + 180 - 100 * n.z))) {
        return false;
    }
    // 5.
    wallNormal = n;
    nextWallNormal = n;
    // The normal points away from the wall, so its opposite makes the hero face it.
    SetOrientation(-n, hero_state::kUp, 0);
    arrivedOnWallMoving = false;
    if (CControlBtn* pad = GetHudMovePad()) {
        // Resetting the time keeps a hold that began before the wall from counting as one made on
        // it.
        pad->holdTime = 0;
    }
    return true;
}

bool CMainCharacter::TryEdgeJump() {
    // The hero must be at running speed, already off the ground and at least 2500 above what lies
    // below. fallTimeMs of 0 means that no fall has begun.
    if (motion == nullptr ||
        motion->GetSpeed() < TraversalSetting("Move", "DefaultRunSpeed", 0.0f) ||
        motion->fallTimeMs == 0 || GetHeightAboveGround(5.0f) < 2500.0f) {
        return false;
    }
    // Truncated to an int, within the int range (a setting beyond it is a
    // typing error, not a speed).
    const float up = std::clamp(TraversalSetting("Move", "EdgeJumpUpSpeed", 0.0f), -2147483520.0f,
                                2147483520.0f);
    // A NaN passes through std::clamp unchanged, and casting it to an int is undefined, so it is
    // replaced by 0. The bounds are the largest floats that fit an int32_t.
    motion->SetSpeedAndAcceleration(std::isnan(up) ? 0 : static_cast<int32_t>(up), -1);
    return true;
}

// Unlike TryStartWallRun, this moves the hero onto the wall itself and sets wallMoveMode.
bool CMainCharacter::TryAirWallAttach() {
    // 1.
    const CQuestService* quests = Services().quests;
    if (!IsAbilityEnabled(kAbilityWallMove) || (quests != nullptr && quests->wallMoveLocked) ||
        motion == nullptr) {
        return false;
    }
    // 2.
    if (motion->fallTimeMs <= 100 || GetHeightAboveGround(1.0f) < 200.0f) {
        return false;
    }
    // 3.
    if (CurrentLeafType() == kPreSwingType) {
        // During the pre-swing a held jump button gives the swing priority over the wall.
        const CControlBtn* jump = GetIngameHudControlBtn(kJumpControl);
        if (jump != nullptr && jump->held != 0) {
            return false;
        }
    }
    // 4.
    const SideContact& contact = motion->side;
    if (!contact.hit || contact.material != 2) {
        return false;
    }
    const Vec3 v = motion->GetVelocity();
    const float speed = v.getLength();
    Vec3 n = contact.normal;
    // A speed above 100 also makes the division below valid.
    if (!(speed > 100.0f) || n.getLengthSQ() <= 0.0f) {
        return false;
    }
    n.normalize();
    // The wall must be nearly upright and the hero must move within 60 degrees of straight into
    // it. With n = (0, -1, 0), a velocity of (0, 600, -800) gives -0.6 and passes; (0, 400, -900)
    // gives about -0.41 and fails.
    if (!(std::fabs(n.z) < 0.3f) || !((v / speed).dotProduct(n) < -0.5f)) {
        return false;
    }
    // 5.
    const HeroRays rays(*this);
    // A short ray 100 above the contact confirms that the wall goes on upwards, and its hit point
    // becomes the place to attach.
    const Vec3& c = contact.point;
    Vec3 hitPoint;
    Vec3 hitNormal;
    if (rays.world == nullptr ||
        !rays.world->RayTestIgnoring(Vec3(c.x + 60 * n.x, c.y + 60 * n.y, c.z + 100 + 60 * n.z),
                                     Vec3(c.x - 60 * n.x, c.y - 60 * n.y, c.z + 100 - 60 * n.z),
                                     rays.group, rays.mask, hitPoint, hitNormal, rays.self,
                                     nullptr)) {
        return false;
    }
    // 6.
    wallNormal = n;
    nextWallNormal = n;
    // Stands the hero off the wall by toWallDist along the normal, starting from the higher hit
    // point and not from the contact.
    MoveTo(hitPoint + n * toWallDist);
    // A nonzero mode also makes UpdateTravelStats measure the way along the wall.
    wallMoveMode = 8;
    if (CControlBtn* pad = GetHudMovePad()) {
        pad->holdTime = 0;
    }
    arrivedOnWallMoving = true;
    return true;
}

// Probes ahead at chest and knee height, then sorts what it meets into a car, a step, a climb or a
// low obstacle. The outcome is left in parkourKind, parkourNormal, parkourPoint and parkourTop.
// Some of these may be written before a refusal, so read them only after a true result.
bool CMainCharacter::CheckParkourObstacle() {
    // 1.
    if (motion == nullptr || motion->fallTimeMs > kParkourMaxAirMs ||
        !IsAbilityEnabled(kAbilityParkour)) {
        return false;
    }
    const Vec3 v = motion->GetVelocity();
    const float speed = v.getLength();
    // The second test protects the division below in case the setting is negative enough to let a
    // speed of 0 through.
    if (!(speed >= TraversalSetting("Move", "DefaultWalkSpeed", 0.0f) + 100.0f) ||
        !(speed > 0.0f)) {
        return false;
    }
    const Vec3 d = v / speed;
    const Vec3 p = position;
    // The probes look 0.3 seconds ahead, so a speed of 600 reaches 180 units.
    Vec3 a = p + v * 0.3f;
    const HeroRays rays(*this);
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    const auto carAt = [manager](int32_t id) -> CGameObject* {
        return manager != nullptr ? manager->GetObject(id) : nullptr;
    };
    // Uses the highest corner of the triangle that was hit, since the ray's own height says little
    // about the top. Corners at 90, 90 and 210 with a hit at 140 give 210.
    const auto highestCorner = [](const CollisionRayHit& hit, float fallback) {
        return hit.hasTriangle ? std::max({hit.triangle[0].z, hit.triangle[1].z, hit.triangle[2].z})
                               : fallback;
    };
    // 2. Chest height.
    CollisionRayHit hit1;
    hit1.wantTriangle = true;
    const bool probe1 =
        rays.Cast(Vec3(p.x, p.y, p.z + kChestHeight), Vec3(a.x, a.y, p.z + kChestHeight), hit1);
    Vec3 m;
    // Low enough for the knee probe's result to win the maximum when the chest probe misses.
    float top = -1e30f;
    float dist = 0.0f;
    bool tooHigh = false;
    if (probe1) {
        if (hit1.material == kIgnoredKind) {
            return false;
        }
        m = hit1.normal;
        if (m.getLengthSQ() > 0.0f) {
            m.normalize();
        }
        top = highestCorner(hit1, hit1.point.z);
        dist = FlatDistanceSq(p, hit1.point);
        const Vec3 ahead = v * 0.3f;
        // Pulls the end point back to 50 past the surface: on level ground, with a reach of 180
        // and a hit at 100, it becomes 150.
        if (ahead.getLengthSQ() > dist) {
            a = Vec3(hit1.point.x + 50.0f * d.x, hit1.point.y + 50.0f * d.y,
                     p.z + ahead.z + 50.0f * d.z);
        }
        // An obstacle with an object id is left to CheckCarVault, whose answer is final; an id
        // that finds no object refuses.
        if (hit1.objectId != -1) {
            CGameObject* car = carAt(hit1.objectId);
            Vec3 contact;
            return car != nullptr && CheckCarVault(*car, Vec3(p.x, p.y, p.z + kChestHeight),
                                                   Vec3(a.x, a.y, p.z + kChestHeight), contact);
        }
        tooHigh = top >= p.z + kHeadHeight;
    }
    // 3.
    if (probe1 && std::fabs(m.z) > 0.3f) {
        // A surface leaning more than about 17 degrees from upright is treated as a slope, not an
        // obstacle.
        return false;
    }
    // 4. Knee height.
    CollisionRayHit hit2;
    hit2.wantTriangle = true;
    const bool probe2 =
        rays.Cast(Vec3(p.x, p.y, p.z + kKneeHeight), Vec3(a.x, a.y, p.z + kKneeHeight), hit2);
    Vec3 q;
    // The chest hit stands in until the knee probe finds something; after that the knee hit is
    // preferred.
    Vec3 obstacle = hit1.point;
    if (probe2) {
        if (hit2.material == kIgnoredKind) {
            return false;
        }
        q = hit2.normal;
        if (q.getLengthSQ() > 0.0f) {
            q.normalize();
        }
        // This compares the difference of the squared distances, so the gap allowed shrinks as the
        // hero is further away. A chest hit at 200 and a knee hit at 190 differ by 3900 and are
        // refused, while 50 and 30 differ by 1600 and pass.
        if (probe1 && hit1.objectId == -1 &&
            FlatDistanceSq(p, hit1.point) - FlatDistanceSq(p, hit2.point) > kTwoSurfacesSq) {
            return false;
        }
        if (FlatDistanceSq(p, a) > FlatDistanceSq(p, hit2.point)) {
            a = Vec3(hit2.point.x + 50.0f * d.x, hit2.point.y + 50.0f * d.y, a.z);
        }
        top = std::max(top, highestCorner(hit2, hit2.point.z));
        if (hit2.objectId != -1) {
            CGameObject* car = carAt(hit2.objectId);
            Vec3 contact;
            return car != nullptr && CheckCarVault(*car, Vec3(p.x, p.y, p.z + kKneeHeight),
                                                   Vec3(a.x, a.y, p.z + kKneeHeight), contact);
        }
        obstacle = hit2.point;
        tooHigh = tooHigh || top >= p.z + kHeadHeight;
        // The nearer of the two surfaces counts for the reach tests below.
        dist =
            probe1 ? std::min(dist, FlatDistanceSq(p, hit2.point)) : FlatDistanceSq(p, hit2.point);
    }
    // 5. The step test.
    if (!probe1 && !probe2) {
        // Both probes were clear, so only something low can remain. With feet at z 1000, a side
        // contact from 1000 up to but not including 1050 counts as a step if the hero has fall
        // speed.
        const SideContact& contact = motion->side;
        if (contact.hit && contact.objectId == -1 && contact.material != kIgnoredKind &&
            contact.point.z >= p.z && contact.point.z < p.z + 50.0f && motion->fallSpeed > 0.0f) {
            parkourKind = 6;
            return true;
        }
        return false;
    }
    bool blocked = false;
    // 6. The climb test.
    if (probe1) {
        if (tooHigh ||
            rays.Hits(Vec3(p.x, p.y, p.z + kHeadHeight), Vec3(a.x, a.y, p.z + kHeadHeight))) {
            return false;
        }
        const Vec3 n = probe2 ? q : m;
        if (!(dist < kClimbReachSq) || !(d.dotProduct(n) < kFacingObstacle)) {
            return false;
        }
        parkourNormal = n;
        parkourPoint = obstacle;
        Vec3 vaultTop = obstacle;
        parkourTop = ComputeVaultTop(vaultTop, p, a, blocked, top, p.z + kHeadHeight);
        if (blocked) {
            parkourKind = 5;
        }
        return false;
    }
    // 7. A low obstacle.
    if (!(dist < kLowReachSq) || !(d.dotProduct(q) < kFacingObstacle)) {
        return false;
    }
    // Looks for ground 250 behind the obstacle's near face, to learn what the hero would come down
    // on.
    const Vec3 beyond = obstacle + d * 250.0f;
    Vec3 ground;
    Vec3 groundNormal;
    float h = 0.0f;
    if (rays.world != nullptr &&
        rays.world->RayTestIgnoring(Vec3(beyond.x, beyond.y, p.z + 280.0f),
                                    Vec3(beyond.x, beyond.y, p.z - 50000.0f), rays.group, rays.mask,
                                    ground, groundNormal, rays.self, nullptr)) {
        h = ground.z;
    }
    // With feet at z 1000, ground up to 1030 behind the obstacle allows a vault. From there up to
    // 1120 it is refused.
    if (h <= p.z + 30.0f) {
        // The way from 20 to 400 past the obstacle must be free at chest height, so that the vault
        // does not end in a wall.
        const Vec3 near = obstacle + d * 20.0f;
        const Vec3 far = obstacle + d * 400.0f;
        if (rays.Hits(Vec3(near.x, near.y, p.z + kChestHeight),
                      Vec3(far.x, far.y, p.z + kChestHeight))) {
            return false;
        }
        parkourNormal = q;
        parkourPoint = obstacle;
        Vec3 vaultTop = obstacle;
        parkourTop = ComputeVaultTop(vaultTop, p, a, blocked, top, p.z + kChestHeight);
        float alpha = 0.0f;
        // Measures the signed angle between the run and the direction straight into the obstacle;
        // the result is in radians and is turned into degrees next.
        IsPositiveTurn(d, -q, &alpha);
        alpha *= 57.29578f;
        if (std::fabs(alpha) >= 60.0f) {
            return false;
        }
        // The angle picks the variant: 35 degrees gives 3, -35 gives 2, and 10 gives 4. Exactly 20
        // either way still counts as straight.
        parkourKind = alpha > 20.0f ? 3 : (alpha < -20.0f ? 2 : 4);
        return true;
    }
    if (h <= p.z + 120.0f) {
        return false;
    }
    const Vec3 over = obstacle + d * 400.0f;
    const Vec3 land = obstacle + d * 300.0f;
    if (rays.Hits(Vec3(p.x, p.y, p.z + 300.0f), Vec3(over.x, over.y, p.z + 300.0f)) ||
        !rays.Hits(Vec3(land.x, land.y, p.z + 280.0f), Vec3(land.x, land.y, p.z + 100.0f))) {
        return false;
    }
    parkourNormal = q;
    parkourPoint = obstacle;
    Vec3 vaultTop = obstacle;
    parkourTop = ComputeVaultTop(vaultTop, p, a, blocked, top, p.z + kChestHeight);
    parkourKind = 1;
    return false;
}

namespace {

constexpr int32_t kManualDockButton = 3;
constexpr int32_t kSightWidget = 17;
constexpr uint32_t kDockOwnerFlag = 0x8;

// The sight is up and aimed at a dock point.
bool IsSightAimed() {
    IObjectHud* hud = CGameObject::Services().hud;
    const HudWidgetState* sight = hud != nullptr ? hud->GetWidgetByIndex(kSightWidget) : nullptr;
    // A missing HUD or widget counts as not aimed.
    return sight != nullptr && sight->visible != 0 && sight->widgetFlagA != 0;
}

// The rectangle holds its low x, low y, high x and high y in that order, with the edges included.
// In {100, 50, 180, 120} a tap at (180, 60) is inside. A dock that is gone or has no screen
// rectangle contains nothing.
bool DockRectContains(int32_t id, const int32_t point[2]) {
    CDockManager* docks = CDockManager::GetInstance();
    CDockPoint* dock = docks != nullptr ? docks->FindDockPoint(id) : nullptr;
    int32_t rect[4] = {0, 0, 0, 0};
    if (dock == nullptr || !dock->GetScreenRect(rect)) {
        return false;
    }
    return rect[0] <= point[0] && point[0] <= rect[2] && rect[1] <= point[1] && point[1] <= rect[3];
}

}  // namespace

// Wraps PickDockNow so that a pick made in flight waits its turn. While flying to one dock, a tap
// on dock 9 makes 9 the chained pick and the answer is false. Once chainReady is set, PickDockNow
// hands 9 over and the answer is true.
bool CMainCharacter::CanDockNow() {
    auto* flight = graph != nullptr && graph->GetCurrentLeafType() == dock_state::kFly
                       ? dynamic_cast<CStateGrappleFly*>(graph->GetCurrentLeafState())
                       : nullptr;
    // Tells a chained pick being handed over from one just made; SetChainedDock below changes
    // chainedDockId, so the state is read first.
    const bool chainedBefore = flight != nullptr && flight->chainedDockId != -1;
    if (!PickDockNow()) {
        return false;
    }
    // 7. A fresh pick during the flight is kept for chaining; the flight
    // goes on.
    if (flight != nullptr && !chainedBefore) {
        flight->SetChainedDock(*this, dockMoveTargetId);
        return false;
    }
    return true;
}

bool CMainCharacter::PickDockNow() {
    // 1.
    if (!IsIngameHudOnTop()) {
        return false;
    }
    // 2. A flight that has a chained pick hands it over once close enough.
    auto* flight = graph != nullptr && graph->GetCurrentLeafType() == dock_state::kFly
                       ? dynamic_cast<CStateGrappleFly*>(graph->GetCurrentLeafState())
                       : nullptr;
    if (flight != nullptr && flight->chainedDockId != -1) {
        // While a chained pick waits, no other pick is considered.
        if (!flight->chainReady) {
            return false;
        }
        dockMoveTargetId = flight->chainedDockId;
        return true;
    }
    // 3. A way-point NPC is docked on only at a press of the manual button.
    CDockManager* docks = CDockManager::GetInstance();
    const CDockPoint* target = docks != nullptr && dockMoveTargetId != -1
                                   ? docks->FindDockPoint(dockMoveTargetId)
                                   : nullptr;
    // The cast gives null both for no target and for a dock point of another type, and then the
    // general rules below apply.
    if (const auto* moving = dynamic_cast<const CMovingDockPoint*>(target)) {
        CGameObjectManager* manager = CGameObjectManager::GetInstance();
        const CGameObject* owner =
            manager != nullptr ? manager->GetObject(moving->targetId) : nullptr;
        if (owner != nullptr && owner->IsWayPointNpc()) {
            const CControlBtn* manual = GetIngameHudControlBtn(kManualDockButton);
            // For such an owner the answer is settled here; neither the sight nor a tap is asked.
            if (manual == nullptr || manual->pressed == 0) {
                return false;
            }
            ClearStateFlags(kDockOwnerFlag, owner->id);
            return true;
        }
    }
    // 4. Action 434 sets the pick-by-tap flag (dockAssist) and the list
    // mode (dockAssist2) together.
    const bool pickByTap = dockAssist != 0;
    const bool listMode = dockAssist2 != 0;
    // A zero in either coordinate counts as no touch.
    const bool tapped = pickByTap && touchBeganPos[0] != 0 && touchBeganPos[1] != 0;
    // 5.
    if (listMode) {
        if (dockCandidates.empty()) {
            return false;
        }
        if (tapped) {
            // The first candidate in list order whose rectangle holds the tap wins and becomes the
            // target, even if others overlap it.
            for (const int32_t id : dockCandidates) {
                if (DockRectContains(id, touchBeganPos)) {
                    dockMoveTargetId = id;
                    return true;
                }
            }
            return false;
        }
        // Reached without a tap: in tap mode that means no pick, otherwise the aimed sight
        // confirms the present target.
        return !pickByTap && IsSightAimed();
    }
    // 6.
    if (dockMoveTargetId == -1) {
        return false;
    }
    if (pickByTap) {
        // Outside list mode a tap can only confirm the present target, not choose another.
        return tapped && DockRectContains(dockMoveTargetId, touchBeganPos);
    }
    return IsSightAimed();
}
