/*
 * Implements a scene graph node: a reference-counted tree linked through a circular sibling list,
 * with transforms, visibility, animators and attributes. Setters change position, rotation or
 * scale and mark dirty bits in flags_; the matrices are rebuilt later, by getRelativeMatrix,
 * recomputeAbsoluteTransform or the subtree walks. A node's absolute matrix is built from its
 * parent's, so parents must be brought up to date before their children. Effective visibility is
 * cached as two bits, the node's own and one for its parent chain, and pushed down the tree on
 * change. Structural changes are reported to the cullers of the scene manager, when there is one.
 */
#include "vertix/scene/scene_node.h"

#include <cmath>

#include "kqf/task.h"
#include "kqf/task_manager.h"
#include "kqf/thread.h"
#include "vertix/scene/node_walk.h"
#include "vertix/scene/scene_culler.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/scene/scene_node_animator.h"
#include "vertix/scene/weighted_constraints.h"
#include "vertix/task_threads.h"
#include "vertix/video/material.h"

namespace vertix::scene {

// The index of a name is the culling mode's value in flags_, so the order is part of the attribute
// format: mode 2 is written as "frustum_box". The null entry ends the table for the enum reader
// and writer.
const char* const kCullingModeNames[] = {"false",          "box",           "frustum_box",
                                         "frustum_sphere", "frustum_box_3", nullptr};

namespace {

constexpr uint32_t kNeutralMask = ESNF_POSITION_ZERO | ESNF_ROTATION_IDENTITY | ESNF_SCALE_ONE;
// Bits for parts changed since relativeTransformation_ was last built. They are separate from
// ESNF_ABSOLUTE_CHANGED, which concerns the absolute matrix and is cleared at a different time.
constexpr uint32_t kRelativeDirtyMask =
    ESNF_SCALE_DIRTY | ESNF_ROTATION_DIRTY | ESNF_POSITION_DIRTY;
// Both bits are needed for a node to count as visible. Keeping the parent chain in a bit of its
// own means a node hidden by its parent still remembers its own setting when the parent is shown
// again.
constexpr uint32_t kEffectiveVisible = ESNF_VISIBLE | ESNF_PARENT_VISIBLE;

bool effectivelyVisible(uint32_t flags) {
    return (flags & kEffectiveVisible) == kEffectiveVisible;
}

// The comparison is exact: a scale of 1.0001 is not neutral. A tolerance here would make
// rebuildRelativeMatrix drop small but real transforms.
bool nodeVectorIsOne(const core::vector3df& v) {
    return v.x == 1.0f && v.y == 1.0f && v.z == 1.0f;
}
bool nodeVectorIsZero(const core::vector3df& v) {
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

// The flags of the neutral parts of a relative transform, with
// ESNF_RELATIVE_IDENTITY when all three are neutral.
uint32_t neutralPartFlags(const core::vector3df& position, const core::quaternion& rotation,
                          const core::vector3df& scale) {
    uint32_t flags = 0;
    if (nodeVectorIsOne(scale)) {
        flags |= ESNF_SCALE_ONE;
    }
    if (rotation.isIdentity()) {
        flags |= ESNF_ROTATION_IDENTITY;
    }
    if (nodeVectorIsZero(position)) {
        flags |= ESNF_POSITION_ZERO;
    }
    // At this point flags can hold just the three neutral bits, so equality means all of them are
    // set.
    if (flags == kNeutralMask) {
        flags |= ESNF_RELATIVE_IDENTITY;
    }
    return flags;
}

// The transform-update walk's test: animated nodes, except hidden ones that
// ask to be skipped while hidden.
bool visitedByTransformWalk(uint32_t flags, bool force) {
    if (force) {
        return true;
    }
    return (flags & ESNF_ANIMATED) != 0 &&
           !((flags & ESNF_SKIP_WHEN_HIDDEN) != 0 && !effectivelyVisible(flags));
}

// Unlike the transform walk, this does not ask for ESNF_ANIMATED: advanceAnimation tests that bit
// itself, and nodes without it still need their matrices recomputed during the walk.
bool visitedByAnimateWalk(uint32_t flags, bool force) {
    return force || !((flags & ESNF_SKIP_WHEN_HIDDEN) != 0 && !effectivelyVisible(flags));
}

// Affine product "a, then b" for row vectors: the upper 3×3 parts multiply
// and a's translation goes through b; the fourth column is (0, 0, 0, 1).
core::matrix4 affineProduct(const core::matrix4& a, const core::matrix4& b) {
    core::matrix4 r;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 3; ++col) {
            // Only a's last row is a point and picks up b's translation. With a translating by 1
            // along x and b scaling x by 2 and translating by 5, r[12] is 5 + 1 * 2 = 7.
            float sum = row == 3 ? b[12 + col] : 0.0f;
            for (int k = 0; k < 3; ++k) {
                sum += a[row * 4 + k] * b[k * 4 + col];
            }
            r[row * 4 + col] = sum;
        }
        r[row * 4 + 3] = row == 3 ? 1.0f : 0.0f;
    }
    return r;
}

// The rotation of a matrix whose first three rows are unit axes.
core::quaternion quaternionFromRows(const float rows[3][3]) {
    core::quaternion q;
    const float trace = rows[0][0] + rows[1][1] + rows[2][2];
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q.w = 0.25f * s;
        q.x = (rows[1][2] - rows[2][1]) / s;
        q.y = (rows[2][0] - rows[0][2]) / s;
        q.z = (rows[0][1] - rows[1][0]) / s;
    } else if (rows[0][0] > rows[1][1] && rows[0][0] > rows[2][2]) {
        const float s = std::sqrt(1.0f + rows[0][0] - rows[1][1] - rows[2][2]) * 2.0f;
        q.w = (rows[1][2] - rows[2][1]) / s;
        q.x = 0.25f * s;
        q.y = (rows[0][1] + rows[1][0]) / s;
        q.z = (rows[2][0] + rows[0][2]) / s;
    } else if (rows[1][1] > rows[2][2]) {
        const float s = std::sqrt(1.0f + rows[1][1] - rows[0][0] - rows[2][2]) * 2.0f;
        q.w = (rows[2][0] - rows[0][2]) / s;
        q.x = (rows[0][1] + rows[1][0]) / s;
        q.y = 0.25f * s;
        q.z = (rows[1][2] + rows[2][1]) / s;
    } else {
        const float s = std::sqrt(1.0f + rows[2][2] - rows[0][0] - rows[1][1]) * 2.0f;
        q.w = (rows[0][1] - rows[1][0]) / s;
        q.x = (rows[2][0] + rows[0][2]) / s;
        q.y = (rows[1][2] + rows[2][1]) / s;
        q.z = 0.25f * s;
    }
    return q;
}

