/*
 * Moves a pedestrian from node to node of the path network, with the behaviour graph making the
 * decisions and this code doing the steps. The graph asks whether a target exists and has been
 * reached, then has the next node picked and walks to it, so a target must be set before anything
 * moves. A bump sideways into a pedestrian or the hero swaps the target for a private chain of
 * nodes, which leads back to the saved target and is walked by the same two actions. Update
 * settles detours before the base update runs, and one clock, advanced there, times them.
 */
#include "pedestrian.h"

#include <boost/algorithm/string/replace.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "animation_component.h"
#include "city_manager.h"
#include "game_random.h"
#include "model_setup.h"
#include "motion_component.h"
#include "object_components.h"
#include "object_manager.h"
#include "pedestrian_manager.h"
#include "pedestrian_path_node.h"
#include "settings_manager.h"
#include "traffic_manager.h"
#include "vertix/scene/camera_scene_node.h"

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
const Vec3 kUp(0.0f, 0.0f, 1.0f);
// The stuck recovery never takes node 3, the point ahead it leads back to.
constexpr int32_t kRecoveryNodes[] = {0, 1, 2, 4, 5, 6, 7};
constexpr int32_t kTurnMs = 300;
// Beyond 2000 units, with at most one hostile about, a pedestrian behind
// the camera feels no danger.
constexpr float kDangerCullSquared = 4000000.0f;

int32_t gConstructed = 0;
// The device profile is read by the first pedestrian constructed and the answer serves the whole
// process, so a later change of the profile has no effect.
bool gShadowRead = false;
bool gShadowMapping = false;

// v scaled to length 1; v itself when its length is 0.
Vec3 unitOrSelf(const Vec3& v) {
    // The squares are summed in double, so large coordinates neither overflow nor lose the
    // precision a float sum would.
    const double length =
        std::sqrt(static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y +
                  static_cast<double>(v.z) * v.z);
    if (length <= 0.0) {
        return v;
    }
    return Vec3(static_cast<float>(v.x / length), static_cast<float>(v.y / length),
                static_cast<float>(v.z / length));
}

// Height is dropped so that a pedestrian on a slope turns and walks level. Two points one above
// the other give the zero vector, which is no direction; WalkToTarget and stuckRecovery test for
// it before they use the result.
Vec3 planarUnitTowards(const Vec3& from, const Vec3& to) {
    return unitOrSelf(Vec3(to.x - from.x, to.y - from.y, 0.0f));
}

