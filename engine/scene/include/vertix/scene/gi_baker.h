// Precomputed global illumination of static scenery. A scene delivers GI
// data: light probes with colours in a four-direction basis, a
// low-resolution lightmap in square clusters, an optional high-resolution
// lightmap with light-switch ids and ambient occlusion, and its lights and
// light switches. The baker turns that data into GPU resources (lightmap
// textures published as global material parameters, two render targets, a
// normalisation cube map and the two materials of the bake) and keeps the
// processor buffers the bake works in. It also answers, for each drawn
// object, the probe lighting at the object's box: the video driver asks it
// when it fills "gi_basis_colors", "gi_hotspot_position" and
// "gi_hotspot_color".
//
// The owner of the baker runs the per-frame bake passes (advancing the frame
// index, writing the colour frames and the render targets with the two
// materials); the baker only prepares what they use.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vertix/core/aabbox3d.h"
#include "vertix/core/kd_tree.h"
#include "vertix/core/vector3d.h"
#include "vertix/ref_counted.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/render_target.h"
#include "vertix/video/texture.h"
#include "vertix/video/video_driver.h"

namespace vertix::scene {

// One probe of the GI data (28 bytes): its sample point is position +
// offset * normal.
struct SGIProbe {
    float position[3];
    float normal[3];
    float offset;
};
static_assert(sizeof(SGIProbe) == 28);

// One light of the light set (56 bytes): the baker copies the 12 words after
// the first 8 bytes.
struct SGILightRecord {
    uint8_t header[8];
    float words[12];
};
static_assert(sizeof(SGILightRecord) == 56);

// One light switch (24 bytes): colour, intensity, a fifth value, enabled.
struct SGISwitchRecord {
    float colour[3];
    float intensity;
    float extra;
    uint32_t enabled;
};
static_assert(sizeof(SGISwitchRecord) == 24);

struct SGILightSet {
    // Bit value 2: the light and switch records are to be copied.
    uint32_t flags = 0;
    const SGILightRecord* lights = nullptr;
    uint32_t lightCount = 0;
    const SGISwitchRecord* switches = nullptr;
    uint32_t switchCount = 0;
    // n: the two coefficient grids have n * n entries of 3 floats.
    uint32_t gridSize = 0;
};

// The GI data as the scene delivers it; read only. Every array comes with
// its length so that a damaged set is caught rather than overrun.
struct SGIData {
    // Low-resolution lightmap (texels), its square cluster size and the
    // cluster list (one byte per cluster, row-major in steps of the cluster
    // size; 0 = empty).
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t clusterSize = 0;
    const uint8_t* clusters = nullptr;
    uint32_t clusterCount = 0;
    // Texels of the non-empty clusters one after the other, `coverageStride`
    // bytes a texel; the second byte of a texel is non-zero when covered.
    const uint8_t* coverage = nullptr;
    uint32_t coverageSize = 0;
    uint32_t coverageStride = 2;

    // High-resolution lightmap (0 x 0: none): a byte per 16 x 16 tile, the
    // integer table, the texel stream, the 4-byte entries whose byte
    // `skipOffset` is a skip length, and the extra bytes per texel (0: no
    // ambient-occlusion byte).
    uint32_t highWidth = 0;
    uint32_t highHeight = 0;
    const uint8_t* tiles = nullptr;
    uint32_t tileCount = 0;
    const int32_t* integers = nullptr;
    uint32_t integerCount = 0;
    const uint8_t* texelStream = nullptr;
    uint32_t texelStreamSize = 0;
    const uint8_t* skipEntries = nullptr;
    uint32_t skipEntryCount = 0;
    uint32_t skipOffset = 0;
    uint32_t extraTexelBytes = 0;

    // Probe lighting is computed only with 4 basis directions.
    uint32_t basisCount = 0;
    float basis[12] = {};

    const SGIProbe* probes = nullptr;
    uint32_t probeCount = 0;

    SGILightSet lightSet;
};

// The baker's copy of a light (12 words) and of a switch.
struct SGILight {
    float words[12];
};
struct SGISwitch {
    float colour[3];
    float intensity;
    float extra;
    uint32_t enabled;
};

// Evaluates lights for the bake; shared by the baker's two evaluator slots.
class CGILightEvaluator : public IRefCounted {
public:
    // Answers false when the probe at `samplePoint` cannot see `target`.
    using VisibilityFn = bool (*)(const core::vector3df& samplePoint, const core::vector3df& target,
                                  const core::aabbox3d<float>& box, int32_t mode, void* userData);

    // `gridA` and `gridB` hold gridSize² entries of 3 floats each (copied).
    CGILightEvaluator(const float* gridA, const float* gridB, uint32_t gridSize,
                      const SGILight* lights, const SGISwitch* switches,
                      const uint8_t settings[48]);

    void setVisibilityCallback(VisibilityFn callback, void* userData) {
        visibility_ = callback;
        visibilityUser_ = userData;
    }
    VisibilityFn getVisibilityCallback() const { return visibility_; }
    void* getVisibilityUserData() const { return visibilityUser_; }

