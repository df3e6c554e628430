/*
 * Keeps a process-wide registry of constraints that make a node follow a weighted mix of other
 * nodes. setConstraintTarget fills numbered slots in a node's record, and applyConstraints later
 * blends the active slots into one matrix and writes it to the node. forgetConstraintNode removes
 * a node from the registry both as owner and as target, which must happen before its memory goes
 * away because the records hold raw pointers. Descriptions and deferred bindings are only stored
 * here and handed back as copies. Access to the shared data goes through one lock.
 */
#include "vertix/scene/weighted_constraints.h"

#include <atomic>
#include <cmath>
#include <map>

#include "kqf/lock.h"
#include "vertix/core/quaternion.h"
#include "vertix/core/quaternion_from_matrix.h"
#include "vertix/scene/scene_node.h"

namespace vertix::scene {

namespace {

struct SConstraintRegistry {
    // Recursive, so a thread already holding the lock, as during applyConstraints, can call these
    // functions again without deadlocking itself.
    kqf::Mutex mutex{kqf::Mutex::kRecursive};
    std::vector<SConstraintDescription> descriptions;
    std::vector<SDeferredConstraintBinding> bindings;
    CSceneManager* sceneManager = nullptr;
    std::map<ISceneNode*, SConstraintRecord> records;
    // Lets node destruction skip the lock while nothing is constrained.
    std::atomic<bool> anyRecords{false};
};

// Never destroyed: nodes released by static destructors still look here.
SConstraintRegistry& constraintRegistry() {
    static SConstraintRegistry* registry = new SConstraintRegistry;
    return *registry;
}

// Holds the registry mutex for the lifetime of the object, so every return path releases it.
// Copying is deleted because a copy would unlock a second time.
class CConstraintLock {
public:
    CConstraintLock() : registry_(constraintRegistry()) { registry_.mutex.Lock(); }
    ~CConstraintLock() { registry_.mutex.Unlock(); }
    CConstraintLock(const CConstraintLock&) = delete;
    CConstraintLock& operator=(const CConstraintLock&) = delete;
    SConstraintRegistry* operator->() const { return &registry_; }

private:
    SConstraintRegistry& registry_;
};

// The node's record, created empty on first use.
SConstraintRecord& recordOf(SConstraintRegistry& registry, ISceneNode* node) {
    // The flag is set here and never cleared, so after the first record forgetConstraintNode
    // always takes the lock.
    registry.anyRecords.store(true, std::memory_order_relaxed);
    return registry.records[node];
}

// Grows the parallel arrays together so that one index is valid in all of them, and never shrinks
// them. Setting slot 2 on an empty record gives a count of 3, with slots 0 and 1 null, weightless
// and inactive.
void growRecord(SConstraintRecord& record, uint32_t count) {
    if (record.targetCount >= count) {
        return;
    }
    record.targets.resize(count, nullptr);
    record.weights.resize(count, 0.0f);
    record.present.resize(count, false);
    record.enabled.resize(count, false);
    record.targetCount = count;
}

// The caller must keep i below targetCount, as there is no bounds check.
bool isActive(const SConstraintRecord& r, uint32_t i) {
    return r.present[i] && r.enabled[i];
}

// Spherical interpolation from a to b by t along the shorter arc.
core::quaternion slerpShorter(const core::quaternion& a, core::quaternion b, float t) {
    float cosine = a.dotProduct(b);
    // A quaternion and its negative describe the same rotation, so flipping b selects the shorter
    // arc without changing the target.
    if (cosine < 0.0f) {
        b = b * -1.0f;
        cosine = -cosine;
    }
    float wa = 1.0f - t;
    float wb = t;
    // Above this cosine the sine nears zero and the division would lose precision, so the plain
    // linear weights stay and the final normalize corrects the length. For a cosine of 0 and t =
    // 0.5, both weights become sin(45°) / 1, about 0.707.
    if (cosine < 0.9995f) {
        const float theta = std::acos(cosine);
        const float sine = std::sin(theta);
        wa = std::sin((1.0f - t) * theta) / sine;
        wb = std::sin(t * theta) / sine;
    }
    core::quaternion q = a * wa + b * wb;
    return q.normalize();
}

// The rotation of a world matrix with its scale divided out.
core::quaternion rotationOf(const core::CMatrix4<float>& m) {
    core::CMatrix4<float> r = m;
    for (int row = 0; row < 3; ++row) {
        const float len = std::sqrt(r[row * 4] * r[row * 4] + r[row * 4 + 1] * r[row * 4 + 1] +
                                    r[row * 4 + 2] * r[row * 4 + 2]);
        // A row of zero length is left as it is, since dividing by it would give NaN.
        if (len != 0.0f) {
            for (int c = 0; c < 3; ++c) {
                r[row * 4 + c] /= len;
            }
        }
    }
    r[12] = r[13] = r[14] = 0.0f;
    return core::QuaternionFromMatrix(r);
}

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29577951f;

}  // namespace

void registerConstraintDescription(const char* nodeName, const char* targetName, bool flag,
                                   float weight) {
    CConstraintLock registry;
    registry->descriptions.push_back({nodeName != nullptr ? nodeName : "",
                                      targetName != nullptr ? targetName : "", flag, weight});
}

void deferConstraintBinding(void* context, ISceneNode* node, uint32_t index, void* object) {
    CConstraintLock registry;
    registry->bindings.push_back({context, node, index, object});
}

std::vector<SConstraintDescription> getConstraintDescriptions() {
    CConstraintLock registry;
    // The copy is made before the lock's destructor runs, so the caller can walk the result
    // without holding the mutex.
    return registry->descriptions;
}

std::vector<SDeferredConstraintBinding> getDeferredConstraintBindings() {
    CConstraintLock registry;
    return registry->bindings;
}

void setConstraintSceneManager(CSceneManager* manager) {
    CConstraintLock registry;
    registry->sceneManager = manager;
}

CSceneManager* getConstraintSceneManager() {
    CConstraintLock registry;
    return registry->sceneManager;
}

void setConstraintTarget(ISceneNode* node, uint32_t index, ISceneNode* target, float weight,
                         bool enabled) {
    if (node == nullptr) {
        return;
    }
    CConstraintLock registry;
    SConstraintRecord& record = recordOf(*registry.operator->(), node);
    // Growing must come first, because the writes below index the arrays directly.
    growRecord(record, index + 1);
    record.targets[index] = target;
    record.weights[index] = weight;
    // A null target keeps its slot and weight but makes it inactive.
    record.present[index] = target != nullptr;
    record.enabled[index] = enabled;
}

uint32_t getConstraintTargetCount(ISceneNode* node) {
    CConstraintLock registry;
    const auto it = registry->records.find(node);
    return it != registry->records.end() ? static_cast<uint32_t>(it->second.weights.size()) : 0;
}

float getConstraintWeight(ISceneNode* node, uint32_t index) {
    CConstraintLock registry;
    // Asking for the weight of an unknown node creates an empty record for it, whereas
    // getConstraintTargetCount only searches.
    const SConstraintRecord& record = recordOf(*registry.operator->(), node);
    return index < record.weights.size() ? record.weights[index] : 0.0f;
}

void setConstraintWeight(ISceneNode* node, uint32_t index, float value) {
    CConstraintLock registry;
    SConstraintRecord& record = recordOf(*registry.operator->(), node);
    // Writes to a disabled or nonexistent slot are silently dropped; only setConstraintTarget adds
    // slots.
    if (index < record.targetCount && record.enabled[index]) {
        record.weights[index] = value;
    }
}

void forgetConstraintNode(ISceneNode* node) {
    if (!constraintRegistry().anyRecords.load(std::memory_order_relaxed)) {
        return;
    }
    CConstraintLock registry;
    registry->records.erase(node);
    for (auto& [owner, record] : registry->records) {
        for (uint32_t i = 0; i < record.targetCount; ++i) {
            if (record.targets[i] == node) {
                // The slot is emptied rather than removed, so the indices of the remaining targets
                // stay the same.
                record.targets[i] = nullptr;
                record.present[i] = false;
            }
        }
    }
}

// Positions are summed by weight and divided at the end, while rotations are folded in one at a
// time. Each step uses the target's share of the weight so far: weights 1, 1 and 2 give steps of
// 1, 1/2 and 2/4. The first step is 1, so the starting value of q has no influence.
core::CMatrix4<float> computeConstraintBlend(const SConstraintRecord& record) {
    core::vector3df sum(0.0f, 0.0f, 0.0f);
    float total = 0.0f;
    core::quaternion q;
    for (uint32_t i = 0; i < record.targetCount; ++i) {
        const float b = record.weights[i];
        if (!isActive(record, i) || b == 0.0f || record.targets[i] == nullptr) {
            continue;
        }
        ISceneNode* target = record.targets[i];
        sum += target->getSortPosition() * b;
        total += b;
        q = slerpShorter(q, rotationOf(target->getAbsoluteMatrix()), b / total);
    }
    core::CMatrix4<float> m;
    // When nothing contributed, the default matrix is returned before the divisions by total.
    if (total == 0.0f) {
        return m;
    }
    // The blended rotation goes through Euler angles in degrees, the form in
    // which rotations are stored and exchanged.
    const core::CMatrix4<float> r = q.getMatrix();
    float x = 0.0f;
    // Rounding can push the element slightly past 1, where asin would return NaN, hence the clamp.
    float y = std::asin(std::fmax(-1.0f, std::fmin(1.0f, -r[2])));
    float z = 0.0f;
    if (std::fabs(std::cos(y)) > 1e-6f) {
        x = std::atan2(r[6], r[10]);
        z = std::atan2(r[1], r[0]);
    } else {
        // With y at ±90° the x and z turns share an axis and cannot be told apart, so x stays 0
        // and z carries the whole turn.
        z = std::atan2(-r[4], r[5]);
    }
    x = x * kRadiansToDegrees * kDegreesToRadians;
    y = y * kRadiansToDegrees * kDegreesToRadians;
    z = z * kRadiansToDegrees * kDegreesToRadians;
    const float cx = std::cos(x), sx = std::sin(x);
    const float cy = std::cos(y), sy = std::sin(y);
    const float cz = std::cos(z), sz = std::sin(z);
    // The layout matches the extraction above: m[2] is -sin(y), and m[1] / m[0] is tan(z). A pure
    // 90° turn in z gives m[0] = 0, m[1] = 1, m[4] = -1 and m[5] = 0.
    m[0] = cy * cz;
    m[1] = cy * sz;
    m[2] = -sy;
    m[4] = sx * sy * cz - cx * sz;
    m[5] = cx * cz + sx * sy * sz;
    m[6] = sx * cy;
    m[8] = cx * sy * cz + sx * sz;
    m[9] = cx * sy * sz - sx * cz;
    m[10] = cx * cy;
    m[12] = sum.x / total;
    m[13] = sum.y / total;
    m[14] = sum.z / total;
    return m;
}

void applyConstraints() {
    CConstraintLock registry;
    // Nothing called from this loop may erase the current record, since that would invalidate the
    // iterator, and the recursive lock does not prevent it on the same thread.
    for (auto& [node, record] : registry->records) {
        bool active = false;
        for (uint32_t i = 0; i < record.targetCount && !active; ++i) {
            active = isActive(record, i);
        }
        // Nodes without an active slot keep their own transform instead of receiving the default
        // matrix.
        if (!active) {
            continue;
        }
        node->setRelativeMatrix(computeConstraintBlend(record));
        node->recomputeAbsoluteTransform(true, true);
    }
}

}  // namespace vertix::scene
