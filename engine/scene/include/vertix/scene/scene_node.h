// The base of every object in the scene graph: a named, numbered node with a
// relative transform kept as position, rotation and scale (the matrix rebuilt
// lazily behind dirty bits), its absolute (world) transform, a cached world
// box, an ordered list of children with a raw link to its parent, a list of
// animators, a rendering layer, a camera offset and state flags.
//
// Matrices are row-major for row vectors: a point p becomes p × M, the
// translation sits in elements 12, 13, 14. Boxes are (min, max).
//
// The scene graph belongs to the main thread. Other threads attach and detach
// nodes through addChildOnMainThread / removeOnMainThread, which defer the
// change to the scene-node task queue that the engine device drains.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vertix/core/aabbox3d.h"
#include "vertix/core/matrix4.h"
#include "vertix/core/quaternion.h"
#include "vertix/core/type_registry.h"
#include "vertix/core/vector3d.h"
#include "vertix/io/attributes.h"
#include "vertix/ref_counted.h"
#include "vertix/scene/render_layer_info.h"

namespace vertix::video {
class CMaterial;
}

namespace vertix::scene {

class CSceneManager;
class ISceneNode;
class ISceneNodeAnimator;
class ISceneNodeVisitor;

// Four characters packed so that the little-endian bytes spell them.
constexpr uint32_t makeTypeCode(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
           static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}
inline constexpr uint32_t kTypeUnknown = makeTypeCode('u', 'n', 'k', 'n');
inline constexpr uint32_t kTypeAny = makeTypeCode('a', 'n', 'y', '_');
inline constexpr uint32_t kTypeSceneManagerRoot = makeTypeCode('s', 'm', 'g', 'r');
inline constexpr uint32_t kTypeEmpty = makeTypeCode('e', 'm', 't', 'y');
inline constexpr uint32_t kTypeCamera = makeTypeCode('c', 'a', 'm', '_');
inline constexpr uint32_t kTypeTrackingCamera = makeTypeCode('c', 'a', 'm', 'T');
inline constexpr uint32_t kTypeParticleGroup = makeTypeCode('d', 'a', 'e', 'g');

// Node flags.
enum E_SCENE_NODE_FLAG : uint32_t {
    ESNF_CULLING_MASK = 0x7,
    ESNF_VISIBLE = 0x8,
    ESNF_PARENT_VISIBLE = 0x10,
    ESNF_SCALE_DIRTY = 0x20,
    ESNF_ROTATION_DIRTY = 0x40,
    ESNF_POSITION_DIRTY = 0x80,
    ESNF_ABSOLUTE_CHANGED = 0x100,
    ESNF_DEBUG_OBJECT = 0x200,
    ESNF_WORLD_BOX_DIRTY = 0x400,
    ESNF_SORT_BY_BOX_CENTER = 0x800,
    ESNF_ANIMATED = 0x1000,
    ESNF_SKIP_WHEN_HIDDEN = 0x2000,
    ESNF_RENDERS_INTO_TARGETS = 0x4000,
    ESNF_RELATIVE_IDENTITY = 0x10000,
    ESNF_POSITION_ZERO = 0x20000,
    ESNF_ROTATION_IDENTITY = 0x40000,
    ESNF_SCALE_ONE = 0x80000,
    ESNF_ABSOLUTE_IDENTITY = 0x100000,
    // The node casts a shadow: the game's shadow pass reads it; the engine
    // only keeps it.
    ESNF_CASTS_SHADOW = 0x200000,
};

// Automatic culling modes (flag bits 0x7); see the culler for the tests.
enum E_CULLING_TYPE : uint32_t {
    EAC_OFF = 0,
    EAC_BOX = 1,
    EAC_FRUSTUM_BOX = 2,
    EAC_FRUSTUM_SPHERE = 3,
    EAC_FRUSTUM_BOX_3 = 4,
    EAC_NEVER_REGISTERED = 5,
};

// The texts of the culling modes 0 to 4 in scene files, null-terminated.
extern const char* const kCullingModeNames[];

// Links of an intrusive circular list: a node's place among its siblings, or
// the head of a node's child list.
struct SNodeLink {
    SNodeLink* next = nullptr;
    SNodeLink* prev = nullptr;
    // The node these links belong to; null for a list head.
    ISceneNode* owner = nullptr;
};

// The first base of every node: its sibling links and the drawing entries.
class IRenderItemHost {
public:
    virtual ~IRenderItemHost() = default;
    // Draws one registered item; `data` is the value given at registration.
    virtual void render(uint64_t data) { (void)data; }
    virtual void renderThroughDelegate(uint64_t data) = 0;
    // Registers what the node wants drawn (CSceneManager::addToRenderPass).
    // The answer tells the plain registration walk whether to descend.
    virtual bool registerItem(uint32_t item) {
        (void)item;
        return true;
    }