// Splits the upper 3×3 of m into row lengths (the scale) and the rotation
// of the normalised rows.
void decompose(const core::matrix4& m, core::vector3df& scale, core::quaternion& rotation) {
    float rows[3][3];
    float lengths[3];
    for (int r = 0; r < 3; ++r) {
        const float x = m[r * 4];
        const float y = m[r * 4 + 1];
        const float z = m[r * 4 + 2];
        lengths[r] = std::sqrt(x * x + y * y + z * z);
        // A zero-length row stays zero instead of being divided by zero, which would spread
        // infinities or NaN into the rotation.
        const float inv = lengths[r] != 0.0f ? 1.0f / lengths[r] : 0.0f;
        rows[r][0] = x * inv;
        rows[r][1] = y * inv;
        rows[r][2] = z * inv;
    }
    // Lengths are never negative, so the scale carries no sign; any mirroring in m remains in the
    // normalised rows.
    scale = core::vector3df(lengths[0], lengths[1], lengths[2]);
    rotation = quaternionFromRows(rows);
}

// The deferred main-thread request: holds its nodes until the task goes.
class CNodeRequest : public kqf::TaskFunctor {
public:
    CNodeRequest(ISceneNode* node, ISceneNode* child) : node_(node), child_(child) {}
    // A child means "add it to the node"; no child means "take the node out of its parent". One
    // class thus serves both deferred operations.
    void Invoke() override {
        if (child_) {
            node_->addChildNow(child_.get());
        } else {
            node_->removeNow();
        }
    }

private:
    Ref<ISceneNode> node_;
    Ref<ISceneNode> child_;
};

// Pass a null child to request removal. The request takes its references in the calling thread,
// before the task is posted, so the caller may let go of both nodes straight afterwards.
void postNodeRequest(ISceneNode* node, ISceneNode* child) {
    auto* task = new kqf::Task(true, new CNodeRequest(node, child));
    task->JoinCurrentGroup();
    PostSceneNodeTask(task, true);
}

// Sets the parent-chain bit of c's subtree to e, telling every node whose
// effective visibility changes; a node whose visibility stays stops the
// descent into its subtree.
void propagateVisibility(ISceneNode* c, bool e) {
    detail::walkSubtree(c, [e](ISceneNode* n) {
        const bool before = effectivelyVisible(n->getFlags());
        // If the effective state changes, the node's own bit must be set, so the new state equals
        // e. That is why the same e is right for every level the walk goes down to.
        n->setFlag(ESNF_PARENT_VISIBLE, e);
        const bool after = effectivelyVisible(n->getFlags());
        // A node hidden by its own bit stays hidden whatever e is, and so do its descendants;
        // their parent bit already says hidden and must not be overwritten with e.
        if (before == after) {
            return false;
        }
        n->onVisibilityChanged(after);
        return true;
    });
}

template <class Match>
Ref<ISceneNode> findFirst(ISceneNode* start, Match&& match) {
    ISceneNode* found = nullptr;
    if (start != nullptr) {
        detail::walkSubtree(start, [&](ISceneNode* n) {
            if (found != nullptr) {
                return false;
            }
            if (match(n)) {
                found = n;
                return false;
            }
            return true;
        });
    }
    return Ref<ISceneNode>(found);
}

// Names compare ignoring ASCII case only, whatever the locale.
bool equalsIgnoringCase(const char* a, const char* b) {
    // Null matches nothing, not even another null, so searching for a null name finds no node.
    if (a == nullptr || b == nullptr) {
        return false;
    }
    for (;; ++a, ++b) {
        const unsigned char ca = static_cast<unsigned char>(*a);
        const unsigned char cb = static_cast<unsigned char>(*b);
        const unsigned char la =
            (ca >= 'A' && ca <= 'Z') ? static_cast<unsigned char>(ca + 32) : ca;
        const unsigned char lb =
            (cb >= 'A' && cb <= 'Z') ? static_cast<unsigned char>(cb + 32) : cb;
        if (la != lb) {
            return false;
        }
        // The characters are known to be equal here, so a zero in a means b ends at the same
        // place. Strings of different length fail the comparison above: "ab" against "abc"
        // compares 0 with 'c'.
        if (ca == 0) {
            return true;
        }
    }
}

}  // namespace

// --- construction and destruction ---