float planarSquared(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

bool isZero(const Vec3& v) {
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

}  // namespace

CPedestrian::CPedestrian(int32_t typeId) : CGameObject(typeId) {
    ++gConstructed;
    // Each pedestrian registers its eight detour nodes in the level's map under private ids,
    // because PickNextNode resolves links by id through that map. Without a map the array stays
    // null, which Activate and StartDetour both check.
    if (CPedestrianNodeMap* map = CPedestrianNodeMap::Instance()) {
        for (size_t i = 0; i < detourNodes.size(); ++i) {
            CPedestrianPathNode* node = new CPedestrianPathNode();
            node->id = map->TakePrivateId();
            detourNodes[i] = node;
            detourIds[i] = node->id;
            map->Insert(node);
        }
    }
    if (!gShadowRead) {
        gShadowMapping = GetDeviceProfileBool(FixedString128("PedestrianShadowMapping"), false);
        gShadowRead = true;
    }
    castShadow = gShadowMapping ? 1 : 0;
}

CPedestrian::~CPedestrian() {
    if (CPedestrianNodeMap* map = CPedestrianNodeMap::Instance()) {
        for (size_t i = 0; i < detourNodes.size(); ++i) {
            // A map of another level holds none of these nodes: they went
            // with the map they were made in.
            CPedestrianPathNode* node = detourNodes[i];
            // The lookup goes by the id kept in detourIds, and the pointers are only compared, so
            // a node that has already been destroyed is not read here.
            if (node != nullptr && map->Find(detourIds[i]) == node) {
                map->Remove(node);
            }
        }
    }
    if (CCityManager::HasInstance()) {
        // StartDetour reads the id of each pedestrian in the manager's walker list, so a destroyed
        // one must not stay known there.
        CCityManager::GetInstance().Pedestrians().Forget(this);
    }
}

void CPedestrian::ForgetNodes() {
    // The pointers are dropped without touching the nodes. The detour array is not filled again
    // afterwards, so a pedestrian that went through this gets lifetime 0 at its next activation.
    spawnNode = nullptr;
    targetNode = nullptr;
    savedTarget = nullptr;
    detourNodes.fill(nullptr);
    // A detour walks its own nodes, which have just gone.
    if (mode == kDetour) {
        // stuckRecovery uses the detour nodes without a null check and runs only in detour mode,
        // so leaving that mode here keeps it from reading a null node.
        mode = kWalker;
    }
}

int32_t CPedestrian::ConstructedCount() {
    return gConstructed;
}

void CPedestrian::Activate() {
    CGameObject::Activate();
    if (std::any_of(detourNodes.begin(), detourNodes.end(),
                    [](const CPedestrianPathNode* node) { return node == nullptr; })) {
        SetLifetime(0);
        return;
    }
    if (mode == kStander && motion != nullptr) {
        motion->SetSpeedAndAcceleration(0, 0);
    }
    ResetTalkTimer();
}

void CPedestrian::Update(int32_t dt) {
    // The flag its controller reads this frame.
    IsVisible();
    if (mode == kWalker && motion != nullptr) {
        // The ignore list lasts as long as a detour: StartDetour fills it, and the first update
        // back in walker mode empties it, so walkers block each other again.
        motion->GetIgnoredIds().clear();
        int32_t sideId = -1;
        CGameObject* side = motion->side.hit ? motion->GetSideContactObject(sideId) : nullptr;
        // A walker that stopped at the end of the network has no target to
        // lay a detour out from: it stays where it is.
        if (side != nullptr && (side->IsPedestrian() || side->IsPlayer()) &&
            targetNode != nullptr) {
            StartDetour(side->position);
        }
    }
    // The time runs from the start of the detour or the last recovery, not from the last node
    // reached. A detour still going after more than 4000 ms is therefore redirected, and again
    // after each further such period.
    if (mode == kDetour && clock - lastDetourTime > kStuckMs) {
        stuckRecovery();
    }
    clock += dt;
    talkTimer = std::max(0, talkTimer - dt);
    CGameObject::Update(dt);
}

void CPedestrian::stuckRecovery() {
    const int32_t index = kRecoveryNodes[RandomBelow(7)];
    CPedestrianPathNode* node = detourNodes[static_cast<size_t>(index)];
    // The chosen node gets a single link to node 3, whose own link to the saved target is left
    // alone, so the way back stays whole. Were node 3 chosen, it would lose that link and point at
    // itself, and PickNextNode skips links to the node itself.
    node->GetLinks().clear();
    node->AddLink(detourNodes[3]->id);
    targetNode = node;
    const Vec3 dir = planarUnitTowards(position, node->position);
    if (!isZero(dir)) {
        if (motion != nullptr) {
            motion->SetDirection(dir);
        }
        SetOrientation(dir, kUp, kTurnMs);
        if (motion != nullptr) {
            // WalkToTarget stored this speed, so the pedestrian goes on at the pace the graph last
            // asked for, without waiting for another action 662.
            motion->SetSpeed(static_cast<float>(walkSpeed));
        }
    }
    lastDetourTime = clock;
}

int32_t CPedestrian::DetourSide(const Vec3& obstacle, const Vec3& ahead, const Vec3& direction) {
    // The sign tells on which side of the line of travel the obstacle lies. With direction (1, 0),
    // ahead (120, 0) and an obstacle at (40, -10) the value is 0 + 10 * 120 = 1200; an obstacle at
    // (40, 10) gives -1200.
    const double value = (static_cast<double>(obstacle.x) - ahead.x) * kDetourAhead * direction.y +
                         (static_cast<double>(ahead.y) - obstacle.y) * kDetourAhead * direction.x;
    // Truncated towards zero; a value past the int range is only its sign,
    // and positions that are not numbers give none.
    if (std::isnan(value)) {
        return 0;
    }
    return static_cast<int32_t>(std::clamp(value, -2147483648.0, 2147483647.0));
}

void CPedestrian::StartDetour(const Vec3& obstacle) {
    if (targetNode == nullptr ||
        std::any_of(detourNodes.begin(), detourNodes.end(),
                    [](const CPedestrianPathNode* node) { return node == nullptr; })) {
        return;
    }
    mode = kDetour;
    lastDetourTime = clock;
    // Links of an earlier detour or recovery would otherwise remain and give PickNextNode extra
    // ways to choose from.
    for (CPedestrianPathNode* node : detourNodes) {
        node->GetLinks().clear();
    }
    const Vec3 p = position;
    const Vec3 d = unitOrSelf(targetNode->position - p);
    // This is d turned a quarter turn in the ground plane, made unit length again because d may
    // also have a height part.
    const Vec3 l = unitOrSelf(Vec3(-d.y, d.x, 0.0f));
    const Vec3 m = p + d * kDetourStep;
    const Vec3 a = p + d * kDetourAhead;
    const Vec3 b = p - d * kDetourSide;
    Vec3 q1;
    Vec3 q2;
    if (DetourSide(obstacle, a, d) >= 1) {
        q1 = p - l * kDetourSide;
        q2 = m + l * kDetourSide;
    } else {
        q1 = m + l * kDetourSide;
        q2 = m - l * kDetourSide;
    }
    // From (0, 0) with the target along +x, the second branch gives the chain (0, 0), (30, 60),
    // (90, 60), (120, 0). Places 4 and 5 mirror it at (90, -60) and (30, -60), and 6 and 7 lie
    // behind at (-60, 60) and (-60, -60).
    const Vec3 places[kDetourNodes] = {p,
                                       q1,
                                       q1 + d * kDetourSide,
                                       a,
                                       q2 + d * kDetourSide,
                                       q2,
                                       b + l * kDetourSide,
                                       b - l * kDetourSide};
    for (size_t i = 0; i < detourNodes.size(); ++i) {
        detourNodes[i]->position = places[i];
    }
    // Only nodes 0 to 3 form the chain. Nodes 4 to 7 are placed but have no links until
    // stuckRecovery picks one of them.
    for (size_t i = 0; i < 3; ++i) {
        detourNodes[i]->AddLink(detourNodes[i + 1]->id);
    }
    detourNodes[3]->AddLink(targetNode->id);
    // PickNextNode compares against savedTarget to see that the detour is over. Node 0 lies at the
    // pedestrian's own position, so it counts as reached at once and the next pick leads to node
    // 1.
    savedTarget = targetNode;
    targetNode = detourNodes[0];
    if (motion != nullptr) {
        // While the detour lasts the controller lets it pass through walkers.
        std::vector<int32_t>& ignored = motion->GetIgnoredIds();
        for (const CPedestrian* walker : CCityManager::GetInstance().Pedestrians().Walkers()) {
            ignored.push_back(walker->id);
        }
        if (std::find(ignored.begin(), ignored.end(), id) == ignored.end()) {
            ignored.push_back(id);
        }
    }
}

void CPedestrian::SetTargetNode(CPedestrianPathNode* node) {
    targetNode = node;
    // Action 661 picks a node only while walkState is 0, so setting a target starts a walk and
    // setting null ends it.
    walkState = node != nullptr ? 0 : -1;
}

void CPedestrian::SetAppearance(const PedestrianTemplate& look) {
    SetAppearance(look.meshFile, look.animationFile, look.male);
}

void CPedestrian::SetAppearance(const std::string& meshFile, const std::string& animationFile,
                                bool isMale) {
    ReplaceSceneNode(meshFile);
    if (animation != nullptr) {
        animation->SetModelName(animationFile);
        animation->Init();
    }
    // Besides the look, this decides which sound variant action 666 plays.
    male = isMale;
}

void CPedestrian::ResetTalkTimer() {
    // The pause before the next greeting is 9 to just under 15 seconds, drawn anew each time so
    // that pedestrians do not speak in step.
    talkTimer = 9000 + RandomBelow(6000);
}

void CPedestrian::ApplyModelRecord(const ModelRecord& record) {
    SetCharacterModelSwitch(true);
    CGameObject::ApplyModelRecord(record);
    // The switch is turned off, not put back to its earlier value, so a caller that had it on
    // finds it off afterwards.
    SetCharacterModelSwitch(false);
}

void CPedestrian::PickNextNode() {
    if (targetNode == nullptr) {
        return;
    }
    if (motion != nullptr) {
        motion->SetVelocity(Vec3());
    }
    std::vector<int32_t> candidates;
    for (int32_t link : targetNode->GetLinks()) {
        // A link back to the node itself would keep the pedestrian on the spot. A node listed
        // twice stays in twice and is twice as likely to be drawn.
        if (link != targetNode->id) {
            candidates.push_back(link);
        }
    }
    if (candidates.empty()) {
        // At a dead end both fields change together: condition 470 answers 0 and action 661 does
        // nothing until SetTargetNode gives a new node.
        targetNode = nullptr;
        walkState = -1;
        return;
    }
    const int32_t next =
        candidates[static_cast<size_t>(RandomBelow(static_cast<int32_t>(candidates.size())))];
    const CPedestrianNodeMap* map = CPedestrianNodeMap::Instance();
    targetNode = map != nullptr ? map->Find(next) : nullptr;
    if (targetNode == nullptr) {
        walkState = -1;
    } else if (mode == kDetour && targetNode == savedTarget) {
        savedTarget = nullptr;
        lastDetourTime = 0;
        // Only arriving at the choice of the saved target ends the detour; from here Update looks
        // for side contacts again.
        mode = kWalker;
    }
}

void CPedestrian::WalkToTarget(float speed) {
    if (targetNode == nullptr) {
        return;
    }
    const Vec3 dir = planarUnitTowards(position, targetNode->position);
    // Standing exactly on the target gives no direction, so heading, speed and walkSpeed all stay
    // as they were.
    if (isZero(dir)) {
        return;
    }
    if (motion != nullptr) {
        motion->SetDirection(dir);
    }
    SetOrientation(dir, kUp, kTurnMs);
    if (motion != nullptr) {
        motion->SetSpeed(speed);
    }
    walkSpeed = static_cast<int32_t>(speed);
}

void CPedestrian::ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1,
                                int32_t param2, int32_t param3, const std::string& text) {
    switch (actionId) {
        case 661:
            if (walkState == 0) {
                PickNextNode();
            }
            return;
        case 662:
            WalkToTarget(static_cast<float>(param1));
            return;
        case 663:
            walkSpeed = 0;
            if (motion != nullptr) {
                motion->SetSpeed(0.0f);
            }
            if (spawnNode != nullptr) {
                SetOrientation(spawnNode->direction, kUp, kTurnMs);
            }
            return;
        case 664:
            if (motion != nullptr) {
                motion->SetSpeed(0.0f);
            }
            walkSpeed = 0;
            if (const CGameObject* hero = Player()) {
                SetOrientation(planarUnitTowards(position, hero->position), kUp, kTurnMs);
            }
            return;
        case 665:
            if (motion != nullptr) {
                motion->SetSpeed(0.0f);
            }
            walkSpeed = 0;
            return;
        case 666: {
            std::string name = text;
            // A text such as "hello_[SEX]" becomes "hello_M" or "hello_F"; a text without the mark
            // is played as it is.
            boost::algorithm::replace_all(name, "[SEX]", male ? "M" : "F");
            if (IObjectSoundManager* sound = Services().sound) {
                // The emitter handle goes at once; the line plays on.
                sound->PlaySound(name, position, std::string(), 1, 1);
            }
            return;
        }
        default:
            CGameObject::ExecuteAction(state, actionId, param1, param2, param3, text);
            return;
    }
}

