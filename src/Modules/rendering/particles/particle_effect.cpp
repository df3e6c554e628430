/*
 * Reads the particle systems of an effect from the pack stream, draws them in layer order and
 * passes control calls on to each of them. The node keeps every system twice: as a scene child,
 * for its place in the scene, and in mSystems, which drawing, cloning and the control calls go
 * through, so both must change together. In a frame the node registers itself as a single item,
 * and its render call then draws the systems. The wrapper owns at most one node and accepts calls
 * before Load has made it. Its parent should be set before Load, so that the systems are built
 * inside the scene.
 */
#include "particle_effect.h"

#include <algorithm>
#include <cfloat>

#include "mem_stream.h"
#include "vertix/logger.h"
#include "vertix/scene/scene_culler.h"
#include "vertix/scene/scene_manager.h"

using vertix::Ref;
using vertix::core::vector3df;

namespace {

// The least one particle-system record can take on the stream (every field
// that is always present, no layers): bounds an effect's system count by the
// bytes left before any system is built.
constexpr uint64_t kMinimumSystemRecordBytes = 156;

// Detail levels run from 0 (every system) to 2 (only those without a level
// digit or with digit 0); anything else counts as 2.
int32_t KeptLevels(int32_t detail) {
    // Gives the highest digit kept: detail 0 gives 2, detail 1 gives 1, and 2, 5 or -1 give 0.
    return detail >= 0 && detail < 2 ? 2 - detail : 0;
}

}  // namespace

// ---- CParticleEffectNode ----

CParticleEffectNode::CParticleEffectNode()
    : ISceneNode(-1, vector3df(0.0f, 0.0f, 0.0f), vertix::core::quaternion(),
                 vector3df(1.0f, 1.0f, 1.0f)),
      mExtra{FLT_MAX, FLT_MAX} {
    setAutomaticCulling(0, 2);
}

CParticleEffectNode::~CParticleEffectNode() {
    ClearSystems();
}

void CParticleEffectNode::render(uint64_t data) {
    (void)data;
    // Sorts plain pointers in a local list, so mSystems keeps its load order; its references keep
    // the systems alive meanwhile.
    std::vector<CParticleSystemSceneNode*> order;
    order.reserve(mSystems.size());
    for (const Ref<CParticleSystemSceneNode>& system : mSystems) {
        order.push_back(system.get());
    }
    // Stable, so systems on equal layers are drawn in load order: layers 1, 3, 3 are drawn as
    // first 3, second 3, then 1.
    std::stable_sort(order.begin(), order.end(), [](const auto* a, const auto* b) {
        return a->getRenderingLayer() > b->getRenderingLayer();
    });
    for (size_t i = 0; i < order.size(); ++i) {
        order[i]->renderThroughDelegate(i + 1);
    }
}

bool CParticleEffectNode::registerItem(uint32_t item) {
    (void)item;
    if (getSceneManager() != nullptr) {
        getSceneManager()->addToRenderPass(this, nullptr, nullptr, 0,
                                           vertix::scene::ESNRP_TRANSPARENT, nullptr,
                                           vertix::scene::kNodeRenderingLayer);
    }
    // The systems below are drawn by this node: a walk that registers must
    // not reach them.
    return false;
}

void CParticleEffectNode::acceptVisitor(vertix::scene::ISceneNodeVisitor& visitor) {
    // Visits this node alone and does not pass the visitor on to the systems.
    visitor.visit(this, 0);
}

// Builds a node without a parent whose systems are clones of their own. The name is not copied
// here; CParticleEffect::Clone sets it.
Ref<vertix::scene::ISceneNode> CParticleEffectNode::clone() {
    Ref<CParticleEffectNode> copy(new CParticleEffectNode());
    for (const Ref<CParticleSystemSceneNode>& system : mSystems) {
        // This reference holds the cloned system until the typed one below has taken its own. The
        // cast relies on a system's clone being a system too.
        Ref<vertix::scene::ISceneNode> node = system->clone();
        Ref<CParticleSystemSceneNode> cloned(static_cast<CParticleSystemSceneNode*>(node.get()));
        copy->addChild(cloned.get());
        copy->mSystems.push_back(cloned);
    }
    copy->mBox = mBox;
    copy->mExtra[0] = mExtra[0];
    copy->mExtra[1] = mExtra[1];
    return copy;
}