ISceneNode::ISceneNode(int32_t id, const core::vector3df& position,
                       const core::quaternion& rotation, const core::vector3df& scale)
    : flags_(0x31F8),
      renderDelegate_(this),
      position_(position),
      rotation_(rotation),
      scale_(scale),
      id_(id) {
    // The child list links SNodeLink members, not nodes; owner leads from a link back to its node.
    siblings.owner = this;
    // An empty list is a sentinel pointing at itself. With this, linking and unlinking need no
    // special case for the first or last child.
    children_.next = &children_;
    children_.prev = &children_;
    flags_ |= neutralPartFlags(position_, rotation_, scale_);
    // The base version: derived parts do not exist yet, and there are no
    // children to mark.
    ISceneNode::recomputeAbsoluteTransform();
}

ISceneNode::~ISceneNode() {
    // The constraint registry keeps raw node pointers.
    forgetConstraintNode(this);
    // Children go while the rest of this node is still intact, since removeChild works on the
    // list, the scene manager pointer and dying_. Each child loses this node's reference and lives
    // on if someone else holds it.
    removeAllNow();
    // By default the delegate is the node itself, which must not be deleted from its own
    // destructor. Any other delegate is owned by this node.
    if (renderDelegate_ != this) {
        delete renderDelegate_;
    }
    if (userObject_ != nullptr) {
        userObject_->drop();
        userObject_ = nullptr;
    }
    attachedObject_.reset();
    renderLayerInfo_.reset();
    animators_.clear();
    // Any child left linked (none after removeAllNow) is cut loose.
    children_.next = &children_;
    children_.prev = &children_;
}

void ISceneNode::onLastRelease() {
    // Set before the animators go, so that removeAnimators here and removeChild in the destructor
    // do not hand cullers a node whose count has already run out.
    dying_ = true;
    removeAnimators();
}

// --- drawing and registration ---

void ISceneNode::renderThroughDelegate(uint64_t data) {
    renderDelegate_->render(data);
}

bool ISceneNode::registerItemThroughDelegate(uint32_t item) {
    return renderDelegate_->registerItem(item);
}

// Takes ownership of node and deletes the previous delegate unless it is this node or the one
// being set again. Null restores drawing by the node itself.
void ISceneNode::setRenderDelegate(ISceneNode* node) {
    if (renderDelegate_ != this && renderDelegate_ != node) {
        delete renderDelegate_;
    }
    renderDelegate_ = node != nullptr ? node : this;
}

int32_t ISceneNode::getRenderSortKey(uint64_t data) const {
    (void)data;
    return -1;
}

// --- animation ---

// Calls call(animator) on each animator in list order without copying the
// list: an animator may remove itself (or others) while it runs, so each is
// held while called and the walk moves on only when it is still in place.
template <class Call>
void ISceneNode::forEachAnimator(Call&& call) {
    size_t i = 0;
    while (i < animators_.size()) {
        const Ref<ISceneNodeAnimator> hold = animators_[i];
        call(hold.get());
        // Advance only if the slot still holds the animator just called. With A, B, C and i = 1,
        // if B removes itself the list is A, C and slot 1 holds C, which is called next without
        // moving i. The size test covers a list that became shorter than i.
        if (i < animators_.size() && animators_[i] == hold) {
            ++i;
        }
    }
}

void ISceneNode::advanceAnimation(float timeMs) {
    if ((flags_ & ESNF_ANIMATED) == 0) {
        return;
    }
    forEachAnimator([this, timeMs](ISceneNodeAnimator* a) { a->applyAnimation(this, timeMs); });
}

void ISceneNode::onAbsoluteTime(float timeMs) {
    if ((flags_ & ESNF_ANIMATED) == 0) {
        return;
    }
    forEachAnimator([timeMs](ISceneNodeAnimator* a) { a->onAbsoluteTime(timeMs); });
}

// --- boxes ---

const core::aabbox3df& ISceneNode::getWorldBoundingBox() {
    if ((flags_ & ESNF_WORLD_BOX_DIRTY) != 0) {
        const core::aabbox3df& local = getBoundingBox();
        const core::matrix4& m = absoluteTransformation_;
        core::aabbox3df out;
        // For each world axis, start at the translation and add the smaller and larger product of
        // each local axis, which gives the same box as transforming eight corners. With a factor
        // of -2 and a local range of 1 to 3, the products are -2 and -6, so lo gets -6 and hi gets
        // -2.
        for (int j = 0; j < 3; ++j) {
            float lo = m[12 + j];
            float hi = m[12 + j];
            for (int i = 0; i < 3; ++i) {
                const float a = m[i * 4 + j] * local.minEdge[i];
                const float b = m[i * 4 + j] * local.maxEdge[i];
                lo += a < b ? a : b;
                hi += a < b ? b : a;
            }
            (j == 0 ? out.minEdge.x : j == 1 ? out.minEdge.y : out.minEdge.z) = lo;
            (j == 0 ? out.maxEdge.x : j == 1 ? out.maxEdge.y : out.maxEdge.z) = hi;
        }
        transformedBox_ = out;
        flags_ &= ~ESNF_WORLD_BOX_DIRTY;
    }
    return transformedBox_;
}

void ISceneNode::getWorldBoundingBox(uint32_t item, core::aabbox3df& box) {
    (void)item;
    box = getWorldBoundingBox();
}

core::vector3df ISceneNode::getSortPosition() {
    if ((flags_ & ESNF_SORT_BY_BOX_CENTER) != 0) {
        return getWorldBoundingBox().getCenter();
    }
    return absoluteTransformation_.getTranslation();
}

// --- visibility ---

bool ISceneNode::isVisible(uint32_t item) const {
    (void)item;
    return effectivelyVisible(flags_);
}