int32_t CPedestrian::EvaluateCondition(CGraphState& state, int32_t conditionId,
                                       const std::vector<CVariant>& arguments) {
    switch (conditionId) {
        case 470:
            return targetNode != nullptr ? 1 : 0;
        // The limit of 1600 is 40 units squared, measured without height: offsets of 24 and 32
        // give 576 + 1024 = 1600 and still count as arrived.
        case 471:
            return targetNode != nullptr &&
                           planarSquared(position, targetNode->position) <= kArrivedSquared
                       ? 1
                       : 0;
        case 472:
            return dangerNear(arguments) ? 1 : 0;
        case 473:
            // Asking this has a side effect: an answer of 1 restarts the talk timer, so asking
            // again right away gives 0.
            return mayGreetHero() ? 1 : 0;
        default:
            return CGameObject::EvaluateCondition(state, conditionId, arguments);
    }
}

bool CPedestrian::mayGreetHero() {
    const CGameObject* hero = Player();
    if (talkTimer > 0 || hero == nullptr) {
        return false;
    }
    const Vec3 facing = unitOrSelf(forward);
    // A hero on exactly the same spot gives a zero vector, hence a cosine of 0 and 90 degrees,
    // which means no greeting. Distance is not tested here.
    const Vec3 toHero = unitOrSelf(hero->position - position);
    // Rounding can take the product of two unit vectors just past 1, where
    // acos has no value.
    const double cosine = std::clamp(static_cast<double>(facing.dotProduct(toHero)), -1.0, 1.0);
    // The fraction is cut off, so 65.9 degrees becomes 65 and passes; the real limit is just under
    // 66 degrees to either side.
    const auto degrees = static_cast<int32_t>(std::acos(cosine) * kDegreesPerRadian);
    if (std::abs(degrees) > kGreetDegrees) {
        return false;
    }
    ResetTalkTimer();
    return true;
}