bool CParticleEffectNode::Load(MemStream& stream, vertix::collada::CColladaFactory* factory,
                               int32_t detail) {
    // Only the systems go: the node stays where it hangs, so that the systems
    // it builds belong to the scene (and its driver) while they load.
    ClearSystems();
    const int32_t keep = KeptLevels(detail);
    const int32_t count = stream.ReadInt32();
    // The sign is tested before the cast, which would turn a negative count into a huge one, and
    // the product is taken in 64 bits so it cannot wrap. With 1000 bytes left, 6 systems (936
    // bytes) pass and 7 (1092) are refused.
    if (stream.Failed() || count < 0 ||
        static_cast<uint64_t>(count) * kMinimumSystemRecordBytes > stream.Remaining()) {
        vertix::logf(vertix::ELL_ERROR, "effect pack: effect \"%s\": system count %d does not fit",
                     getName(), count);
        // Marks the stream as well, so that a caller testing Failed() sees the refusal too.
        stream.MarkReadFailed();
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        Ref<CParticleSystemSceneNode> system(
            new CParticleSystemSceneNode(true, -1, vector3df(0.0f, 0.0f, 0.0f),
                                         vector3df(0.0f, 0.0f, 0.0f), vector3df(1.0f, 1.0f, 1.0f)));
        addChild(system.get());
        system->CreateBuffers();
        if (!system->Load(stream, factory)) {
            // The half-read system is not in mSystems yet, so ClearSystems would not find it; it
            // has to leave the children here.
            removeChild(system.get());
            return false;
        }
        // The level is tested only after the whole record is read: the next record starts where
        // this one ends, so a dropped system must still be consumed. With detail 1, a name
        // starting with 2 is dropped, while one starting with 0, 1, a letter or a digit from 3 up
        // stays.
        const char first = system->getName()[0];
        if (first >= '0' && first <= '2' && first - '0' > keep) {
            removeChild(system.get());
            continue;
        }
        system->setVisible(true);
        mSystems.push_back(system);
    }
    return true;
}

void CParticleEffectNode::ClearSystems() {
    // removeChild changes the list of children, not mSystems, so the loop stays valid; the
    // references are released together afterwards.
    for (const Ref<CParticleSystemSceneNode>& system : mSystems) {
        system->ClearParticles();
        removeChild(system.get());
    }
    mSystems.clear();
}

void CParticleEffectNode::Clear() {
    ClearSystems();
    if (getParent() != nullptr) {
        remove();
    }
}

void CParticleEffectNode::SetScaleWithParent(bool on) {
    for (const Ref<CParticleSystemSceneNode>& system : mSystems) {
        system->SetScaleWithParent(on);
    }
}

void CParticleEffectNode::SetEmissionScale(float scale) {
    for (const Ref<CParticleSystemSceneNode>& system : mSystems) {
        system->SetEmissionScale(scale);
    }
}

// ---- CParticleEffect ----

CParticleEffect::CParticleEffect() = default;

// Dropping the reference alone would leave the node hanging under its parent, so it is emptied and
// taken out first.
CParticleEffect::~CParticleEffect() {
    if (mNode != nullptr) {
        mNode->Clear();
    }
}

void CParticleEffect::UpdateAbsolutePosition() {
    if (mNode == nullptr) {
        return;
    }
    // The node comes first, because the systems' absolute transforms build on their parent's.
    mNode->recomputeAbsoluteTransform(false, true);
    for (const Ref<CParticleSystemSceneNode>& system : mNode->GetSystems()) {
        system->recomputeAbsoluteTransform(false, true);
    }
}