void ISceneNode::setVisible(bool visible) {
    if (((flags_ & ESNF_VISIBLE) != 0) == visible) {
        return;
    }
    const bool before = effectivelyVisible(flags_);
    setFlag(ESNF_VISIBLE, visible);
    const bool after = effectivelyVisible(flags_);
    // Under a hidden parent the node's own bit flips but nothing visible changes, so neither
    // children nor cullers need to hear of it.
    if (before == after || sceneManager_ == nullptr) {
        return;
    }
    for (ISceneNode* child : getChildren()) {
        propagateVisibility(child, after);
    }
    for (const Ref<ISceneGraphCuller>& culler : sceneManager_->getCullers()) {
        culler->onVisibilityChanged(this);
    }
}

// --- children ---

void ISceneNode::addChild(ISceneNode* child, bool now) {
    if (child == nullptr || child == this) {
        return;
    }
    bool visibilityChanged = false;
    {
        // Leaving the old parent drops that parent's reference, which may be the last one; this
        // one keeps child alive until the new parent has grabbed it.
        Ref<ISceneNode> hold(child);
        if (now) {
            child->removeNow();
        } else {
            child->remove();
        }
        SNodeLink* link = &child->siblings;
        link->prev = children_.prev;
        link->next = &children_;
        children_.prev->next = link;
        children_.prev = link;
        child->grab();
        child->parent_ = this;
        // The child's absolute matrix was computed under its former parent, so it must be
        // recomputed even though its relative parts did not change.
        child->flags_ |= ESNF_ABSOLUTE_CHANGED;
        if (child->sceneManager_ != sceneManager_) {
            child->setSceneManager(sceneManager_);
        }
    }
    // The removal above leaves ESNF_PARENT_VISIBLE as the old parent set it, so this still reads
    // the earlier state and can be compared with the one under the new parent.
    const bool before = effectivelyVisible(child->flags_);
    const bool mine = effectivelyVisible(flags_);
    child->setFlag(ESNF_PARENT_VISIBLE, mine);
    if (before != effectivelyVisible(child->flags_)) {
        visibilityChanged = true;
        child->onVisibilityChanged(!before);
        for (ISceneNode* grandChild : child->getChildren()) {
            propagateVisibility(grandChild, mine);
        }
    }
    // Cullers are told last, when links, scene manager and visibility bits already describe the
    // new tree.
    if (sceneManager_ != nullptr) {
        for (const Ref<ISceneGraphCuller>& culler : sceneManager_->getCullers()) {
            culler->onGraphChanged(this, child);
        }
        if (visibilityChanged) {
            for (const Ref<ISceneGraphCuller>& culler : sceneManager_->getCullers()) {
                culler->onVisibilityChanged(this);
            }
        }
    }
}

// Returns false when child is null or belongs to another parent, and changes nothing then. The now
// argument makes no difference here.
bool ISceneNode::removeChild(ISceneNode* child, bool now) {
    (void)now;
    if (child == nullptr || child->parent_ != this) {
        return false;
    }
    SNodeLink* link = &child->siblings;
    link->prev->next = link->next;
    link->next->prev = link->prev;
    link->next = nullptr;
    link->prev = nullptr;
    child->parent_ = nullptr;
    if (sceneManager_ != nullptr && !dying_) {
        for (const Ref<ISceneGraphCuller>& culler : sceneManager_->getCullers()) {
            culler->onGraphChanged(this, child);
        }
    }
    // Gives back the reference taken in addChild. It comes last because it may destroy the child,
    // which the cullers above still receive.
    child->drop();
    return true;
}

void ISceneNode::removeAll() {
    // The first child is fetched anew each time, because dropping a child may run code that alters
    // the list. The break prevents an endless loop should a removal be refused.
    while (ISceneNode* child = getFirstChild()) {
        if (!removeChild(child, false)) {
            break;
        }
    }
}

void ISceneNode::removeAllNow() {
    while (ISceneNode* child = getFirstChild()) {
        if (!removeChild(child, true)) {
            break;
        }
    }
}

void ISceneNode::removeAllOnMainThread() {
    // Off the main thread the children stay listed until the requests run;
    // collect them first so the walk does not depend on that.
    std::vector<Ref<ISceneNode>> children;
    for (ISceneNode* child : getChildren()) {
        children.emplace_back(child);
    }
    for (const Ref<ISceneNode>& child : children) {
        child->removeOnMainThread();
    }
}

void ISceneNode::remove() {
    if (parent_ != nullptr) {
        // The parent's reference may be the last one; without this hold the node could be
        // destroyed while its own member function is still running.
        Ref<ISceneNode> hold(this);
        parent_->removeChild(this);
    }
}

void ISceneNode::removeNow() {
    if (parent_ != nullptr) {
        Ref<ISceneNode> hold(this);
        parent_->removeChild(this, true);
    }
}

void ISceneNode::addChildOnMainThread(ISceneNode* child) {
    Ref<ISceneNode> self(this);
    Ref<ISceneNode> hold(child);
    if (kqf::Thread::IsMainThread()) {
        addChildNow(child);
        return;
    }
    if (child == nullptr) {
        return;
    }
    postNodeRequest(this, child);
}

// Runs at once on the main thread; elsewhere it only posts a request, so the node may still have
// its parent when this returns.
void ISceneNode::removeOnMainThread() {
    Ref<ISceneNode> self(this);
    if (kqf::Thread::IsMainThread()) {
        removeNow();
        return;
    }
    postNodeRequest(this, nullptr);
}

// --- animators ---

void ISceneNode::addAnimator(ISceneNodeAnimator* animator) {
    if (animator == nullptr) {
        return;
    }
    // The animator is attached before it is listed, so a walk over animators_ during onAttach does
    // not meet it yet.
    animator->onAttach(this);
    animators_.emplace_back(animator);
    if (sceneManager_ != nullptr) {
        for (const Ref<ISceneGraphCuller>& culler : sceneManager_->getCullers()) {
            // A null parent with this node as second argument reports a change in the node itself
            // and not in its place in the tree.
            culler->onGraphChanged(nullptr, this);
        }
    }
}

