/*
 * Tests the hero against oriented boxes built from an object's pose and scale, and turns contact
 * into damage or a camera move; graph actions run on request. HeroSegmentInBox brings the hero's
 * last step into the box's own axes, while a damage volume does the reverse: it keeps eight world
 * corners and tests the lines between them against an upright box around the hero. Both ways end
 * in SegmentMeetsBox. Damage volumes share one timer and the id of the volume that hit last, and
 * the volume flagged as current is the one that advances the timer.
 */
#include "trigger_volumes.h"

#include <algorithm>
#include <cfloat>
#include <memory>

#include "camera_service.h"
#include "hit_info.h"
#include "object_components.h"
#include "object_services.h"

namespace {

constexpr float kHalfSize = 50.0f;
constexpr float kHeroHalfWidth = 30.0f;
constexpr float kHeroHeight = 170.0f;

// Shared by every damage volume.
int32_t sContactTimer = 0;
int32_t sCurrentVolumeId = -1;

// Holds plain pointers and owns none of the volumes; each one enters in its constructor and leaves
// in its destructor.
std::unique_ptr<std::vector<CSwingRuleVolume*>> sSwingRules;

void SetRow(vertix::core::matrix4& m, int row, const Vec3& v) {
    m[row * 4 + 0] = v.x;
    m[row * 4 + 1] = v.y;
    m[row * 4 + 2] = v.z;
    m[row * 4 + 3] = row == 3 ? 1.0f : 0.0f;
}

Vec3 Row(const vertix::core::matrix4& m, int row) {
    return Vec3(m[row * 4 + 0], m[row * 4 + 1], m[row * 4 + 2]);
}

}  // namespace

// Scale goes into the box and not into the rows, so the rows keep the length of the object's axes.
// A scale of 2 along x gives an extent of -100 to 100. The box is symmetric about the centre, so
// negating two axes does not change the space it covers.
void GetTriggerBox(const CGameObject& object, vertix::core::aabbox3df& box,
                   vertix::core::matrix4& transform) {
    const Vec3 half = kHalfSize * object.scale;
    box = vertix::core::aabbox3df(-1.0f * half, half);
    SetRow(transform, 0, -1.0f * object.right);
    SetRow(transform, 1, -1.0f * object.forward);
    SetRow(transform, 2, object.up);
    SetRow(transform, 3, object.position);
}

// Starting the range at 0 to 1 confines the test to the segment itself, so one lying wholly inside
// the box also counts. For x going from -100 to 100 against faces at -50 and 50, the range becomes
// 0.25 to 0.75; the other axes must leave some part of it.
bool SegmentMeetsBox(const Vec3& from, const Vec3& to, const vertix::core::aabbox3df& box) {
    // Slabs: the segment's parameter range inside each pair of faces.
    float enter = 0.0f;
    float leave = 1.0f;
    const float start[3] = {from.x, from.y, from.z};
    const float delta[3] = {to.x - from.x, to.y - from.y, to.z - from.z};
    const float low[3] = {box.minEdge.x, box.minEdge.y, box.minEdge.z};
    const float high[3] = {box.maxEdge.x, box.maxEdge.y, box.maxEdge.z};
    for (int axis = 0; axis < 3; ++axis) {
        // Without movement along this axis the division below would be by zero, so the start alone
        // decides. A segment of zero length thus becomes a point test.
        if (delta[axis] == 0.0f) {
            if (start[axis] < low[axis] || start[axis] > high[axis]) {
                return false;
            }
            continue;
        }
        float t0 = (low[axis] - start[axis]) / delta[axis];
        float t1 = (high[axis] - start[axis]) / delta[axis];
        // Moving in the negative direction reaches the high face first, so the two parameters
        // arrive in reverse order.
        if (t0 > t1) {
            std::swap(t0, t1);
        }
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
        if (enter > leave) {
            return false;
        }
    }
    return true;
}

bool HeroSegmentInBox(const CGameObject& object) {
    const CGameObject* hero = CGameObject::Player();
    if (hero == nullptr) {
        return false;
    }
    vertix::core::aabbox3df box;
    vertix::core::matrix4 transform;
    GetTriggerBox(object, box, transform);
    // The rows are orthonormal: a point's box coordinates are its offsets
    // along them.
    auto local = [&](const Vec3& p) {
        const Vec3 d = p - object.position;
        return Vec3(d.dotProduct(Row(transform, 0)), d.dotProduct(Row(transform, 1)),
                    d.dotProduct(Row(transform, 2)));
    };
    // Testing the whole step, not just the present position, catches a hero who crosses the box
    // within one frame.
    return SegmentMeetsBox(local(hero->previousPosition), local(hero->position), box);
}