void CParticleEffect::SetVisible(bool visible) {
    if (mNode != nullptr) {
        mNode->setVisible(visible);
    }
}

bool CParticleEffect::IsVisible() const {
    constexpr uint32_t kBoth = vertix::scene::ESNF_VISIBLE | vertix::scene::ESNF_PARENT_VISIBLE;
    // Both flags must be set: a node that is itself visible under a hidden parent counts as
    // hidden.
    return mNode != nullptr && (mNode->getFlags() & kBoth) == kBoth;
}

bool CParticleEffect::HasParticles() const {
    if (mNode == nullptr) {
        return false;
    }
    uint64_t total = 0;
    for (const Ref<CParticleSystemSceneNode>& system : mNode->GetSystems()) {
        total += system->GetParticleCount();
    }
    return total > 0;
}

void CParticleEffect::SetPaused(bool paused) {
    if (mNode != nullptr) {
        for (const Ref<CParticleSystemSceneNode>& system : mNode->GetSystems()) {
            system->SetPaused(paused);
        }
    }
}

void CParticleEffect::Restart(bool clearParticles) {
    if (mNode != nullptr) {
        for (const Ref<CParticleSystemSceneNode>& system : mNode->GetSystems()) {
            system->Restart(clearParticles);
        }
    }
}

// The parent is remembered even without a node, and Load then hangs the new node under it.
void CParticleEffect::SetParent(vertix::scene::ISceneNode* parent) {
    mParent = parent;
    if (mNode == nullptr) {
        return;
    }
    if (parent != nullptr) {
        parent->addChild(mNode.get());
    } else if (mNode->getParent() != nullptr) {
        mNode->remove();
    }
}

// True without a node or without systems; otherwise a single unfinished system keeps the whole
// effect going.
bool CParticleEffect::IsFinished() const {
    if (mNode == nullptr) {
        return true;
    }
    for (const Ref<CParticleSystemSceneNode>& system : mNode->GetSystems()) {
        if (!system->IsFinished()) {
            return false;
        }
    }
    return true;
}

// One system that is not one-shot makes the effect lasting; an effect without systems counts as
// one-shot.
bool CParticleEffect::IsOneShot() const {
    if (mNode == nullptr) {
        return true;
    }
    for (const Ref<CParticleSystemSceneNode>& system : mNode->GetSystems()) {
        if (!system->IsOneShot()) {
            return false;
        }
    }
    return true;
}

void CParticleEffect::SetEmitting(bool emitting) {
    if (mNode != nullptr) {
        for (const Ref<CParticleSystemSceneNode>& system : mNode->GetSystems()) {
            system->SetEmitting(emitting);
        }
    }
}

bool CParticleEffect::Load(MemStream& stream, vertix::collada::CColladaFactory* factory,
                           int32_t detail) {
    stream.ReadString(mName);
    if (mNode != nullptr) {
        // The old node leaves the scene before its replacement is made, otherwise it would stay
        // under the parent beside the new one.
        mNode->Clear();
    }
    mNode = new CParticleEffectNode();
    mNode->setName(mName);
    if (mParent != nullptr) {
        mParent->addChild(mNode.get());
    }
    // If reading the name failed, no systems are read, but the new empty node is already in place,
    // so the other calls still work on it.
    return !stream.Failed() && mNode->Load(stream, factory, detail);
}

std::shared_ptr<CParticleEffect> CParticleEffect::Clone() const {
    auto copy = std::make_shared<CParticleEffect>();
    copy->mName = mName;
    copy->mFlag1 = mFlag1;
    std::copy(std::begin(mPlane), std::end(mPlane), std::begin(copy->mPlane));
    if (mNode != nullptr) {
        Ref<vertix::scene::ISceneNode> node = mNode->clone();
        // The cast holds because CParticleEffectNode::clone builds exactly this type. The copy's
        // mParent stays empty, so the caller has to place it with SetParent.
        copy->mNode = static_cast<CParticleEffectNode*>(node.get());
        copy->mNode->setName(mName);
    }
    return copy;
}