// Removes the first entry for animator and does nothing if it is not listed. The iterator is used
// again after onDetach, so onDetach must leave this node's animator list alone.
void ISceneNode::removeAnimator(ISceneNodeAnimator* animator) {
    for (auto it = animators_.begin(); it != animators_.end(); ++it) {
        if (it->get() == animator) {
            // Erasing the entry drops the list's reference; this one keeps the animator alive
            // until the function returns.
            Ref<ISceneNodeAnimator> hold = *it;
            animator->onDetach(this);
            animators_.erase(it);
            if (sceneManager_ != nullptr) {
                for (const Ref<ISceneGraphCuller>& culler : sceneManager_->getCullers()) {
                    culler->onGraphChanged(nullptr, this);
                }
            }
            return;
        }
    }
}

void ISceneNode::removeAnimators() {
    for (const Ref<ISceneNodeAnimator>& a : animators_) {
        a->onDetach(this);
    }
    animators_.clear();
    if (sceneManager_ != nullptr && !dying_) {
        for (const Ref<ISceneGraphCuller>& culler : sceneManager_->getCullers()) {
            culler->onGraphChanged(nullptr, this);
        }
    }
}

Ref<video::CMaterial> ISceneNode::getMaterial(uint32_t index) {
    (void)index;
    return nullptr;
}

// --- transform parts ---

void ISceneNode::setPosition(const core::vector3df& position) {
    position_ = position;
    flags_ |= ESNF_POSITION_DIRTY | ESNF_ABSOLUTE_CHANGED;
    if (nodeVectorIsZero(position)) {
        flags_ |= ESNF_POSITION_ZERO;
    } else {
        flags_ &= ~(ESNF_POSITION_ZERO | ESNF_RELATIVE_IDENTITY);
    }
}

void ISceneNode::setRotation(const core::quaternion& rotation) {
    rotation_ = rotation;
    flags_ |= ESNF_ROTATION_DIRTY | ESNF_ABSOLUTE_CHANGED;
    if (rotation.isIdentity()) {
        flags_ |= ESNF_ROTATION_IDENTITY;
    } else {
        flags_ &= ~(ESNF_ROTATION_IDENTITY | ESNF_RELATIVE_IDENTITY);
    }
}

void ISceneNode::setScale(const core::vector3df& scale) {
    scale_ = scale;
    flags_ |= ESNF_SCALE_DIRTY | ESNF_ABSOLUTE_CHANGED;
    if (nodeVectorIsOne(scale)) {
        flags_ |= ESNF_SCALE_ONE;
    } else {
        flags_ &= ~(ESNF_SCALE_ONE | ESNF_RELATIVE_IDENTITY);
    }
}

void ISceneNode::setAutomaticCulling(uint32_t item, uint32_t mode) {
    (void)item;
    // Mode bits outside the mask are discarded, so a bad mode cannot disturb the other flags.
    flags_ = (flags_ & ~ESNF_CULLING_MASK) | (mode & ESNF_CULLING_MASK);
}

uint32_t ISceneNode::getAutomaticCulling(uint32_t item) const {
    (void)item;
    return flags_ & ESNF_CULLING_MASK;
}

void ISceneNode::setAttachedObject(IRefCounted* object) {
    attachedObject_ = Ref<IRefCounted>(object);
}

void ISceneNode::setUserObject(IRefCounted* object) {
    // Grab the new object before dropping the old one: if both are the same and this node holds
    // the last reference, dropping first would destroy it.
    if (object != nullptr) {
        object->grab();
    }
    if (userObject_ != nullptr) {
        userObject_->drop();
    }
    userObject_ = object;
}

void ISceneNode::setIsDebugObject(bool value) {
    setFlag(ESNF_DEBUG_OBJECT, value);
}

// True when at least one part is not neutral. It reads the neutral bits, which the setters keep
// current, so it is right even before the matrix is rebuilt.
bool ISceneNode::hasLocalTransform() const {
    return (flags_ & kNeutralMask) != kNeutralMask;
}

// --- matrices ---

void ISceneNode::rebuildRelativeMatrix() {
    if ((flags_ & kNeutralMask) == kNeutralMask) {
        // When the bit is already set the matrix is the identity and need not be written again.
        if ((flags_ & ESNF_RELATIVE_IDENTITY) == 0) {
            flags_ |= ESNF_RELATIVE_IDENTITY;
            relativeTransformation_.makeIdentity();
        }
    } else {
        core::matrix4& m = relativeTransformation_;
        // If only the position changed, the upper 3×3 is kept and just the translation row is
        // rewritten. This also preserves an upper part given through setRelativeMatrix that the
        // separate scale and rotation cannot express, such as shear.
        if ((flags_ & (ESNF_SCALE_DIRTY | ESNF_ROTATION_DIRTY)) != 0) {
            // The translation row is written below.
            m = rotation_.getMatrix();
            if ((flags_ & ESNF_SCALE_ONE) == 0) {
                // Scaling rows applies the scale before the rotation for row vectors, and matches
                // decompose, which reads the scale back as row lengths.
                for (int r = 0; r < 3; ++r) {
                    const float s = scale_[r];
                    m[r * 4] *= s;
                    m[r * 4 + 1] *= s;
                    m[r * 4 + 2] *= s;
                }
            }
        }
        m[12] = position_.x;
        m[13] = position_.y;
        m[14] = position_.z;
        flags_ &= ~ESNF_RELATIVE_IDENTITY;
    }
    flags_ &= ~kRelativeDirtyMask;
}