CActionBox::CActionBox(int32_t typeId) : CGameObject(typeId) {}

void CActionBox::ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1,
                               int32_t param2, int32_t param3, const std::string& text) {
    if (actionId != kRunListAction) {
        CGameObject::ExecuteAction(state, actionId, param1, param2, param3, text);
        return;
    }
    // A copy: an action may hand the box a new list.
    const std::vector<ActionBoxEntry> list = actions;
    for (const ActionBoxEntry& entry : list) {
        // Entries outside 1 to 688 are skipped. The qualified call goes straight to the base
        // class, so an entry holding action 204 does not start this list again from here.
        if (entry.actionId >= 1 && entry.actionId <= kLastActionId) {
            CGameObject::ExecuteAction(state, entry.actionId, entry.param1, entry.param2,
                                       entry.param3, entry.text);
        }
    }
}

CDamageVolume::CDamageVolume(int32_t typeId) : CActionBox(typeId) {
    // Inverted edges mark a box that contains nothing until Update fills it from the corners.
    worldBox.minEdge = Vec3(FLT_MAX, FLT_MAX, FLT_MAX);
    worldBox.maxEdge = Vec3(-FLT_MAX, -FLT_MAX, -FLT_MAX);
}

CDamageVolume::~CDamageVolume() {
    // Only the current volume advances the shared timer. If it went away with the timer at 500,
    // the value would stay there and keep the other volumes from hitting, so the timer returns to
    // 0, which permits a hit at once.
    if (current) {
        sContactTimer = 0;
    }
}

int32_t CDamageVolume::ContactTimer() {
    return sContactTimer;
}

int32_t CDamageVolume::CurrentVolumeId() {
    return sCurrentVolumeId;
}

void CDamageVolume::ResetShared() {
    sContactTimer = 0;
    sCurrentVolumeId = -1;
}

// The first update only builds the corners and tests no contact. They are kept from then on, so
// the volume stays where it stood at that moment.
void CDamageVolume::Update(int32_t dt) {
    if (!corners.empty()) {
        if (active != 0) {
            // With dt 100 a hit leaves the timer at 100; nine updates later it is 1000, which is
            // not yet enough, and the tenth makes it 1100 and permits the next hit. It then stops
            // growing, so a hero who returns later is hit at once.
            if (current && sContactTimer <= kContactPeriodMs) {
                sContactTimer += dt;
            }
            if (HeroTouches() && (sContactTimer == 0 || sContactTimer > kContactPeriodMs)) {
                // Clearing the old holder first keeps a single volume advancing the timer; two
                // would make it run twice as fast. The old holder may be this same volume, which
                // is why its own flag is set only afterwards.
                if (auto* previous = dynamic_cast<CDamageVolume*>(
                        FromHost(ResolveObjectRef(nullptr, sCurrentVolumeId)))) {
                    previous->current = false;
                }
                sContactTimer = 0;
                HitHero();
                // Adding dt moves the timer off 0, so another volume updated later in the same
                // frame does not take it as free to hit.
                sContactTimer += dt;
                current = true;
                sCurrentVolumeId = id;
            }
        }
    } else {
        vertix::core::aabbox3df box;
        vertix::core::matrix4 transform;
        GetTriggerBox(*this, box, transform);
        for (int i = 0; i < 8; ++i) {
            // The bits of i choose low or high for x, y and z: corner 5 is high x, low y, high z.
            const Vec3 local((i & 1) != 0 ? box.maxEdge.x : box.minEdge.x,
                             (i & 2) != 0 ? box.maxEdge.y : box.minEdge.y,
                             (i & 4) != 0 ? box.maxEdge.z : box.minEdge.z);
            corners.push_back(transform.transformVect(local));
        }
        // Starting from a real corner keeps the world origin from being drawn into the box.
        worldBox = vertix::core::aabbox3df(corners[0], corners[0]);
        for (const Vec3& corner : corners) {
            worldBox.addInternalPoint(corner);
        }
    }
    CGameObject::Update(dt);
}

