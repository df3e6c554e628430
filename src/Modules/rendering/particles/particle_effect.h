// A particle effect: the particle systems of one effect of the pack, which
// start, move and end together. CParticleEffectNode is the scene node that
// holds them and draws them, highest rendering layer first; CParticleEffect
// wraps one such node with the effect's name and the node it hangs under.
// The effect library keeps one CParticleEffect per name as a template and
// hands out clones; holders share them through shared pointers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "particle_system_node.h"
#include "vertix/core/aabbox3d.h"
#include "vertix/ref_counted.h"
#include "vertix/scene/scene_node.h"

class MemStream;
namespace vertix::collada {
class CColladaFactory;
}

class CParticleEffectNode : public vertix::scene::ISceneNode {
public:
    // The particle systems' type code: the culler never walks the systems
    // below, the node draws them itself.
    static constexpr uint32_t kTypeCode = CParticleSystemSceneNode::kTypeCode;

    CParticleEffectNode();

    // Draws every system, highest rendering layer first, each through its
    // render delegate with its 1-based place in that order.
    void render(uint64_t data) override;
    // Registers the node as one transparent item (pass kind 9) on the node's
    // own rendering layer.
    bool registerItem(uint32_t item) override;
    const vertix::core::aabbox3df& getBoundingBox() const override { return mBox; }
    void acceptVisitor(vertix::scene::ISceneNodeVisitor& visitor) override;
    uint32_t getType() const override { return kTypeCode; }
    vertix::Ref<vertix::scene::ISceneNode> clone() override;

    // Reads an effect's systems (an int32 count, then the particle-system
    // records). Systems whose names begin with a digit d of 0..2 are dropped
    // when d > 2 - detail. False when the pack's data is refused; the node
    // then holds the systems read before the damage.
    bool Load(MemStream& stream, vertix::collada::CColladaFactory* factory, int32_t detail);
    // Empties the systems and takes the node out of its parent.
    void Clear();
    void SetScaleWithParent(bool on);
    void SetEmissionScale(float scale);

    const std::vector<vertix::Ref<CParticleSystemSceneNode>>& GetSystems() const {
        return mSystems;
    }
    void SetBox(const vertix::core::aabbox3df& box) { mBox = box; }

protected:
    ~CParticleEffectNode() override;

private:
    void ClearSystems();

    std::vector<vertix::Ref<CParticleSystemSceneNode>> mSystems;
    vertix::core::aabbox3df mBox;
    float mExtra[2];
};

class CParticleEffect {
public:
    CParticleEffect();
    virtual ~CParticleEffect();
    CParticleEffect(const CParticleEffect&) = delete;
    CParticleEffect& operator=(const CParticleEffect&) = delete;

    virtual void UpdateAbsolutePosition();
    virtual void SetVisible(bool visible);
    virtual bool IsVisible() const;
    virtual bool HasParticles() const;
    virtual void SetPaused(bool paused);
    virtual void Restart(bool clearParticles);
    // Stores the parent and hangs the node under it (or takes it out of the
    // scene for none).
    virtual void SetParent(vertix::scene::ISceneNode* parent);
    virtual bool IsFinished() const;
    virtual bool IsOneShot() const;
    virtual void SetEmitting(bool emitting);

    // Reads the effect's name and its node's systems; false when the pack's
    // data is refused.
    bool Load(MemStream& stream, vertix::collada::CColladaFactory* factory, int32_t detail);
    // A copy with its own systems: no parent, the same name and settings.
    std::shared_ptr<CParticleEffect> Clone() const;

    const std::string& GetName() const { return mName; }
    CParticleEffectNode* GetNode() const { return mNode.get(); }
    vertix::scene::ISceneNode* GetParent() const { return mParent.get(); }

private:
    std::string mName;
    vertix::Ref<vertix::scene::ISceneNode> mParent;
    vertix::Ref<CParticleEffectNode> mNode;
    [[maybe_unused]] bool mFlag0 = false;
    bool mFlag1 = false;
    float mPlane[4] = {0.0f, 1.0f, 0.0f, 0.0f};
};