const core::matrix4& ISceneNode::getRelativeMatrix() {
    if ((flags_ & kRelativeDirtyMask) != 0) {
        rebuildRelativeMatrix();
    }
    return relativeTransformation_;
}

// Brings this node's absolute matrix up to date and returns whether it was recomputed. It does not
// clear ESNF_ABSOLUTE_CHANGED, since children read that bit through parent_; the walks clear it
// afterwards.
bool ISceneNode::recomputeAbsoluteTransform() {
    const uint32_t parentFlags = parent_ != nullptr ? parent_->flags_ : 0u;
    // A node must recompute when its own parts changed or when its parent's matrix did, even if
    // the node itself was not touched.
    if (((flags_ | parentFlags) & ESNF_ABSOLUTE_CHANGED) == 0) {
        return false;
    }
    if ((flags_ & kRelativeDirtyMask) != 0) {
        rebuildRelativeMatrix();
    }
    // Without a parent, or under an identity one, the relative matrix is already the absolute one
    // and the multiplication is skipped.
    if (parent_ == nullptr || (parentFlags & ESNF_ABSOLUTE_IDENTITY) != 0) {
        if ((flags_ & ESNF_RELATIVE_IDENTITY) != 0) {
            if ((flags_ & ESNF_ABSOLUTE_IDENTITY) == 0) {
                absoluteTransformation_.makeIdentity();
                flags_ |= ESNF_ABSOLUTE_IDENTITY;
            }
        } else {
            absoluteTransformation_ = relativeTransformation_;
            flags_ &= ~ESNF_ABSOLUTE_IDENTITY;
        }
    } else {
        const core::matrix4& parentAbsolute = parent_->getAbsoluteMatrix();
        if ((flags_ & ESNF_RELATIVE_IDENTITY) != 0) {
            absoluteTransformation_ = parentAbsolute;
        } else {
            absoluteTransformation_ = affineProduct(relativeTransformation_, parentAbsolute);
        }
        // The identity bit is only a shortcut: it is cleared here without testing the product, so
        // a clear bit does not prove that the matrix differs from the identity.
        flags_ &= ~ESNF_ABSOLUTE_IDENTITY;
    }
    flags_ |= ESNF_WORLD_BOX_DIRTY;
    return true;
}

// Returns the number of nodes visited in the recursive case, whether or not their matrices
// changed, and otherwise 1 or 0 for this node alone. The non-recursive form marks the direct
// children, so that a later update carries the change on.
uint32_t ISceneNode::recomputeAbsoluteTransform(bool recursive, bool force) {
    if (!recursive) {
        if (!recomputeAbsoluteTransform()) {
            return 0;
        }
        for (ISceneNode* child : getChildren()) {
            child->flags_ |= ESNF_ABSOLUTE_CHANGED;
        }
        return 1;
    }
    uint32_t count = 0;
    detail::walkSubtree(
        this,
        [&](ISceneNode* n) {
            if (!visitedByTransformWalk(n->flags_, force)) {
                return false;
            }
            ++count;
            if (n->recomputeAbsoluteTransform()) {
                // A node recomputed only because of its parent gets the bit too; otherwise its own
                // children would see nothing to do and the change would stop one level down.
                n->flags_ |= ESNF_ABSOLUTE_CHANGED;
            }
            return true;
        },
        [force](ISceneNode* n) {
            // The same test as on the way in: a node the walk turned away was not recomputed, so
            // its pending change bit must survive.
            if (visitedByTransformWalk(n->flags_, force)) {
                n->flags_ &= ~ESNF_ABSOLUTE_CHANGED;
            }
        });
    return count;
}

void ISceneNode::setRelativeMatrix(const core::matrix4& matrix) {
    // The setters are used for their flag updates, which also mark the absolute matrix as changed.
    // Their dirty bits are cleared at the end because the matrix is stored as given and needs no
    // rebuild from the parts.
    setPosition(matrix.getTranslation());
    core::vector3df scale;
    core::quaternion rotation;
    decompose(matrix, scale, rotation);
    setScale(scale);
    setRotation(rotation);
    relativeTransformation_ = matrix;
    flags_ &= ~kRelativeDirtyMask;
}

void ISceneNode::setAbsoluteMatrix(const core::matrix4& matrix) {
    absoluteTransformation_ = matrix;
    const bool parentIdentity =
        parent_ == nullptr || (parent_->flags_ & ESNF_ABSOLUTE_IDENTITY) != 0;
    if (parentIdentity) {
        relativeTransformation_ = matrix;
    } else {
        core::matrix4 inverse;
        // A parent matrix that cannot be inverted, for example one with a zero scale, counts as
        // the identity, so the relative matrix becomes the given one.
        if (!parent_->getAbsoluteMatrix().getInverse(inverse)) {
            inverse.makeIdentity();
        }
        // Inverts the rule absolute = relative * parent. With the parent at x = 5 and the wanted
        // position at x = 7, unscaled and unrotated, the relative position is 2.
        relativeTransformation_ = affineProduct(matrix, inverse);
    }
    position_ = relativeTransformation_.getTranslation();
    decompose(relativeTransformation_, scale_, rotation_);
    rotation_.normalize();
    // neutralPartFlags only reports bits to set, so the old ones must be cleared first or a former
    // neutral part would still count as neutral.
    flags_ &= ~(kNeutralMask | ESNF_RELATIVE_IDENTITY | ESNF_ABSOLUTE_IDENTITY);
    flags_ |= neutralPartFlags(position_, rotation_, scale_);
    if ((flags_ & ESNF_RELATIVE_IDENTITY) != 0 && parentIdentity) {
        flags_ |= ESNF_ABSOLUTE_IDENTITY;
    }
    flags_ |= ESNF_WORLD_BOX_DIRTY;
    for (ISceneNode* child : getChildren()) {
        child->flags_ |= ESNF_ABSOLUTE_CHANGED;
    }
}