    uint32_t getGridSize() const { return gridSize_; }
    uint32_t getGridEntryCount() const { return gridSize_ * gridSize_; }
    const std::vector<float>& getGridA() const { return gridA_; }
    const std::vector<float>& getGridB() const { return gridB_; }
    const SGILight* getLights() const { return lights_; }
    const SGISwitch* getSwitches() const { return switches_; }
    const uint8_t* getSettings() const { return settings_; }

private:
    std::vector<float> gridA_;
    std::vector<float> gridB_;
    uint32_t gridSize_ = 0;
    SGILight lights_[256];
    SGISwitch switches_[16];
    uint8_t settings_[48];
    VisibilityFn visibility_ = nullptr;
    void* visibilityUser_ = nullptr;
};

class CGIBaker : public IRefCounted, public video::IVideoDriver::IGlobalIlluminationProvider {
public:
    // The material renderer of the bake's effect file, or null. The engine
    // installs one that opens the file as a scene database.
    using EffectLoader = Ref<video::CMaterialRenderer> (*)(video::IVideoDriver* driver,
                                                           const char* path, void* userData);
    static constexpr const char* kEffectFile = "GIBaker.bdae";
    static constexpr uint32_t kLightCount = 256;
    static constexpr uint32_t kSwitchCount = 16;

    // One texture of a slot array: the texture, the processor copy it was
    // made from (slot 0 only) and its creation time in milliseconds.
    struct STextureSlot {
        boost::intrusive_ptr<video::ITexture> texture;
        std::unique_ptr<uint8_t[]> data;
        uint32_t dataSize = 0;
        int64_t createdMs = 0;
    };

    // One cluster of the low-resolution lightmap.
    struct SCluster {
        uint32_t value;
        uint32_t x;
        uint32_t y;
        uint32_t height;
        uint32_t width;
        uint32_t texelsBefore;
        uint32_t dataOffsetBefore;
        uint32_t valueSumBefore;
    };
    // One 16 x 16 tile of the high-resolution lightmap.
    struct STile {
        uint32_t value;
        uint32_t x;
        uint32_t y;
        uint32_t height;
        uint32_t width;
        uint32_t integerIndex;
        uint32_t streamOffset;
    };

    // The data must outlive the baker; the driver is not counted (the
    // driver holds the baker).
    CGIBaker(const SGIData* data, video::IVideoDriver* driver);
    CGIBaker(const CGIBaker&) = delete;
    CGIBaker& operator=(const CGIBaker&) = delete;

    void setEffectLoader(EffectLoader loader, void* userData) {
        effectLoader_ = loader;
        effectLoaderUser_ = userData;
    }
    // The loader a baker uses when it was given none.
    static void setDefaultEffectLoader(EffectLoader loader);
    static EffectLoader getDefaultEffectLoader();

    // Builds every resource on first use; true when the baker is (now)
    // initialised. A failure leaves nothing half made and is retried by the
    // next call.
    bool init();
    bool isInitialised() const { return initialised_; }

    // The probe lighting of an object whose world box is given: the four
    // basis colours (12 floats). Without probes, clusters or the effect
    // file everything is zero; with a basis count other than 4, or when no
    // probe sees the box, nothing is written. The hot-spot outputs are left
    // as they are.
    void getObjectLighting(const core::aabbox3d<float>& box, float basisColors[12],
                           float hotspotPosition[3], float hotspotColor[3]);
    void evaluate(const core::aabbox3d<float>& box, float basisColors[12], float hotspotPosition[3],
                  float hotspotColor[3]) override {
        getObjectLighting(box, basisColors, hotspotPosition, hotspotColor);
    }

    // Waits for the bake to leave the buffers, then clears the first texture
    // of each colour array, the probe buffers and the colour frames.
    void reset();

    // A 2D texture "<base>_<index>" of the size and format, its min and mag
    // filter set to `filter`; index 0 uploads a zeroed processor copy kept
    // in the slot, a later index uploads the contents of slot 0.
    bool createGITexture(uint32_t slot, video::IVideoDriver* driver, const char* baseName,
                         uint32_t index, uint32_t width, uint32_t height, uint32_t pixelFormat,
                         uint32_t filter, std::vector<STextureSlot>& slots);

    // The bake's state.
    void setBusy(bool busy) { busy_.store(busy, std::memory_order_release); }
    bool isBusy() const { return busy_.load(std::memory_order_acquire); }
    uint32_t getFrameIndex() const { return frameIndex_; }
    void setFrameIndex(uint32_t index) { frameIndex_ = index; }
    float getInterpolationFactor() const { return interpolation_; }
    void setInterpolationFactor(float t) { interpolation_ = t; }

