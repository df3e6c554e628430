// How a skinned mesh deforms one of its buffers. The hardware technique
// leaves the vertices as they are and hands the joint matrices to a skinning
// vertex shader (a pass whose shader reads the skin attributes and a joint
// matrix array); the software technique computes the deformed positions,
// normals, tangents and binormals on the processor. A mesh takes the
// hardware technique for a buffer when its material's technique has a
// skinning pass whose joint array covers every joint of the skin, else the
// software one.
//
// The software technique writes into a buffer of the driver's stream cache,
// kept from draw to draw and skinned once per animation step when the mesh
// is registered for drawing; a mesh that shares the driver's processing
// buffer is skinned instead into a buffer the driver lends for each draw and
// takes back when the draw ends.
//
// On the fixed-function driver a pass whose shader generates its vertex
// colours from a light as "skinned" directional (1) or point (2) light takes
// those colours from the mesh: the software technique then writes, per
// vertex, the light's direction turned into the vertex's bind space by its
// joints (attribute 16, 0.5 l + 0.5 with alpha 1), which an object-space
// normal map of the skinned mesh needs and which the driver cannot work out
// from already skinned streams. The driver computes the other colour
// generations itself.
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

    // Lighting modes of the light vector.
    static constexpr uint8_t kLightingNone = 0;
    static constexpr uint8_t kLightingDirectional = 1;
    static constexpr uint8_t kLightingPoint = 2;
    // Bit 31 of the index handed to skinBuffer: the buffer is mapped
    // without keeping its contents.
    static constexpr uint32_t kDiscardBit = 1u << 31;

    bool needsProcessor() const override { return true; }
    bool writesOutputStreams() const override { return true; }
    // Lays the processor's attributes into the driver's stream cache (with
    // the usage and binding of `params`) and answers true, unless the mesh
    // shares the processing buffer: then nothing is written here and the
    // answer is false (the buffer is skinned at each draw). A skinning
    // shader drawing the processor's vertices needs its identities at each
    // draw too (false).
    bool apply(SSkinnedBufferState& state, scene::CMeshBuffer& source, video::IVideoDriver* driver,
               bool sharesProcessBuffer, const SBufferCreationParams& params) override;
    void skinBufferWithMaterial(uint32_t index, SSkinnedBufferState& state,
                                scene::CMeshBuffer& source, video::CMaterial* material) override;
    bool accepts(const video::STechnique*, uint32_t) override { return true; }
    // At registration: the driver's check of the cached buffer, which is
    // skinned when the check asks for it (once per animation step). At the
    // draw of a buffer without cache: skins into a buffer the driver lends
    // for this draw only; endDraw gives it back.
    uint32_t beginDraw(uint32_t phase, uint32_t index, video::IVideoDriver* driver,
                       SSkinnedBufferState& state, scene::CMeshBuffer& source) override;
    void endDraw(uint32_t index, video::IVideoDriver* driver, SSkinnedBufferState& state) override;

    // The lighting mode the material's technique asks for (kLighting*) on
    // the driver of the last apply.
    uint8_t getLightingMode(const video::CMaterial* material);

private:
    struct SLighting {
        uint8_t mode = kLightingNone;
        // The light parameter: a material parameter id, or a global
        // parameter's id with bit 15 set; 0xFFFF when none.
        uint16_t light = 0xFFFF;
    };
    // Reads (once per material technique and renderer) the lighting mode of
    // the technique's first pass.
    SLighting readLighting(const video::CMaterial* material, video::IVideoDriver* driver);
    SLighting findLighting(const video::CMaterial* material);
    // The light in the space the processor writes (world space).
    SSkinLightVector lightVector(const SLighting& lighting, const video::CMaterial* material) const;

    // By (material technique << 16 | renderer id).
    std::map<uint32_t, SLighting> lighting_;
    // The driver of the last apply, whose global parameters hold dynamic
    // lights (not counted).
    video::IVideoDriver* driver_ = nullptr;
    // The attributes skinBuffer writes while beginDraw runs it, 0 outside.
    uint32_t drawMask_ = 0;
    bool inDraw_ = false;
};

// The engine's own techniques.
Ref<ISkinTechnique> createHardwareSkinTechnique(const CSkinView* skin, SSkinBinding* binding);
Ref<ISkinTechnique> createSoftwareSkinTechnique(const CSkinView* skin, SSkinBinding* binding);

// Makes a technique over a mesh's skin and binding.
using SkinTechniqueCreator = Ref<ISkinTechnique> (*)(const CSkinView* skin, SSkinBinding* binding);
// The engine object factory lives in a library above this one: it installs
// its creators here, so that a game's factory can supply its own techniques.
// Null for either restores the engine's own.
void setSkinTechniqueCreators(SkinTechniqueCreator hardware, SkinTechniqueCreator software);
// What skinned meshes make their techniques with: the installed creators
// (the engine's own when none is installed or one makes nothing).
Ref<ISkinTechnique> makeHardwareSkinTechnique(const CSkinView* skin, SSkinBinding* binding);
Ref<ISkinTechnique> makeSoftwareSkinTechnique(const CSkinView* skin, SSkinBinding* binding);

// The joint-matrix array size of the first skinning pass of the technique,
// 0 when no pass has a skinning shader.
uint32_t skinningShaderJointCapacity(const video::STechnique* technique);

// Binds the joints of `skin` to nodes under `root`: through the joint-name
// map (ScopeID -> node UID) when it is not empty, else by ScopeID.
void bindSkinJoints(const CSkinView& skin, SSkinBinding& binding, scene::ISceneNode* root);

}  // namespace vertix::collada
