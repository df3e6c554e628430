// How a skinned mesh deforms one of its buffers. The hardware technique
// leaves the vertices as they are and hands the joint matrices to a skinning
// vertex shader (a pass whose shader reads the skin attributes and a joint
// matrix array); the software technique computes the deformed positions and
// normals on the processor into the buffer's own output stream. A mesh takes
// the hardware technique for a buffer when its material's technique has a
// skinning pass whose joint array covers every joint of the skin, else the
// software one.
//
// Both techniques give the output buffer the skin attributes (joint indexes
// and weights, read from the skin's vertex buffer), so a skinning shader
// drawn after processor skinning still finds them; the software technique
// then sets the joint array to identities and the weight mask to ones, so the
// shader leaves the processor's result as it is.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "vertix/collada/collada_skinned_mesh.h"
#include "vertix/ref_counted.h"

namespace vertix::video {
class CMaterial;
class IVideoDriver;
struct STechnique;
}  // namespace vertix::video

namespace vertix::scene {
class CMeshBuffer;
class ISceneNode;
}  // namespace vertix::scene

namespace vertix::collada {

// Attributes skinning may rewrite: position, normal, the binormal and
// tangent sets.
inline constexpr uint32_t kSkinnableAttributes = 0x3FC8001u;

class ISkinTechnique : public IRefCounted {
public:
    // `skin` and `binding` belong to the mesh and outlive the technique's use.
    ISkinTechnique(const CSkinView* skin, SSkinBinding* binding) : skin_(skin), binding_(binding) {}

    // Whether the buffer's vertices are computed on the processor.
    virtual bool needsProcessor() const = 0;
    virtual bool writesOutputStreams() const = 0;
    // Sets up the buffer's output streams over the source buffer. Answers
    // true when the output needs no work per draw.
    virtual bool apply(SSkinnedBufferState& state, scene::CMeshBuffer& source,
                       video::IVideoDriver* driver, bool sharesProcessBuffer,
                       const SBufferCreationParams& params) = 0;
    // Deforms the buffer (or hands its joint matrices on) for the state's
    // material.
    void skinBuffer(uint32_t index, SSkinnedBufferState& state, scene::CMeshBuffer& source);
    virtual void skinBufferWithMaterial(uint32_t index, SSkinnedBufferState& state,
                                        scene::CMeshBuffer& source, video::CMaterial* material) = 0;
    // Whether the technique can draw a material technique for `jointCount`
    // joints.
    virtual bool accepts(const video::STechnique* technique, uint32_t jointCount) = 0;
    // Called before each draw of the buffer (phase EBP_REGISTER when the
    // buffer is queued, EBP_DRAW right before it is drawn); answers an
    // E_BUFFER_BEGIN value. Several meshes may share one material, so a
    // technique that hands joint matrices on through the material does it
    // here, for the mesh about to be drawn.
    virtual uint32_t beginDraw(uint32_t phase, uint32_t index, video::IVideoDriver* driver,
                               SSkinnedBufferState& state, scene::CMeshBuffer& source);
    // After a draw whose beginDraw answered EBB_DRAW_AND_END.
    virtual void endDraw(uint32_t index, video::IVideoDriver* driver, SSkinnedBufferState& state);
    // Joints are looked up again under `root` at the next skinning.
    void rebind(scene::ISceneNode* root);
    // Binds the joints again when the binding asks for it (bit 0).
    void refreshJoints();

    scene::ISceneNode* getRoot() const { return root_; }

protected:
    ~ISkinTechnique() override = default;

    // Joint matrices: joint absolute matrix x inverse bind matrix, the
    // identity for an unbound joint.
    std::vector<core::matrix4> jointMatrices() const;

    const CSkinView* skin_;
    SSkinBinding* binding_;
    scene::ISceneNode* root_ = nullptr;
};

class CHardwareSkinTechnique : public ISkinTechnique {
public:
    using ISkinTechnique::ISkinTechnique;

    bool needsProcessor() const override { return false; }
    bool writesOutputStreams() const override { return false; }
    bool apply(SSkinnedBufferState& state, scene::CMeshBuffer& source, video::IVideoDriver* driver,
               bool sharesProcessBuffer, const SBufferCreationParams& params) override;
    void skinBufferWithMaterial(uint32_t index, SSkinnedBufferState& state,
                                scene::CMeshBuffer& source, video::CMaterial* material) override;
    bool accepts(const video::STechnique* technique, uint32_t jointCount) override;
    // Writes the joint matrices into the material right before the draw.
    uint32_t beginDraw(uint32_t phase, uint32_t index, video::IVideoDriver* driver,
                       SSkinnedBufferState& state, scene::CMeshBuffer& source) override;

private:
    struct SParameters {
        uint16_t jointMatrices = 0xFFFF;
        uint16_t weightMask = 0xFFFF;
    };
    // By material renderer id.
    std::map<uint16_t, SParameters> parameters_;
};

class CSoftwareSkinTechnique : public ISkinTechnique {
public:
    using ISkinTechnique::ISkinTechnique;

    bool needsProcessor() const override { return true; }
    bool writesOutputStreams() const override { return true; }
    bool apply(SSkinnedBufferState& state, scene::CMeshBuffer& source, video::IVideoDriver* driver,
               bool sharesProcessBuffer, const SBufferCreationParams& params) override;
    void skinBufferWithMaterial(uint32_t index, SSkinnedBufferState& state,
                                scene::CMeshBuffer& source, video::CMaterial* material) override;
    bool accepts(const video::STechnique*, uint32_t) override { return true; }
    // Skins the buffer into a processing buffer the driver lends for this
    // draw only; endDraw gives it back.
    uint32_t beginDraw(uint32_t phase, uint32_t index, video::IVideoDriver* driver,
                       SSkinnedBufferState& state, scene::CMeshBuffer& source) override;
    void endDraw(uint32_t index, video::IVideoDriver* driver, SSkinnedBufferState& state) override;

private:
    // True while beginDraw skins into the lent buffer.
    bool inDraw_ = false;
};

Ref<ISkinTechnique> createHardwareSkinTechnique(const CSkinView* skin, SSkinBinding* binding);
Ref<ISkinTechnique> createSoftwareSkinTechnique(const CSkinView* skin, SSkinBinding* binding);

// The joint-matrix array size of the first skinning pass of the technique,
// 0 when no pass has a skinning shader.
uint32_t skinningShaderJointCapacity(const video::STechnique* technique);

// Binds the joints of `skin` to nodes under `root`: through the joint-name
// map (ScopeID -> node UID) when it is not empty, else by ScopeID.
void bindSkinJoints(const CSkinView& skin, SSkinBinding& binding, scene::ISceneNode* root);

}  // namespace vertix::collada