bool CPedestrian::dangerNear(const std::vector<CVariant>& arguments) const {
    const CGameObjectManager* manager = CGameObjectManager::GetInstance();
    if (manager == nullptr) {
        return false;
    }
    int64_t r = 0;
    if (!arguments.empty()) {
        if (const char* text = arguments[0].Text()) {
            // The radius may come as text or as a number, and text that does not start with a
            // number gives 0. As it is squared below, its sign does not matter.
            r = std::strtol(text, nullptr, 10);
        } else {
            r = arguments[0].ToInt();
        }
    }
    const double rSquared = static_cast<double>(r) * static_cast<double>(r);
    const std::vector<CGameObject*>& hostiles = manager->EnemyObjects();
    const CGameObject* hero = Player();
    if (hostiles.size() <= 1 && hero != nullptr &&
        planarSquared(position, hero->position) > kDangerCullSquared) {
        if (vertix::scene::ICameraSceneNode* camera = ActiveSceneCamera()) {
            const Vec3 eye = camera->getAbsoluteMatrix().getTranslation();
            const Vec3 f = unitOrSelf(camera->getTarget() - eye);
            const Vec3 q = position - eye;
            // Only the ground plane counts: a negative product means the pedestrian lies behind
            // the camera, however far the camera is tilted.
            if (q.x * f.x + q.y * f.y < 0.0f) {
                return false;
            }
        }
    }
    for (const CGameObject* hostile : hostiles) {
        if (hostile == nullptr || hostile->timeBeforeSleep == 0 || !hostile->HasFlags(1) ||
            hostile->combat == nullptr || hostile->GetCombatValue() <= 0) {
            continue;
        }
        // Unlike the hero distance above, this one includes height, so a hostile far overhead can
        // be out of range.
        const Vec3 d = hostile->position - position;
        const double d2 = static_cast<double>(d.x) * d.x + static_cast<double>(d.y) * d.y +
                          static_cast<double>(d.z) * d.z;
        if (d2 <= rSquared) {
            return true;
        }
    }
    return false;
}

