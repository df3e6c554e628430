// The rush state of the charging boss.
#include "enemy_ai_states.h"

#include <cmath>
#include <set>

#include "bosses/boss_borax.h"
#include "game_random.h"
#include "graph_node_records.h"
#include "motion_component.h"
#include "object_manager.h"

namespace {

// Gives null when the host's object is not a CBossBorax; Enter and Update then do nothing.
CBossBorax* RushHost(IScriptHost& host) {
    return dynamic_cast<CBossBorax*>(CGameObject::FromHost(&host));
}

}  // namespace

CStateEnemyRush::CStateEnemyRush(const CGraphNodeData* node, int32_t nodeSpeed,
                                 const std::string& pathIds)
    : CObjectState(node), speed(nodeSpeed), pathId(PickPath(pathIds)) {}

// Even an empty text yields one empty piece, so the modulo below never divides by zero. Empty
// pieces count as choices: "12,,7" has three.
int32_t CStateEnemyRush::PickPath(const std::string& text) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        pieces.push_back(text.substr(start, comma == std::string::npos ? std::string::npos
                                                                       : comma - start));
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    const std::string& piece = pieces[static_cast<size_t>(GameRand()) % pieces.size()];
    return ReadLeadingInt(piece);
}

std::vector<Vec3> CStateEnemyRush::SamplePath(const std::vector<Vec3>& controlPoints) {
    std::vector<Vec3> samples;
    if (controlPoints.empty()) {
        return samples;
    }
    // Each leg adds its start but not its end, which the next leg adds as its own start. A leg of
    // length 2.5 gives three samples, at t = 0, 1/3 and 2/3.
    for (size_t i = 0; i + 1 < controlPoints.size(); ++i) {
        const Vec3& a = controlPoints[i];
        const Vec3& b = controlPoints[i + 1];
        const float length = a.getDistanceFrom(b);
        // The cap is applied while the value is still a float, and a non-finite length counts as
        // one sample, so the cast to an integer stays in range.
        const int32_t count =
            std::isfinite(length)
                ? static_cast<int32_t>(std::fmin(std::ceil(length), float(kMaxSamplesPerLeg)))
                : 1;
        // Two control points at the same place give a count of 0; the leg still adds one sample,
        // and t stays 0 instead of dividing by zero.
        for (int32_t s = 0; s < std::max(count, 1); ++s) {
            const float t = count > 0 ? static_cast<float>(s) / static_cast<float>(count) : 0.0f;
            samples.push_back(a + (b - a) * t);
        }
    }
    samples.push_back(controlPoints.back());
    return samples;
}

void CStateEnemyRush::Enter(IScriptHost& host, bool /*isNew*/) {
    CBossBorax* boss = RushHost(host);
    if (boss == nullptr) {
        return;
    }
    std::vector<Vec3> controls{boss->position};
    bool hasFinal = false;
    Vec3 final;
    // Without a path id of its own the state takes the boss's, and only then can the hero and home
    // join the route. With a RushCount of 3, counter 0 adds both, 1 adds the hero only and 2 adds
    // neither. The final order is boss, hero, waypoints, home.
    if (pathId <= 0) {
        pathId = boss->rushPathId;
        const int32_t r = boss->rushCounter;
        if (r == 0) {
            hasFinal = true;
            final = boss->homePosition;
        }
        int32_t rushCount = 0;
        CBossBorax::ReadParam("RushCount", rushCount);
        if (r < rushCount - 1) {
            if (const CGameObject* hero = CGameObject::Player()) {
                controls.push_back(hero->position);
            }
        }
    }
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    std::set<int32_t> seen;
    // Inserting the id in the condition ends the walk at the first repeat: a chain 5, 6, 5 adds
    // two points and stops.
    for (int32_t waypoint = pathId; manager != nullptr && waypoint > 0 &&
                                    seen.size() < kMaxChain && seen.insert(waypoint).second;) {
        const CGameObject* point = manager->GetObject(waypoint);
        if (point == nullptr) {
            break;
        }
        controls.push_back(point->position);
        waypoint = point->GetNextPathNodeId();
    }
    if (hasFinal) {
        controls.push_back(final);
    }
    path = SamplePath(controls);
    boss->SetLinkedObject(pathId);
}

void CStateEnemyRush::Update(int32_t dt, IScriptHost& host) {
    CBossBorax* boss = RushHost(host);
    if (boss == nullptr || pathId < 1 || path.empty()) {
        return;
    }
    // The sum is made in double and compared with the path size before the cast, so a large speed
    // or a long frame can't overflow the index.
    const double advanced =
        static_cast<double>(progress) + static_cast<double>(speed) * dt * 0.001;
    progress = advanced >= static_cast<double>(path.size()) ? static_cast<int32_t>(path.size())
                                                            : static_cast<int32_t>(advanced);
    Vec3 direction;
    const int32_t count = static_cast<int32_t>(path.size());
    // The signed count keeps count - 2 from wrapping on a one-point path. With 10 samples,
    // progress 0 to 7 follows the path, and from 8 on the boss is put on the last sample and its
    // linked object is cleared.
    if (progress < count - 2) {
        const Vec3& at = path[static_cast<size_t>(progress)];
        boss->SetPosition(at);
        direction = path[static_cast<size_t>(progress) + 1] - at;
    } else {
        boss->SetPosition(path.back());
        // A path of one point has no last leg: the direction stays zero.
        if (count >= 2) {
            direction = path.back() - path[path.size() - 2];
        }
        boss->SetLinkedObject(-1);
    }
    // Repeated samples give a zero direction; the boss then keeps its previous facing.
    if (direction.getLengthSQ() > 0.0f) {
        direction.normalize();
        if (boss->motion != nullptr) {
            boss->motion->SetDirection(direction);
        }
        // The motion gets the full direction, slope included, but the body turns only in the
        // horizontal plane and stays upright. A purely vertical step leaves the orientation alone.
        Vec3 flat(direction.x, direction.y, 0.0f);
        if (flat.getLengthSQ() > 0.0f) {
            flat.normalize();
            boss->SetOrientation(flat, Vec3(0.0f, 0.0f, 1.0f), 0);
        }
    }
}

// The empty path keeps Update idle until the next Enter, which finds no path id here and takes the
// boss's rushPathId.
void CStateEnemyRush::Exit(IScriptHost& /*host*/, bool /*clearTimes*/) {
    progress = 0;
    pathId = -1;
    path.clear();
}

std::unique_ptr<CGraphState> CreateEnemyAiState(const CGraphNodeData& node) {
    if (node.nodeType != CStateEnemyRush::kNodeType) {
        return nullptr;
    }
    // A node of the right type without the common fields still gets a state, with speed 0 and an
    // empty path text.
    const auto* common = dynamic_cast<const CGraphNodeCommon*>(&node);
    return std::make_unique<CStateEnemyRush>(&node, common != nullptr ? common->actionParam1 : 0,
                                             common != nullptr ? common->actionText : std::string());
}