int32_t CDamageVolume::EvaluateCondition(CGraphState& state, int32_t conditionId,
                                         const std::vector<CVariant>& arguments) {
    if (conditionId == kHeroTouchesCondition) {
        return HeroTouches() ? 1 : 0;
    }
    return CActionBox::EvaluateCondition(state, conditionId, arguments);
}

bool CDamageVolume::HeroTouches() const {
    const CGameObject* hero = Player();
    if (hero == nullptr || corners.size() != 8) {
        return false;
    }
    const Vec3& p = hero->position;
    // The hero's position is the bottom centre of this box: 60 wide both ways, 170 tall, and not
    // turned with his facing.
    const vertix::core::aabbox3df heroBox(
        Vec3(p.x - kHeroHalfWidth, p.y - kHeroHalfWidth, p.z),
        Vec3(p.x + kHeroHalfWidth, p.y + kHeroHalfWidth, p.z + kHeroHeight));
    // These are all 28 pairs of the eight corners: the edges, the face diagonals and the diagonals
    // through the middle. They depend on the corner numbering used in Update.
    static constexpr int kPairs[28][2] = {
        {0, 1}, {2, 3}, {4, 5}, {7, 6}, {1, 3}, {0, 2}, {2, 4}, {3, 5}, {6, 4}, {5, 7},
        {1, 7}, {0, 6}, {1, 4}, {0, 5}, {3, 6}, {7, 2}, {3, 0}, {3, 4}, {7, 0}, {4, 7},
        {0, 4}, {3, 7}, {1, 6}, {1, 2}, {6, 5}, {5, 2}, {6, 2}, {1, 5}};
    for (const auto& pair : kPairs) {
        if (SegmentMeetsBox(corners[pair[0]], corners[pair[1]], heroBox)) {
            return true;
        }
    }
    return false;
}

void CDamageVolume::HitHero() {
    CGameObject* hero = FromHost(ResolveObjectRef(nullptr, kPlayerObjectId));
    if (hero == nullptr || hero->combat == nullptr) {
        // Leaving here does not stop Update from starting a new contact period.
        return;
    }
    CHitInfo hit;
    hit.damage = static_cast<float>(damage);
    hit.attackerId = id;
    hit.kind = kHitKind;
    hit.targetId = hero->id;
    hero->combat->ApplyHit(hit);
}

CSwingRuleVolume::CSwingRuleVolume(int32_t typeId) : CGameObject(typeId) {
    if (sSwingRules == nullptr) {
        sSwingRules = std::make_unique<std::vector<CSwingRuleVolume*>>();
    }
    sSwingRules->push_back(this);
}

CSwingRuleVolume::~CSwingRuleVolume() {
    if (sSwingRules != nullptr) {
        std::erase(*sSwingRules, this);
    }
}

const std::vector<CSwingRuleVolume*>& CSwingRuleVolume::Registry() {
    // Created on demand, so a caller gets an empty list even before any volume exists. Making or
    // destroying a volume while walking the list invalidates the walk.
    if (sSwingRules == nullptr) {
        sSwingRules = std::make_unique<std::vector<CSwingRuleVolume*>>();
    }
    return *sSwingRules;
}

CCameraFocusTrigger::CCameraFocusTrigger(int32_t typeId) : CGameObject(typeId) {}

void CCameraFocusTrigger::Update(int32_t /*dt*/) {
    if (active == 0) {
        return;
    }
    // While the target is missing, neither the count nor the armed state changes, so the trigger
    // waits for it.
    if (FromHost(ResolveObjectRef(nullptr, targetId)) != nullptr) {
        const bool crossing = HeroSegmentInBox(*this);
        if (armed && crossing) {
            if (IGameCamera* camera = Services().gameCamera) {
                CameraFocusRequest request;
                request.targetId = targetId;
                request.timeMs = durationMs;
                request.keepPlayer = true;
                request.distance = static_cast<float>(durationMs);
                request.angle = 180.0f;
                request.blend = 0.5f;
                camera->FocusOnTarget(request);
            }
            // A pass uses up one count even when no camera is available.
            --count;
        }
        // Staying in the box disarms the trigger, so a pass lasting many frames counts once; it is
        // armed again on the first frame the hero's step misses the box.
        armed = !crossing;
    }
    if (count <= 0) {
        SetLifetime(0);
    }
}

CStaticProp::CStaticProp(int32_t typeId) : CGameObject(typeId) {}

bool CStaticProp::BlocksContacts() const {
    return typeId == 20015 || typeId == 20016 || typeId == 20025;
}