bool CPedestrian::IsVisible() const {
    if (!CGameObject::IsVisible()) {
        // Every return path stores its answer in onScreen, since NeedsFullPhysics reads that field
        // and does not run the test itself.
        onScreen = false;
        return false;
    }
    vertix::scene::ICameraSceneNode* camera = ActiveSceneCamera();
    const CGameObject* hero = Player();
    // Within 1200 units of the hero, or with no scene node or camera to test with, the pedestrian
    // counts as visible without a view test.
    if (sceneNode == nullptr || camera == nullptr ||
        (hero != nullptr && planarSquared(position, hero->position) <= kNearHeroSquared)) {
        onScreen = true;
        return true;
    }
    vertix::core::aabbox3df box = sceneNode->getBoundingBox();
    // The box is a local copy moved to the pedestrian's position, so the scene node's own box is
    // unchanged.
    box.minEdge += position;
    box.maxEdge += position;
    const vertix::scene::SCameraFrustum& frustum = camera->getFrustum();
    const vertix::core::aabbox3df& view = frustum.boundingBox;
    // Comparing the two axis-aligned boxes is cheap and rejects many pedestrians before the plane
    // test.
    if (view.minEdge.x > box.maxEdge.x || view.minEdge.y > box.maxEdge.y ||
        view.minEdge.z > box.maxEdge.z || view.maxEdge.x < box.minEdge.x ||
        view.maxEdge.y < box.minEdge.y || view.maxEdge.z < box.minEdge.z) {
        onScreen = false;
        return false;
    }
    for (const vertix::core::plane3df& plane : frustum.planes) {
        const Vec3& n = plane.normal;
        // This is the corner lying furthest against the plane's normal. If even it is on the outer
        // side, the whole box is: with normal (1, 0, 0) and d = -100, a box from x 120 to 160
        // gives 20 and is culled, while one from 80 to 160 gives -20 and stays.
        const Vec3 corner(n.x < 0.0f ? box.maxEdge.x : box.minEdge.x,
                          n.y < 0.0f ? box.maxEdge.y : box.minEdge.y,
                          n.z < 0.0f ? box.maxEdge.z : box.minEdge.z);
        if (n.dotProduct(corner) + plane.d > 0.0f) {
            onScreen = false;
            return false;
        }
    }
    onScreen = true;
    return true;
}