// --- walks ---

uint32_t ISceneNode::animateSubtree(float timeMs, bool force) {
    uint32_t count = 0;
    detail::walkSubtree(
        this,
        [&](ISceneNode* n) {
            if (!visitedByAnimateWalk(n->flags_, force)) {
                return false;
            }
            ++count;
            n->advanceAnimation(timeMs);
            if (n->recomputeAbsoluteTransform()) {
                n->flags_ |= ESNF_ABSOLUTE_CHANGED;
            }
            return true;
        },
        [force](ISceneNode* n) {
            if (visitedByAnimateWalk(n->flags_, force)) {
                n->flags_ &= ~ESNF_ABSOLUTE_CHANGED;
            }
        });
    return count;
}

// Hidden nodes are left out together with their subtrees, and there is no force option. The count
// includes visible nodes whose onAbsoluteTime returns early for lack of ESNF_ANIMATED.
uint32_t ISceneNode::absoluteTimeSubtree(float timeMs) {
    uint32_t count = 0;
    detail::walkSubtree(this, [&](ISceneNode* n) {
        if (!effectivelyVisible(n->flags_)) {
            return false;
        }
        ++count;
        n->onAbsoluteTime(timeMs);
        return true;
    });
    return count;
}

void ISceneNode::setRenderingLayer(int32_t layer, bool recursive) {
    if (!recursive) {
        renderingLayer_ = layer;
        return;
    }
    detail::walkSubtree(this, [layer](ISceneNode* n) {
        // The walk already reaches the descendants, so each call must be non-recursive; passing
        // true would walk every subtree again from each node.
        n->setRenderingLayer(layer, false);
        return true;
    });
}

void ISceneNode::setRendersIntoTargetPassesSubtree(bool value) {
    detail::walkSubtree(this, [value](ISceneNode* n) {
        n->setRendersIntoTargetPasses(value);
        return true;
    });
}

// --- scene manager ---

void ISceneNode::setSceneManager(CSceneManager* manager) {
    sceneManager_ = manager;
    onSceneManagerChanged(manager);
    for (ISceneNode* child : getChildren()) {
        // Descendants are set directly and not through setSceneManager, so the cullers get one
        // call for the top of the subtree instead of one for each node.
        detail::walkSubtree(child, [manager](ISceneNode* n) {
            n->sceneManager_ = manager;
            n->onSceneManagerChanged(manager);
            return true;
        });
    }
    if (manager != nullptr) {
        for (const Ref<ISceneGraphCuller>& culler : manager->getCullers()) {
            culler->onSceneManagerAttached(manager, this);
        }
    }
}

// --- attributes ---

void ISceneNode::serializeAttributes(io::IAttributes* out,
                                     io::SAttributeReadWriteOptions* options) const {
    if (out == nullptr) {
        return;
    }
    // Flag 0x10 limits the output to the transform. Null options count as the flag being absent,
    // so everything but the two layer-related values is written.
    const bool identity = options == nullptr || (options->Flags & 0x10u) == 0;
    if (identity) {
        const uint32_t type = getType();
        // The type is four characters packed with the first in the lowest byte: 0x64636261 becomes
        // "abcd". The fifth byte ends the string.
        char code[5] = {static_cast<char>(type & 0xFF), static_cast<char>((type >> 8) & 0xFF),
                        static_cast<char>((type >> 16) & 0xFF),
                        static_cast<char>((type >> 24) & 0xFF), 0};
        out->addString("Type", code, true);
        out->addString("Name", getName(), false);
        out->addString("UID", getUID(), false);
        out->addString("ScopeID", getScopeID(), false);
        out->addInt("Id", getID(), false);
    }
    out->addVector3d("Position", position_, false);
    out->addQuaternion("Rotation", rotation_, false);
    out->addVector3d("Scale", scale_, false);
    if (identity) {
        out->addBool("Visible", effectivelyVisible(flags_), false);
        // Mode 5 has no name; anything past the named modes is written as none.
        const uint32_t mode = flags_ & ESNF_CULLING_MASK;
        out->addEnum("AutomaticCulling", mode < 5 ? static_cast<int32_t>(mode) : -1,
                     kCullingModeNames, false);
        out->addBool("IsDebugObject", (flags_ & ESNF_DEBUG_OBJECT) != 0, false);
        // This is an exact comparison, not a bit test: with any further flag set these two values
        // are left out. Reading uses the same condition, so both sides must change together.
        if (options != nullptr && options->Flags == 2) {
            out->addFloat("Camera Offset", cameraOffset_, false);
            out->addInt("Rendering Layer", renderingLayer_, false);
        }
    }
}