    SNodeLink siblings;
};

// Iterates a child list in order. Valid while the list does not change.
class CNodeList {
public:
    class iterator {
    public:
        explicit iterator(const SNodeLink* link) : link_(link) {}
        ISceneNode* operator*() const;
        iterator& operator++() {
            link_ = link_->next;
            return *this;
        }
        bool operator==(const iterator& o) const { return link_ == o.link_; }
        bool operator!=(const iterator& o) const { return link_ != o.link_; }

    private:
        const SNodeLink* link_;
    };

    explicit CNodeList(const SNodeLink* head) : head_(head) {}
    iterator begin() const { return iterator(head_->next); }
    iterator end() const { return iterator(head_); }
    bool empty() const { return head_->next == head_; }
    ISceneNode* front() const;

private:
    const SNodeLink* head_;
};

class ISceneNode : public IRenderItemHost,
                   public core::IDynamicCastable,
                   public virtual io::IAttributeExchangingObject,
                   public virtual IRefCounted {
public:
    // The node that owns these sibling links.
    static ISceneNode* fromLink(const SNodeLink* link) { return link->owner; }

    // A hint for walks over many nodes: starts loading the fields a walk
    // reads of the next sibling (or of the parent's list head, harmlessly)
    // while this node is handled.
    void prefetchNextSibling() const;

    // --- drawing and registration (slots 3-6) ---
    void renderThroughDelegate(uint64_t data) override;
    bool registerItemThroughDelegate(uint32_t item);

    // --- animation (slots 7-11) ---
    virtual void advanceAnimation(float timeMs);
    virtual void onAbsoluteTime(float timeMs);

    virtual int32_t getRenderSortKey(uint64_t data) const;

    // --- name ---
    virtual const char* getName() const { return name_.c_str(); }
    virtual void setName(const char* name) { name_ = name ? name : ""; }
    virtual void setName(const std::string& name) { name_ = name; }

    // --- boxes and matrices ---
    virtual const core::aabbox3df& getBoundingBox() const = 0;
    virtual const core::aabbox3df& getWorldBoundingBox();
    virtual void getWorldBoundingBox(uint32_t item, core::aabbox3df& box);
    virtual const core::matrix4& getAbsoluteMatrix() const { return absoluteTransformation_; }

    // --- visibility ---
    virtual void setVisible(bool visible);
    // Effectively visible: the node's own flag and its parent chain's.
    virtual bool isVisible(uint32_t item = 0) const;
    // The culler's entry: a node that draws calls visitor.visit(this, item).
    virtual void acceptVisitor(ISceneNodeVisitor& visitor) { (void)visitor; }

    virtual int32_t getID() const { return id_; }
    virtual void setID(int32_t id) { id_ = id; }
    virtual const char* getUID() const { return ""; }
    virtual const char* getScopeID() const { return ""; }

    // --- children (slots 27-36) ---
    virtual void addChild(ISceneNode* child) { addChild(child, false); }
    virtual void addChildOnMainThread(ISceneNode* child);
    virtual void addChildNow(ISceneNode* child) { addChild(child, true); }
    virtual void removeChild(ISceneNode* child) { removeChild(child, false); }
    virtual void removeAll();
    virtual void removeAllOnMainThread();
    virtual void removeAllNow();
    virtual void remove();
    virtual void removeOnMainThread();
    virtual void removeNow();

    // --- animators (slots 37-39) ---
    virtual void addAnimator(ISceneNodeAnimator* animator);
    virtual void removeAnimator(ISceneNodeAnimator* animator);
    virtual void removeAnimators();

    virtual Ref<video::CMaterial> getMaterial(uint32_t index);
    virtual uint32_t getMaterialCount() const { return 0; }

    // --- transform parts (slots 42-47) ---
    virtual const core::vector3df& getScale() const { return scale_; }
    virtual void setScale(const core::vector3df& scale);
    virtual const core::quaternion& getRotation() const { return rotation_; }
    virtual void setRotation(const core::quaternion& rotation);
    virtual const core::vector3df& getPosition() const { return position_; }
    virtual void setPosition(const core::vector3df& position);

    virtual void setAutomaticCulling(uint32_t item, uint32_t mode);
    virtual uint32_t getAutomaticCulling(uint32_t item) const;

    virtual void setAttachedObject(IRefCounted* object);
    IRefCounted* getAttachedObject() const { return attachedObject_.get(); }

    // The render layers and views the node is drawn in; null until the game
    // gives it one. The node holds a counted reference: replacing the record
    // releases the previous one.
    void setRenderLayerInfo(SRenderLayerInfo* info) {
        renderLayerInfo_ = Ref<SRenderLayerInfo>(info);
    }
    SRenderLayerInfo* getRenderLayerInfo() const { return renderLayerInfo_.get(); }

    // Recomputes the absolute matrix from the parent's; false when neither
    // this node nor its parent carried the absolute-changed flag.
    virtual bool recomputeAbsoluteTransform();

    virtual uint32_t getType() const { return kTypeUnknown; }

    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    virtual Ref<ISceneNode> clone() = 0;

    virtual void setCameraOffset(float offset) { cameraOffset_ = offset; }
    virtual float getCameraOffset() const { return cameraOffset_; }
    virtual void setRenderingLayer(int32_t layer, bool recursive);
    virtual int32_t getRenderingLayer() const { return renderingLayer_; }

    virtual void setRendersIntoTargetPasses(bool value) { (void)value; }
    virtual bool getRendersIntoTargetPasses() const { return false; }

    // --- graph changes (slots 66-71) ---
    virtual void addChild(ISceneNode* child, bool now);
    virtual bool removeChild(ISceneNode* child, bool now);
    virtual void setSceneManager(CSceneManager* manager);
    virtual void onVisibilityChanged(bool visible) { (void)visible; }
    virtual void onSceneManagerChanged(CSceneManager* manager) { (void)manager; }

    // The node for the id of "ISceneNode", else null. Each class answers its
    // own id, then asks its base.
    virtual void* getObjectOfType(core::STypeId id);
    void* cast(core::STypeId id) override { return getObjectOfType(id); }

    // --- non-virtual ---
    const core::matrix4& getRelativeMatrix();
    void setRelativeMatrix(const core::matrix4& matrix);
    void setAbsoluteMatrix(const core::matrix4& matrix);
    // recursive false: this node only (children marked when it changed);
    // true: the transform-update walk over the subtree. Answers the node
    // count of the walk (or 1/0 for a single node that did / did not change).
    uint32_t recomputeAbsoluteTransform(bool recursive, bool force);
    bool hasLocalTransform() const;
    void setIsDebugObject(bool value);
    bool isDebugObject() const { return (flags_ & ESNF_DEBUG_OBJECT) != 0; }

    // The sort position: the world box's centre when flag 0x800 is set,
    // else the absolute translation.
    core::vector3df getSortPosition();

    ISceneNode* getParent() const { return parent_; }
    CSceneManager* getSceneManager() const { return sceneManager_; }
    CNodeList getChildren() const { return CNodeList(&children_); }
    // The head of the child list: a child whose next link is the head is the last.
    const SNodeLink* getChildListHead() const { return &children_; }
    ISceneNode* getFirstChild() const {
        return children_.next == &children_ ? nullptr : fromLink(children_.next);
    }
    const std::vector<Ref<ISceneNodeAnimator>>& getAnimators() const { return animators_; }

    uint32_t getFlags() const { return flags_; }
    void setFlags(uint32_t flags) { flags_ = flags; }
    void setFlag(uint32_t flag, bool on) { flags_ = on ? (flags_ | flag) : (flags_ & ~flag); }

    // The node that registers and draws for this one (the node itself unless
    // set); the node owns and deletes a delegate other than itself.
    ISceneNode* getRenderDelegate() const { return renderDelegate_; }
    void setRenderDelegate(ISceneNode* node);

    // Opaque object shared with clones; the engine only grabs and drops it.
    IRefCounted* getUserObject() const { return userObject_; }
    void setUserObject(IRefCounted* object);

    // Subtree walks; each answers the number of nodes handled.
    uint32_t animateSubtree(float timeMs, bool force);
    uint32_t absoluteTimeSubtree(float timeMs);
    void setRendersIntoTargetPassesSubtree(bool value);

protected:
    ISceneNode(int32_t id, const core::vector3df& position, const core::quaternion& rotation,
               const core::vector3df& scale);
    ~ISceneNode() override;
    // The last-reference hook: the animators go before the destructor runs.
    void onLastRelease() override;

    // Copies name, matrices, transform parts, id, flags, attached and user
    // objects, then clones of the children and the animators.
    void copyMembersFrom(ISceneNode* source);

    void rebuildRelativeMatrix();
    template <class Call>
    void forEachAnimator(Call&& call);

    // What the culler's walk and the registration read of every node comes
    // first, next to the sibling links: a pass over thousands of nodes then
    // touches two cache lines of each instead of four or five.
    uint32_t flags_;
    int32_t renderingLayer_ = 0;
    ISceneNode* parent_ = nullptr;
    SNodeLink children_;
    core::aabbox3df transformedBox_;
    CSceneManager* sceneManager_ = nullptr;
    ISceneNode* renderDelegate_;
    std::string name_;
    core::matrix4 absoluteTransformation_;
    core::matrix4 relativeTransformation_;
    core::vector3df position_;
    core::quaternion rotation_;
    core::vector3df scale_;
    std::vector<Ref<ISceneNodeAnimator>> animators_;
    int32_t id_;
    Ref<IRefCounted> attachedObject_;
    Ref<SRenderLayerInfo> renderLayerInfo_;
    IRefCounted* userObject_ = nullptr;
    float cameraOffset_ = 0.0f;

private:
    // Set once the last reference is gone. A dying node has no parent (a
    // parent holds a reference), so its going changes no scene; it tells no
    // culler, since its scene manager may be gone before it.
    bool dying_ = false;
};

// The links sit at the same place in every node, so the next node's address
// follows from its link without reading the node's memory; a prefetch of an
// address that is no node's is harmless.
inline void ISceneNode::prefetchNextSibling() const {
#if defined(__GNUC__)
    if (siblings.next == nullptr) {
        return;  // detached
    }
    const char* self = reinterpret_cast<const char*>(this);
    const char* next = reinterpret_cast<const char*>(siblings.next) -
                       (reinterpret_cast<const char*>(&siblings) - self);
    const ptrdiff_t hotEnd = reinterpret_cast<const char*>(&renderDelegate_ + 1) - self;
    __builtin_prefetch(next);
    __builtin_prefetch(next + hotEnd / 2);
    __builtin_prefetch(next + hotEnd - 1);
#endif
}

inline ISceneNode* CNodeList::iterator::operator*() const {
    return ISceneNode::fromLink(link_);
}
inline ISceneNode* CNodeList::front() const {
    return empty() ? nullptr : ISceneNode::fromLink(head_->next);
}

// Euler angles (radians, applied x, y, z) to a normalised quaternion,
// computed in double precision.
core::quaternion eulerToQuaternion(const core::vector3df& radians);

// Depth-first searches from `start` (included), parent before children.
Ref<ISceneNode> findNodeByName(ISceneNode* start, const char* name);
Ref<ISceneNode> findNodeByScopeID(ISceneNode* start, const char* text);
Ref<ISceneNode> findNodeByUID(ISceneNode* start, const char* text);
Ref<ISceneNode> findNodeById(ISceneNode* start, int32_t id);
Ref<ISceneNode> findNodeByType(ISceneNode* start, uint32_t type);
// Appends every match; answers the number of nodes examined.
uint32_t findNodesByType(ISceneNode* start, uint32_t type, std::vector<Ref<ISceneNode>>& out);

}  // namespace vertix::scene