    const SGIData* getData() const { return data_; }
    // Colour frame f (0..2): probes * basis RGBA8 colours.
    uint8_t* getColourFrame(uint32_t frame);
    uint32_t getColourFrameSize() const { return frameSize_; }
    const std::vector<SCluster>& getClusters() const { return clusters_; }
    const std::vector<STile>& getTiles() const { return tiles_; }
    // (width + 4) x (height + 4) bytes, 1 for a covered texel.
    const std::vector<uint8_t>& getCoverageMask() const { return coverageMask_; }
    const SGILight* getLights() const { return lights_; }
    const SGISwitch* getSwitches() const { return switches_; }
    CGILightEvaluator* getEvaluator(uint32_t slot) const {
        return slot < 2 ? evaluators_[slot].get() : nullptr;
    }
    video::CMaterial* getBlendMaterial() const { return blendMaterial_.get(); }
    video::CMaterial* getBakeMaterial() const { return bakeMaterial_.get(); }
    uint16_t getBlendParameter(uint32_t i) const { return i < 3 ? blendParameters_[i] : 0xFFFF; }
    const std::vector<STextureSlot>& getLowResSlots() const { return lowRes_; }
    const std::vector<STextureSlot>& getHotSpotSlots() const { return hotSpot_; }
    const std::vector<STextureSlot>& getHighResColourSlots() const { return highResColour_; }
    const std::vector<STextureSlot>& getSwitchIdSlots() const { return switchIds_; }
    const std::vector<STextureSlot>& getSwitchColourSlots() const { return switchColours_; }
    video::ITexture* getAmbientOcclusionTexture() const { return ambientOcclusion_.texture.get(); }
    video::ITexture* getLowResTarget() const { return lowResTargetTexture_.get(); }
    video::IRenderTarget* getLowResRenderTarget() const { return lowResTarget_.get(); }
    video::ITexture* getDirectTarget() const { return directTargetTexture_.get(); }
    video::IRenderTarget* getDirectRenderTarget() const { return directTarget_.get(); }
    video::ITexture* getNormalizationCube() const { return normalizationCube_.get(); }

    // The normalisation cube's texel (face, row, column) for the basis:
    // four bytes R, G, B, A.
    static void normalizationTexel(const float basis[12], uint32_t face, uint32_t row,
                                   uint32_t column, uint8_t out[4]);

protected:
    ~CGIBaker() override;

private:
    bool loadMaterials();
    void releaseResources();
    bool createTextures();
    bool createTargets();
    bool fillNormalizationCube();
    void copyLightSet();
    void allocateBuffers();
    void buildClusters();
    void buildAmbientOcclusion();
    void buildProbeTree();
    void setGlobalTexture(uint16_t id, video::ITexture* texture);
    uint16_t globalId(const char* name) const;

    const SGIData* data_;
    video::IVideoDriver* driver_;
    bool initialised_ = false;
    std::atomic<bool> busy_{false};
    uint32_t frameIndex_ = 0;

    // Global parameter ids: LightmapGITex, LightmapHotSpotColorTex,
    // LightmapStaticColors, LightmapDynamicColors, LightmapLightSwitchIds,
    // AmbientOcclusionTex, LightSwitchColors, NormalizationCubeTex.
    uint16_t globals_[8] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};

    EffectLoader effectLoader_ = nullptr;
    void* effectLoaderUser_ = nullptr;
    Ref<video::CMaterialRenderer> effectRenderer_;
    Ref<video::CMaterial> blendMaterial_;
    uint16_t blendParameters_[3] = {0xFFFF, 0xFFFF, 0xFFFF};
    Ref<video::CMaterial> bakeMaterial_;

    std::vector<STextureSlot> lowRes_;
    std::vector<STextureSlot> hotSpot_;
    std::vector<STextureSlot> highResColour_;
    std::vector<STextureSlot> switchIds_;
    std::vector<STextureSlot> switchColours_;
    STextureSlot ambientOcclusion_;

    boost::intrusive_ptr<video::ITexture> lowResTargetTexture_;
    Ref<video::IRenderTarget> lowResTarget_;
    boost::intrusive_ptr<video::ITexture> directTargetTexture_;
    Ref<video::IRenderTarget> directTarget_;
    boost::intrusive_ptr<video::ITexture> normalizationCube_;

    Ref<CGILightEvaluator> evaluators_[2];
    SGILight lights_[kLightCount];
    SGISwitch switches_[kSwitchCount];

    // Three colour frames, then three more buffers of the same size.
    std::vector<uint8_t> colourFrames_;
    std::vector<uint8_t> colourBuffers_;
    uint32_t frameSize_ = 0;
    float interpolation_ = 1.0f;
    // Per probe: 3 floats, 4 bytes, 16 bytes; basis x probes x 4 bytes.
    std::vector<float> probePositions_;
    std::vector<uint8_t> probeBytes_;
    std::vector<uint8_t> probeBlocks_;
    std::vector<uint8_t> probeBasis_;
    // Low-resolution working buffers with a 2-texel border.
    std::vector<uint8_t> workA_;
    std::vector<uint8_t> workB_;
    std::vector<uint8_t> coverageMask_;

    std::vector<SCluster> clusters_;
    std::vector<STile> tiles_;
    core::CKdTree probeTree_;
    std::vector<core::vector3df> samplePoints_;
};

}  // namespace vertix::scene
