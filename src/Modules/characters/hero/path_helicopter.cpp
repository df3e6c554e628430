#include <cmath>
#include <unordered_set>

#include "hero_library_objects.h"
#include "main_character.h"
#include "object_manager.h"
#include "path_node.h"

namespace {

constexpr const char* kHeliGrabPoints[] = {"mchelipoint01", "mchelipoint02"};

}  // namespace

CPathHelicopter::CPathHelicopter(int32_t typeId) : CGameObject(typeId) {}

CPathHelicopter::~CPathHelicopter() {
    if (useEndNode) {
        CMainCharacter::RemoveGrabPoints(id);
    }
}

void CPathHelicopter::Init() {
    CGameObject::Init();
    SetActiveState(1);
}

void CPathHelicopter::Activate() {
    CGameObject::Activate();
    if (!path) {
        return;
    }
    firstNodeId = FindPathNode(path->startNodeId) != nullptr ? path->startNodeId : -1;
    startNodeId = path->startNodeId;
    endNodeId = path->endNodeId;
    waitMs = path->waitTime;
    waitMsReset = path->waitTime;
    useEndNode = path->useEndNode;
    path.reset();
    if (useEndNode) {
        for (const char* node : kHeliGrabPoints) {
            CMainCharacter::RegisterGrabPoint(*this, node);
        }
    }
}

void CPathHelicopter::BuildPath() {
    samples.clear();
    speeds.clear();
    std::vector<Vec3> points{position};
    // The node each point belongs to (none for the helicopter's own).
    std::vector<const CPathNode*> nodes{nullptr};
    const CPathNode* first = FindPathNode(startNodeId);
    // A chain that loops back into itself anywhere but its start would be
    // walked for ever: every node is taken once.
    std::unordered_set<const CPathNode*> seen;
    for (const CPathNode* node = first; node != nullptr && seen.insert(node).second;) {
        points.push_back(node->position);
        nodes.push_back(node);
        const CPathNode* next = FindPathNode(node->successorId);
        if (next == nullptr) {
            break;
        }
        if (next == first) {
            if (!useEndNode) {
                // A closed loop flies back to its start.
                points.push_back(first->position);
                nodes.push_back(first);
            }
            break;
        }
        if (useEndNode && next->id == endNodeId) {
            points.push_back(next->position);
            nodes.push_back(next);
            break;
        }
        node = next;
    }
    // Each stretch is sampled by the node it leads to; the point where two
    // stretches meet is sampled once.
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const Vec3& before = i > 0 ? points[i - 1] : points[i];
        const Vec3& after = i + 2 < points.size() ? points[i + 2] : points[i + 1];
        nodes[i + 1]->SampleSegment(points[i], points[i + 1], before, after, true, i > 0, samples,
                                    speeds);
    }
}

void CPathHelicopter::StepAlongPath(int32_t ms) {
    const int32_t count = static_cast<int32_t>(samples.size());
    if (count <= 2 || active == 0) {
        return;
    }
    // The step that reached the end left the index past the last sample:
    // the path starts again before any speed is read.
    if (sampleIndex < 0 || sampleIndex >= count) {
        endReached = false;
        pathParam = 0.0f;
        sampleIndex = 0;
    }
    currentSpeed = speeds[sampleIndex];
    pathParam += static_cast<float>(ms) * 0.001f * currentSpeed;
    // A negative speed does not fly the path backwards past its start, and
    // a parameter beyond any index counts as the end.
    pathParam = std::max(pathParam, 0.0f);
    sampleIndex = pathParam < static_cast<float>(count) ? static_cast<int32_t>(pathParam) : count;
    if (sampleIndex >= count) {
        if (moving && !endReached) {
            waiting = true;
            endReached = true;
            return;
        }
        endReached = false;
        pathParam = 0.0f;
        sampleIndex = 0;
    }
    PlaceAt(samples[sampleIndex]);
    ApplyMovement();
    const bool last = sampleIndex + 1 >= count;
    const Vec3& from = samples[last ? count - 2 : sampleIndex];
    const Vec3& to = samples[last ? count - 1 : sampleIndex + 1];
    SetOrientation(to - from, Vec3(0.0f, 0.0f, 1.0f), kTurnMs);
}

void CPathHelicopter::Update(int32_t dt) {
    if (samples.size() > 2 && moving) {
        if (waiting) {
            if (waitMs > 0.0f) {
                if (IsVisible()) {
                    SetVisible(false);
                }
                waitMs -= static_cast<float>(dt);
            }
            // A wait of 0 (or one that ran out) ends here rather than
            // keeping the helicopter parked for ever.
            if (waitMs <= 0.0f) {
                waiting = false;
                waitMs = waitMsReset;
                SetVisible(true);
            }
        } else {
            StepAlongPath(dt);
        }
    }
    CGameObject::Update(dt);
}

void CPathHelicopter::ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1,
                                    int32_t param2, int32_t param3, const std::string& text) {
    if (actionId != kActionBuildPath) {
        CGameObject::ExecuteAction(state, actionId, param1, param2, param3, text);
        return;
    }
    BuildPath();
    if (param1 == 0) {
        moving = true;
    }
}