void ISceneNode::deserializeAttributes(io::IAttributes* in,
                                       io::SAttributeReadWriteOptions* options) {
    if (in == nullptr) {
        return;
    }
    const bool identity = options == nullptr || (options->Flags & 0x10u) == 0;
    if (identity) {
        setName(in->getString("Name"));
        setID(in->getInt("Id"));
    }
    setPosition(in->getVector3d("Position"));
    const wchar_t* typeName = in->getAttributeTypeName("Rotation");
    // The rotation may also be stored as a vector of Euler angles in degrees; the attribute's type
    // tells which form is present. The factor converts to radians: 90 becomes about 1.5708.
    if (typeName != nullptr && std::wcscmp(typeName, L"vector3d") == 0) {
        const core::vector3df degrees = in->getVector3d("Rotation");
        setRotation(eulerToQuaternion(degrees * 0.017453292f));
    } else {
        setRotation(in->getQuaternion("Rotation"));
    }
    setScale(in->getVector3d("Scale"));
    if (identity) {
        setVisible(in->getBool("Visible"));
        const int32_t mode = in->getEnumIndex("AutomaticCulling", kCullingModeNames);
        // An unknown or missing name leaves the current culling mode as it is, including the -1
        // written for modes without a name.
        if (mode >= 0 && mode < 5) {
            flags_ = (flags_ & ~ESNF_CULLING_MASK) | static_cast<uint32_t>(mode);
        }
        setFlag(ESNF_DEBUG_OBJECT, in->getBool("IsDebugObject"));
        if (options != nullptr && options->Flags == 2) {
            setCameraOffset(in->getFloat("Camera Offset"));
            setRenderingLayer(in->getInt("Rendering Layer"), false);
        }
    }
    // The setters above only marked changes. This updates the node's own matrix and marks its
    // direct children, without walking the subtree.
    recomputeAbsoluteTransform(false, false);
}

// --- cloning and casts ---

void ISceneNode::copyMembersFrom(ISceneNode* source) {
    if (source == nullptr) {
        return;
    }
    name_ = source->name_;
    absoluteTransformation_ = source->absoluteTransformation_;
    relativeTransformation_ = source->relativeTransformation_;
    position_ = source->position_;
    rotation_ = source->rotation_;
    scale_ = source->scale_;
    id_ = source->id_;
    // The dirty and identity bits describe the matrices and parts copied above, so they are only
    // valid if taken over together with them.
    flags_ = source->flags_;
    setAttachedObject(source->attachedObject_.get());
    // Cleared before children and animators are added, so building the copy sends nothing to the
    // cullers; the manager is set when the copy is added to a tree that has one.
    sceneManager_ = nullptr;
    setUserObject(source->userObject_);
    for (ISceneNode* child : source->getChildren()) {
        // A clone may be empty, in which case that child is left out. Otherwise addChild takes its
        // own reference and this one ends with the loop body.
        Ref<ISceneNode> copy = child->clone();
        if (copy) {
            addChild(copy.get());
        }
    }
    for (const Ref<ISceneNodeAnimator>& animator : source->animators_) {
        Ref<ISceneNodeAnimator> copy = animator->clone();
        if (copy) {
            addAnimator(copy.get());
        }
    }
}

// The type id is registered once, on the first call. The pointer returned is that of the
// ISceneNode part, so a caller must cast it back to ISceneNode and not to a derived class.
void* ISceneNode::getObjectOfType(core::STypeId id) {
    static const core::STypeId own = core::registerTypeName("ISceneNode");
    return id == own ? static_cast<void*>(this) : nullptr;
}

// Uses half angles, computed in double to limit rounding. For (0, 0, pi/2), sz and cz are both
// about 0.7071 and the result is (0, 0, 0.7071, 0.7071). The final division removes the remaining
// rounding error in the length.
core::quaternion eulerToQuaternion(const core::vector3df& radians) {
    const double sx = std::sin(radians.x / 2.0), cx = std::cos(radians.x / 2.0);
    const double sy = std::sin(radians.y / 2.0), cy = std::cos(radians.y / 2.0);
    const double sz = std::sin(radians.z / 2.0), cz = std::cos(radians.z / 2.0);
    double qx = sx * cy * cz - cx * sy * sz;
    double qy = sx * cy * sz + cx * sy * cz;
    double qz = cx * cy * sz - sx * sy * cz;
    double qw = sx * sy * sz + cx * cy * cz;
    const double n = qx * qx + qy * qy + qz * qz + qw * qw;
    if (n != 0.0) {
        const double length = std::sqrt(n);
        qx /= length;
        qy /= length;
        qz /= length;
        qw /= length;
    }
    return core::quaternion(static_cast<float>(qx), static_cast<float>(qy), static_cast<float>(qz),
                            static_cast<float>(qw));
}

// --- searches ---

Ref<ISceneNode> findNodeByName(ISceneNode* start, const char* name) {
    return findFirst(start,
                     [name](ISceneNode* n) { return equalsIgnoringCase(n->getName(), name); });
}

Ref<ISceneNode> findNodeByScopeID(ISceneNode* start, const char* text) {
    return findFirst(start,
                     [text](ISceneNode* n) { return equalsIgnoringCase(n->getScopeID(), text); });
}

Ref<ISceneNode> findNodeByUID(ISceneNode* start, const char* text) {
    return findFirst(start,
                     [text](ISceneNode* n) { return equalsIgnoringCase(n->getUID(), text); });
}

Ref<ISceneNode> findNodeById(ISceneNode* start, int32_t id) {
    return findFirst(start, [id](ISceneNode* n) { return n->getID() == id; });
}

Ref<ISceneNode> findNodeByType(ISceneNode* start, uint32_t type) {
    // kTypeAny matches the first node examined, so the result is then start itself.
    return findFirst(start,
                     [type](ISceneNode* n) { return type == kTypeAny || n->getType() == type; });
}

// Appends matches to out without clearing it, and returns the number of nodes examined, not of
// matches. The entries hold references, so the nodes stay alive as long as the list does.
uint32_t findNodesByType(ISceneNode* start, uint32_t type, std::vector<Ref<ISceneNode>>& out) {
    uint32_t examined = 0;
    if (start == nullptr) {
        return 0;
    }
    detail::walkSubtree(start, [&](ISceneNode* n) {
        ++examined;
        if (type == kTypeAny || n->getType() == type) {
            out.emplace_back(n);
        }
        return true;
    });
    return examined;
}

}  // namespace vertix::scene
