// Weighted target constraints: a constrained node takes its placement from a
// weighted blend of other nodes, its targets: the weighted average of their
// positions and the weighted blend of their world rotations. Scene files
// describe constraints by node names; animation tracks read and write the
// weights; once per frame the scene manager's animation step applies every
// constrained node that has an active target. All state is process-wide and
// guarded by one recursive mutex, so any thread may call these functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vertix/core/matrix4.h"

namespace vertix::scene {

class CSceneManager;
class ISceneNode;

struct SConstraintDescription {
    std::string nodeName;
    std::string targetName;
    bool flag = false;
    float weight = 0.0f;
};

struct SDeferredConstraintBinding {
    void* context = nullptr;
    ISceneNode* node = nullptr;
    uint32_t index = 0;
    void* object = nullptr;
};

// The targets of one constrained node. Bit i of `present` is set when target
// i exists, bit i of `enabled` when it may be used and its weight written.
struct SConstraintRecord {
    std::vector<ISceneNode*> targets;
    std::vector<float> weights;
    uint32_t targetCount = 0;
    std::vector<bool> present;
    std::vector<bool> enabled;
};

// Appends a description (the scene-file loader, once per target it reads).
void registerConstraintDescription(const char* nodeName, const char* targetName, bool flag,
                                   float weight);
// Appends a binding for a node whose constraint index its record does not
// cover yet.
void deferConstraintBinding(void* context, ISceneNode* node, uint32_t index, void* object);
std::vector<SConstraintDescription> getConstraintDescriptions();
std::vector<SDeferredConstraintBinding> getDeferredConstraintBindings();

// The scene manager initialised last (set by its initialisation).
void setConstraintSceneManager(CSceneManager* manager);
CSceneManager* getConstraintSceneManager();

// Fills target `index` of the node's record (growing it as needed): the
// target node, its weight and whether it may be used. A null target clears
// the present bit.
void setConstraintTarget(ISceneNode* node, uint32_t index, ISceneNode* target, float weight,
                         bool enabled);
// The number of weights of the node's record; 0 without one.
uint32_t getConstraintTargetCount(ISceneNode* node);
// Weight `index` of the node's record; 0 for an index the record lacks.
float getConstraintWeight(ISceneNode* node, uint32_t index);
// Stores the weight only when target `index` is enabled.
void setConstraintWeight(ISceneNode* node, uint32_t index, float value);
// Forgets a node that is going away: its own record, and its place as a
// target in every other record (the present bit is cleared).
void forgetConstraintNode(ISceneNode* node);

// The per-frame step: every record with a present and enabled target gives
// its node a new relative transformation, and the node's subtree is updated.
void applyConstraints();

// The placement of one record: translation the weighted average of the
// targets' sort positions, rotation their weighted blend rebuilt through
// Euler angles; the identity when no target has weight.
core::CMatrix4<float> computeConstraintBlend(const SConstraintRecord& record);

}  // namespace vertix::scene
