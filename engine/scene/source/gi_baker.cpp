/*
 * Sets up the textures, buffers and lookup structures of a lightmap-based global illumination data
 * set and answers lighting queries for objects from its probes. init() checks the data, resolves
 * global shader parameters, loads the materials, creates and binds the textures, then decodes the
 * cluster and occlusion data and builds a k-d tree over the probes. getObjectLighting() runs
 * init() on demand, finds nearby probes through the tree and mixes their colours from two of three
 * colour frames, chosen by frameIndex_ and mixed by interpolation_. A failed setup is undone by
 * releaseResources(), which the destructor also calls.
 */
#include "vertix/scene/gi_baker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kqf/thread.h"
#include "vertix/logger.h"
#include "vertix/video/global_material_parameter_manager.h"
#include "vertix/video/pixel_format.h"
#include "vertix/video/texture_manager.h"

namespace vertix::scene {

namespace {

// Global parameter slots.
enum E_GI_GLOBAL : uint32_t {
    // The values index globals_, whose entries hold the ids looked up by globalId(), or 0xFFFF
    // where the parameter does not exist.
    EGG_LIGHTMAP_GI = 0,
    EGG_HOT_SPOT_COLOR,
    EGG_STATIC_COLORS,
    EGG_DYNAMIC_COLORS,
    EGG_SWITCH_IDS,
    EGG_AMBIENT_OCCLUSION,
    EGG_SWITCH_COLORS,
    EGG_NORMALIZATION_CUBE,
};

constexpr uint32_t kTileSize = 16;
// normalizationTexel() has half of this size, 16, written into its arithmetic, so the two must
// change together.
constexpr uint32_t kCubeSize = 32;
// Sizes beyond these are a damaged data set, not a lightmap (the
// low-resolution working buffers alone take 32 bytes a texel).
constexpr uint32_t kMaxLowResSide = 2048;
constexpr uint32_t kMaxHighResSide = 4096;
// At this limit, with four basis colours of four bytes, a colour frame takes 1048576 * 16 =
// 16777216 bytes, so frameSize_ fits in 32 bits.
constexpr uint32_t kMaxProbes = 1u << 20;
constexpr uint32_t kMaxGridSize = 1024;

// Shared by all bakers, and used only by those that have no loader of their own.
CGIBaker::EffectLoader g_defaultEffectLoader = nullptr;

float clamp01(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

core::vector3df samplePoint(const SGIProbe& p) {
    // The point is lifted off the surface along the normal. A probe at height 1 with an upward
    // unit normal and an offset of 0.1 is sampled at height 1.1.
    return core::vector3df(p.position[0] + p.offset * p.normal[0],
                           p.position[1] + p.offset * p.normal[1],
                           p.position[2] + p.offset * p.normal[2]);
}

// The probes' sample points as the k-d tree reads them (point i = probe i).
class CProbePoints : public core::IKdTreePointSource {
public:
    explicit CProbePoints(const std::vector<core::vector3df>& points) : points_(points) {}
    void getPoint(uint32_t index, int32_t& id, float& x, float& y, float& z) const override {
        // The id is the plain index, so what the tree returns can index the probes, samplePoints_
        // and the colour frames directly.
        id = static_cast<int32_t>(index);
        x = points_[index].x;
        y = points_[index].y;
        z = points_[index].z;
    }
    uint32_t getPointCount() const override { return static_cast<uint32_t>(points_.size()); }

private:
    // Held by reference, so the vector must outlive this object and must not change while the tree
    // reads it.
    const std::vector<core::vector3df>& points_;
};

bool validData(const SGIData& d) {
    // The later steps depend on these limits. A cluster size of 0 would keep buildClusters() on
    // the same spot, more than four basis colours would not fit the callers' blocks, and
    // skipOffset picks one of the four values in a skip entry. The high-resolution sides must be
    // both zero, meaning there is no such layer, or both set.
    if (d.width == 0 || d.height == 0 || d.width > kMaxLowResSide || d.height > kMaxLowResSide ||
        d.clusterSize == 0 || d.clusterSize > kMaxLowResSide || d.probeCount > kMaxProbes ||
        d.lightSet.gridSize > kMaxGridSize || d.highWidth > kMaxHighResSide ||
        d.highHeight > kMaxHighResSide || (d.highWidth == 0) != (d.highHeight == 0) ||
        d.basisCount > 4 || d.skipOffset > 3) {
        return false;
    }
    // A count and its array must agree, so that later loops can go by the count alone. The probe
    // and cluster arrays are checked in init() instead.
    if ((d.lightSet.lightCount != 0 && d.lightSet.lights == nullptr) ||
        (d.lightSet.switchCount != 0 && d.lightSet.switches == nullptr) ||
        (d.coverageSize != 0 && d.coverage == nullptr) ||
        (d.tileCount != 0 && d.tiles == nullptr) ||
        (d.integerCount != 0 && d.integers == nullptr) ||
        (d.texelStreamSize != 0 && d.texelStream == nullptr) ||
        (d.skipEntryCount != 0 && d.skipEntries == nullptr)) {
        return false;
    }
    return true;
}

}  // namespace

// --- CGILightEvaluator ---

CGILightEvaluator::CGILightEvaluator(const float* gridA, const float* gridB, uint32_t gridSize,
                                     const SGILight* lights, const SGISwitch* switches,
                                     const uint8_t settings[48])
    : gridSize_(gridSize) {
    // Each grid holds three floats per cell: a size of 8 gives 8 * 8 * 3 = 192. Both start at zero
    // and stay so when the caller passes null.
    const size_t floats = static_cast<size_t>(gridSize) * gridSize * 3;
    gridA_.assign(floats, 0.0f);
    gridB_.assign(floats, 0.0f);
    if (gridA != nullptr && floats != 0) {
        std::memcpy(gridA_.data(), gridA, floats * sizeof(float));
    }
    if (gridB != nullptr && floats != 0) {
        std::memcpy(gridB_.data(), gridB, floats * sizeof(float));
    }
    std::memset(lights_, 0, sizeof lights_);
    std::memset(switches_, 0, sizeof switches_);
    std::memset(settings_, 0, sizeof settings_);
    // The copies take the full size of the member arrays, so a non-null pointer must lead to that
    // many entries. Changes the caller makes to its arrays afterwards do not reach the evaluator.
    if (lights != nullptr) {
        std::memcpy(lights_, lights, sizeof lights_);
    }
    if (switches != nullptr) {
        std::memcpy(switches_, switches, sizeof switches_);
    }
    if (settings != nullptr) {
        std::memcpy(settings_, settings, sizeof settings_);
    }
}

// --- CGIBaker ---

CGIBaker::CGIBaker(const SGIData* data, video::IVideoDriver* driver)
    : data_(data), driver_(driver) {
    // Construction only stores the pointers and clears these arrays; all driver work waits for
    // init().
    std::memset(lights_, 0, sizeof lights_);
    std::memset(switches_, 0, sizeof switches_);
}

CGIBaker::~CGIBaker() {
    releaseResources();
}

void CGIBaker::setDefaultEffectLoader(EffectLoader loader) {
    g_defaultEffectLoader = loader;
}

CGIBaker::EffectLoader CGIBaker::getDefaultEffectLoader() {
    return g_defaultEffectLoader;
}

uint16_t CGIBaker::globalId(const char* name) const {
    video::CGlobalMaterialParameterManager* globals =
        driver_ != nullptr ? driver_->getGlobalParameters() : nullptr;
    // 0xFFFF covers both a missing driver and a missing parameter manager, and setGlobalTexture()
    // ignores it, so callers need not check.
    return globals != nullptr ? globals->getId(name) : uint16_t(0xFFFF);
}

void CGIBaker::setGlobalTexture(uint16_t id, video::ITexture* texture) {
    video::CGlobalMaterialParameterManager* globals =
        driver_ != nullptr ? driver_->getGlobalParameters() : nullptr;
    if (globals == nullptr || id == 0xFFFF) {
        return;
    }
    // The value of the parameter is the pointer itself, hence its address and its size. A null
    // texture clears the binding.
    globals->setParameter(id, 0, &texture, sizeof texture);
}

void CGIBaker::releaseResources() {
    // The global parameters let go of the textures first.
    for (uint16_t& id : globals_) {
        setGlobalTexture(id, nullptr);
        id = 0xFFFF;
    }
    // The render targets were created from two of the textures dropped below, so they go before
    // them.
    lowResTarget_ = nullptr;
    directTarget_ = nullptr;
    video::CTextureManager* textures = driver_ != nullptr ? driver_->getTextureManager() : nullptr;
    auto drop = [&](boost::intrusive_ptr<video::ITexture>& texture) {
        // The texture manager keeps its own entry for each texture, so clearing our reference
        // alone would leave it registered there.
        if (texture != nullptr && textures != nullptr) {
            textures->removeTexture(texture);
        }
        texture = nullptr;
    };
    for (std::vector<STextureSlot>* slots :
         {&lowRes_, &hotSpot_, &highResColour_, &switchIds_, &switchColours_}) {
        for (STextureSlot& slot : *slots) {
            drop(slot.texture);
        }
        slots->clear();
    }
    drop(ambientOcclusion_.texture);
    ambientOcclusion_ = STextureSlot();
    drop(lowResTargetTexture_);
    drop(directTargetTexture_);
    drop(normalizationCube_);
    blendMaterial_ = nullptr;
    bakeMaterial_ = nullptr;
    effectRenderer_ = nullptr;
    // After init() both entries refer to the same evaluator, so it takes clearing both to let go
    // of it.
    evaluators_[0] = nullptr;
    evaluators_[1] = nullptr;
}

bool CGIBaker::loadMaterials() {
    // The baker's own loader wins over the shared default. With neither set, loading fails and so
    // does init().
    const EffectLoader loader = effectLoader_ != nullptr ? effectLoader_ : g_defaultEffectLoader;
    if (loader == nullptr) {
        return false;
    }
    Ref<video::CMaterialRenderer> renderer = loader(driver_, kEffectFile, effectLoaderUser_);
    if (renderer == nullptr) {
        return false;
    }
    const uint8_t blend = renderer->getBaseTechniqueIndex("BlendIndirectLight");
    // 255 is the answer for a technique the effect does not contain.
    if (blend == 255) {
        return false;
    }
    const uint8_t shift = renderer->getTechniqueShift();
    // The base index is shifted up to form the technique index: base 2 with a shift of 1 becomes
    // 4.
    blendMaterial_ =
        Ref<video::CMaterial>(new video::CMaterial(renderer, static_cast<uint8_t>(blend << shift)));
    blendParameters_[0] = renderer->getParameterID("TextureA");
    blendParameters_[1] = renderer->getParameterID("TextureB");
    blendParameters_[2] = renderer->getParameterID("InterpolationFactor");
    const uint8_t bake = renderer->getBaseTechniqueIndex("BakeDirectLight");
    if (bake == 255) {
        // blendMaterial_ is already set at this point; init() clears it through releaseResources()
        // when this returns false.
        return false;
    }
    bakeMaterial_ =
        Ref<video::CMaterial>(new video::CMaterial(renderer, static_cast<uint8_t>(bake << shift)));
    // Moved last, because both materials and the parameter lookups above still need the local
    // reference.
    effectRenderer_ = std::move(renderer);
    return true;
}

bool CGIBaker::createGITexture(uint32_t slot, video::IVideoDriver* driver, const char* baseName,
                               uint32_t index, uint32_t width, uint32_t height,
                               uint32_t pixelFormat, uint32_t filter,
                               std::vector<STextureSlot>& slots) {
    video::CTextureManager* textures = driver != nullptr ? driver->getTextureManager() : nullptr;
    if (textures == nullptr || baseName == nullptr) {
        return false;
    }
    // Growing keeps the slots filled earlier. If the texture cannot be created, the new slot stays
    // behind with a null texture, which releaseResources() accepts.
    if (slots.size() <= slot) {
        slots.resize(slot + 1);
    }
    char name[256];
    // The name carries the index, not the slot, so "lightmap_gi_lowres" with index 2 is registered
    // as "lightmap_gi_lowres_2".
    std::snprintf(name, sizeof name, "%s_%u", baseName, index);
    video::STextureDescription description;
    description.type = video::ETT_2D;
    description.pixelFormat = pixelFormat;
    description.width = width;
    description.height = height;
    boost::intrusive_ptr<video::ITexture> texture = textures->addTexture(name, description, false);
    if (texture == nullptr) {
        return false;
    }
    texture->setMinFilter(filter);
    texture->setMagFilter(filter);
    STextureSlot& target = slots[slot];
    const uint8_t* source = nullptr;
    uint32_t size = texture->getClientDataSize();
    // Index 0 allocates the zeroed client copy, and the higher indices start from that same copy.
    // Index 0 therefore has to be created first within a set; otherwise the others are left
    // without initial contents.
    if (index == 0) {
        target.data.reset(new uint8_t[size]());
        target.dataSize = size;
        source = target.data.get();
    } else if (!slots.empty() && slots[0].data != nullptr) {
        source = slots[0].data.get();
        // The smaller of the two sizes bounds the copy, so a larger texture never reads past the
        // end of slot 0's data.
        size = std::min(size, slots[0].dataSize);
    }
    if (source != nullptr) {
        auto* pixels = static_cast<uint8_t*>(texture->map(2, 0, 0));
        if (pixels != nullptr) {
            std::memcpy(pixels, source, size);
            texture->unmap();
        }
        texture->upload(0);
    }
    target.texture = std::move(texture);
    target.createdMs = kqf::GetMilliseconds();
    return true;
}

bool CGIBaker::createTextures() {
    const SGIData& d = *data_;
    const bool high = d.highWidth != 0;
    // The first pass creates index 0 of every set and the second the rest. The low-resolution set
    // gets three textures, the others two.
    for (uint32_t i = 0; i < 2; ++i) {
        bool ok = true;
        // The low-resolution textures have twice the lightmap's size in each direction: 128 by 64
        // texels become 256 by 128. The compound assignment does not stop at a failure, so a pass
        // tries all its textures before the result is checked.
        if (i == 0) {
            ok &= createGITexture(0, driver_, "lightmap_gi_lowres", 0, 2 * d.width, 2 * d.height,
                                  video::EPF_R8G8B8A8, 1, lowRes_);
        } else {
            ok &= createGITexture(1, driver_, "lightmap_gi_lowres", 1, 2 * d.width, 2 * d.height,
                                  video::EPF_R8G8B8A8, 1, lowRes_);
            ok &= createGITexture(2, driver_, "lightmap_gi_lowres", 2, 2 * d.width, 2 * d.height,
                                  video::EPF_R8G8B8A8, 1, lowRes_);
        }
        ok &= createGITexture(i, driver_, "lightmap_gi_hotspot_color", i, d.width, d.height,
                              video::EPF_R8G8B8A8, 1, hotSpot_);
        if (high) {
            ok &= createGITexture(i, driver_, "lightmap_gi_highres_color", i, d.highWidth,
                                  2 * d.highHeight, video::EPF_R8G8B8A8, 1, highResColour_);
            ok &= createGITexture(i, driver_, "lightmap_gi_highres_switch_ids", i, d.highWidth,
                                  d.highHeight, video::EPF_R8G8B8A8, 0, switchIds_);
        }
        // A single row with one texel per switch.
        ok &= createGITexture(i, driver_, "lightmap_gi_switch_colors", i, kSwitchCount, 1,
                              video::EPF_R8G8B8A8, 0, switchColours_);
        if (!ok) {
            return false;
        }
        if (i == 0) {
            // This has to run before the evaluator is built, because its constructor copies
            // lights_ and switches_ as they are at that moment.
            copyLightSet();
            const uint32_t n = d.lightSet.gridSize;
            const std::vector<float> zero(static_cast<size_t>(n) * n * 3, 0.0f);
            // Two integers 50 and 1, the integer 4 and the float 1.0.
            uint8_t settings[48] = {};
            const int32_t ints[3] = {50, 1, 4};
            const float one = 1.0f;
            // The three integers fill bytes 0 to 11 and the float bytes 12 to 15; the other 32
            // bytes stay zero.
            std::memcpy(settings, ints, sizeof ints);
            std::memcpy(settings + sizeof ints, &one, sizeof one);
            evaluators_[0] = Ref<CGILightEvaluator>(
                new CGILightEvaluator(zero.data(), zero.data(), n, lights_, switches_, settings));
        } else {
            evaluators_[1] = evaluators_[0];
        }
    }
    if (high) {
        // createGITexture() only works on a list of slots, so a temporary one is used and its
        // single slot moved into the member.
        std::vector<STextureSlot> occlusion;
        if (!createGITexture(0, driver_, "lightmap_gi_ambient_occlusion", 0, d.highWidth,
                             d.highHeight, video::EPF_L8, 1, occlusion)) {
            return false;
        }
        ambientOcclusion_ = std::move(occlusion[0]);
    }
    return true;
}

bool CGIBaker::createTargets() {
    const SGIData& d = *data_;
    video::CTextureManager* textures = driver_->getTextureManager();
    // Creates one texture and the target that renders into it. The texture member is assigned
    // before the check, so releaseResources() finds whatever was made when a later step fails.
    auto target = [&](const char* name, uint32_t width, uint32_t height,
                      boost::intrusive_ptr<video::ITexture>& texture,
                      Ref<video::IRenderTarget>& renderTarget) {
        video::STextureDescription description;
        description.type = video::ETT_2D;
        description.pixelFormat = video::EPF_R8G8B8A8;
        description.width = width;
        description.height = height;
        description.renderTarget = 1;
        texture = textures->addTexture(name, description, false);
        if (texture == nullptr) {
            return false;
        }
        texture->setMinFilter(video::ETFT_LINEAR);
        texture->setMagFilter(video::ETFT_LINEAR);
        renderTarget = driver_->createRenderTargetForTexture(texture, 0, 0);
        return true;
    };
    if (!target("lightmap_gi_lowres_rtt", 2 * d.width, 2 * d.height, lowResTargetTexture_,
                lowResTarget_)) {
        return false;
    }
    // The shaders get the render target's texture here, not one of the three in lowRes_.
    setGlobalTexture(globals_[EGG_LIGHTMAP_GI], lowResTargetTexture_.get());
    if (d.highWidth != 0) {
        if (!target("lightmap_gi_direct_rtt", d.highWidth, d.highHeight, directTargetTexture_,
                    directTarget_)) {
            return false;
        }
        setGlobalTexture(globals_[EGG_STATIC_COLORS], directTargetTexture_.get());
        // Slot 0 of each set is bound, so createTextures() must have succeeded first. Parameters
        // the driver does not know have the id 0xFFFF and are skipped.
        setGlobalTexture(globals_[EGG_DYNAMIC_COLORS], highResColour_[0].texture.get());
        setGlobalTexture(globals_[EGG_SWITCH_IDS], switchIds_[0].texture.get());
        setGlobalTexture(globals_[EGG_AMBIENT_OCCLUSION], ambientOcclusion_.texture.get());
    }
    setGlobalTexture(globals_[EGG_SWITCH_COLORS], switchColours_[0].texture.get());
    setGlobalTexture(globals_[EGG_HOT_SPOT_COLOR], hotSpot_[0].texture.get());
    return true;
}

void CGIBaker::normalizationTexel(const float basis[12], uint32_t face, uint32_t row,
                                  uint32_t column, uint8_t out[4]) {
    // Coordinates refer to texel centres on a face 16 units from the origin: column 0 gives -15.5
    // and column 31 gives 15.5.
    const float u = static_cast<float>(static_cast<int32_t>(column) - 16) + 0.5f;
    const float v = static_cast<float>(static_cast<int32_t>(row) - 16) + 0.5f;
    float d[3] = {};
    switch (face) {
        case 0:  // +X
            d[0] = 16.0f, d[2] = -u, d[1] = -v;
            break;
        case 1:  // -X
            d[0] = -16.0f, d[2] = u, d[1] = -v;
            break;
        case 2:  // +Y
            d[1] = 16.0f, d[0] = u, d[2] = v;
            break;
        case 3:  // -Y
            d[1] = -16.0f, d[0] = u, d[2] = -v;
            break;
        case 4:  // +Z
            d[2] = 16.0f, d[0] = u, d[1] = -v;
            break;
        default:  // -Z
            d[2] = -16.0f, d[0] = -u, d[1] = -v;
            break;
    }
    // One component is always 16 or -16, so the length cannot be zero.
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (float& c : d) {
        c /= length;
    }
    const auto dot = [&](int b) {
        return basis[3 * b] * d[0] + basis[3 * b + 1] * d[1] + basis[3 * b + 2] * d[2];
    };
    // The first three weights drop to 0 for directions facing away from their basis vector. The
    // fourth maps -1..1 to 0..1, so a direction at a right angle to it still gets 0.5.
    float w[4] = {clamp01(dot(0)), clamp01(dot(1)), clamp01(dot(2)), clamp01(dot(3) * 0.5f + 0.5f)};
    const float norm = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2] + w[3] * w[3]);
    // The weights are scaled to unit length as one vector. 1, 0, 0 and 0.5 have the norm 1.118 and
    // become 0.894, 0, 0 and 0.447, stored as 228, 0, 0 and 114. If all are zero the texel stays
    // zero.
    if (norm > 0.0f) {
        for (float& c : w) {
            c /= norm;
        }
    }
    for (int k = 0; k < 4; ++k) {
        const float scaled = std::trunc(w[k] * 255.0f);
        out[k] = static_cast<uint8_t>(scaled < 0.0f ? 0.0f : (scaled > 255.0f ? 255.0f : scaled));
    }
}

bool CGIBaker::fillNormalizationCube() {
    video::STextureDescription description;
    description.type = video::ETT_CUBE_MAP;
    description.pixelFormat = video::EPF_R8G8B8A8;
    description.width = kCubeSize;
    description.height = kCubeSize;
    normalizationCube_ =
        driver_->getTextureManager()->addTexture("gi_normalization_cube", description, false);
    if (normalizationCube_ == nullptr) {
        return false;
    }
    normalizationCube_->setMinFilter(video::ETFT_LINEAR);
    normalizationCube_->setMagFilter(video::ETFT_LINEAR);
    // Rows are stepped by the texture's pitch, which may be larger than the 128 bytes of 32
    // texels.
    const uint32_t pitch = normalizationCube_->getPitch();
    for (uint32_t face = 0; face < 6; ++face) {
        auto* pixels = static_cast<uint8_t*>(normalizationCube_->map(2, face, 0));
        // A face that cannot be mapped is passed over, and the method still succeeds with the
        // other faces filled.
        if (pixels == nullptr) {
            continue;
        }
        for (uint32_t row = 0; row < kCubeSize; ++row) {
            for (uint32_t column = 0; column < kCubeSize; ++column) {
                normalizationTexel(data_->basis, face, row, column,
                                   pixels + row * pitch + column * 4);
            }
        }
        normalizationCube_->unmap();
    }
    // Uploaded once, after all six faces have been written and unmapped.
    normalizationCube_->upload(0);
    setGlobalTexture(globals_[EGG_NORMALIZATION_CUBE], normalizationCube_.get());
    return true;
}

void CGIBaker::copyLightSet() {
    const SGILightSet& set = data_->lightSet;
    // Without bit 2 in the flags the arrays keep the zeros from the constructor: flags of 1 return
    // here, flags of 3 go on.
    if ((set.flags & 2u) == 0) {
        return;
    }
    for (uint32_t i = 0; i < kLightCount; ++i) {
        // Both arrays have a fixed size. Records beyond it are ignored, and missing ones get
        // defaults: a light of zeros with word 6 set to 1, and a disabled white switch.
        if (i < set.lightCount) {
            std::memcpy(lights_[i].words, set.lights[i].words, sizeof lights_[i].words);
        } else {
            std::memset(lights_[i].words, 0, sizeof lights_[i].words);
            lights_[i].words[6] = 1.0f;
        }
    }
    for (uint32_t i = 0; i < kSwitchCount; ++i) {
        SGISwitch& s = switches_[i];
        if (i < set.switchCount) {
            const SGISwitchRecord& r = set.switches[i];
            std::memcpy(s.colour, r.colour, sizeof s.colour);
            s.intensity = r.intensity;
            s.extra = r.extra;
            s.enabled = r.enabled != 0 ? 1u : 0u;
        } else {
            s.colour[0] = s.colour[1] = s.colour[2] = 255.0f;
            s.intensity = 1.0f;
            s.extra = 1.0f;
            s.enabled = 0;
        }
    }
}

void CGIBaker::allocateBuffers() {
    const SGIData& d = *data_;
    const size_t probes = d.probeCount;
    const size_t basis = d.basisCount;
    // Four bytes per basis colour per probe: 100 probes with 4 basis colours make 1600 bytes a
    // frame and 4800 for all three.
    frameSize_ = static_cast<uint32_t>(probes * basis * 4);
    colourFrames_.assign(3 * static_cast<size_t>(frameSize_), 0);
    colourBuffers_.assign(3 * static_cast<size_t>(frameSize_), 0);
    // At 1 getObjectLighting() takes the later of its two frames alone, with no mixing.
    interpolation_ = 1.0f;
    probePositions_.assign(probes * 3, 0.0f);
    probeBytes_.assign(probes * 4, 0);
    probeBlocks_.assign(probes * 16, 0);
    probeBasis_.assign(basis * probes * 4, 0);
    // Two extra texels on each side of the lightmap. buildClusters() uses the same width + 4 row
    // length and shifts its writes by 2, so these must agree.
    const size_t bordered = static_cast<size_t>(d.width + 4) * (d.height + 4);
    workA_.assign(bordered * basis * 4, 0);
    workB_.assign(bordered * basis * 4, 0);
    coverageMask_.assign(bordered, 0);
}

void CGIBaker::buildClusters() {
    const SGIData& d = *data_;
    clusters_.clear();
    clusters_.reserve(d.clusterCount);
    const uint32_t rowBytes = d.width + 4;
    // The clusters run left to right, then top to bottom, and these running totals give each one
    // its start within the packed data.
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t texels = 0;
    uint32_t offset = 0;
    uint32_t sum = 0;
    for (uint32_t i = 0; i < d.clusterCount; ++i) {
        SCluster c{};
        c.value = d.clusters[i];
        c.x = x;
        c.y = y;
        // A list longer than the lightmap gives empty clusters below it.
        c.width = x < d.width ? std::min(d.clusterSize, d.width - x) : 0;
        // Clusters at the right and bottom edges are cut off: a lightmap 100 texels wide with
        // clusters of 32 gets the widths 32, 32, 32 and 4.
        c.height = y < d.height ? std::min(d.clusterSize, d.height - y) : 0;
        c.texelsBefore = texels;
        c.dataOffsetBefore = offset;
        c.valueSumBefore = sum;
        // A cluster with the value 0 has no coverage bytes, so the offsets must not move for it.
        if (c.value >= 1) {
            for (uint32_t row = 0; row < c.height; ++row) {
                for (uint32_t column = 0; column < c.width; ++column) {
                    // The second byte of the texel; texels past the data's
                    // end count as uncovered.
                    const uint64_t at =
                        static_cast<uint64_t>(offset) +
                        (static_cast<uint64_t>(row) * c.width + column) * d.coverageStride + 1;
                    // The position is computed in 64 bits, so a large offset cannot wrap round and
                    // pass the check. With offset 0, stride 4 and a cluster 32 wide, row 1, column
                    // 2 reads byte (32 + 2) * 4 + 1 = 137.
                    const bool covered = at < d.coverageSize && d.coverage[at] != 0;
                    // The shift by 2 steps over the border. For a width of 100 a row is 104 long,
                    // and the lightmap's first texel lands at 2 * 104 + 2 = 210.
                    coverageMask_[(y + 2 + row) * rowBytes + x + 2 + column] = covered ? 1 : 0;
                }
            }
            sum += c.value;
            texels += c.width * c.height;
            offset += c.width * c.height * d.coverageStride;
        }
        // Empty clusters are stored too, so the index in clusters_ matches the one in the data.
        clusters_.push_back(c);
        x += d.clusterSize;
        if (x >= d.width) {
            x = 0;
            y += d.clusterSize;
        }
    }
}

void CGIBaker::buildAmbientOcclusion() {
    const SGIData& d = *data_;
    // Cleared before the early returns, so without a high-resolution layer the tile list is empty.
    tiles_.clear();
    if (d.highWidth == 0 || ambientOcclusion_.texture == nullptr) {
        return;
    }
    video::ITexture* texture = ambientOcclusion_.texture.get();
    auto* pixels = static_cast<uint8_t*>(texture->map(2, 0, 0));
    if (pixels == nullptr) {
        return;
    }
    const uint32_t pitch = texture->getPitch();
    for (uint32_t row = 0; row < d.highHeight; ++row) {
        // 255 means unoccluded. Filling everything first gives a defined value to tiles without
        // data and to whatever follows a damaged spot.
        std::memset(pixels + static_cast<size_t>(row) * pitch, 255, d.highWidth);
    }
    tiles_.reserve(d.tileCount);
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t integerIndex = 0;
    uint32_t stream = 0;
    bool damaged = false;
    for (uint32_t i = 0; i < d.tileCount; ++i) {
        STile t{};
        t.value = d.tiles[i];
        t.x = x;
        t.y = y;
        t.width = x < d.highWidth ? std::min(kTileSize, d.highWidth - x) : 0;
        t.height = y < d.highHeight ? std::min(kTileSize, d.highHeight - y) : 0;
        // Recorded before decoding, so each tile knows where its own integers and its part of the
        // stream begin.
        t.integerIndex = integerIndex;
        t.streamOffset = stream;
        // A tile takes no stream bytes only when its value is 0 and texels carry no extra bytes.
        // With a value but no extra bytes the stream is still walked, because the following tiles
        // start where this one ends.
        if (!damaged && (t.value != 0 || d.extraTexelBytes != 0)) {
            for (uint32_t row = 0; row < t.height && !damaged; ++row) {
                for (uint32_t column = 0; column < t.width; ++column) {
                    // A texel is one code byte plus the extra bytes. With one extra byte at offset
                    // 10 the code is byte 10, the occlusion byte 11, and reading resumes at 12
                    // plus any skip.
                    const uint64_t need = static_cast<uint64_t>(stream) + 1 + d.extraTexelBytes;
                    if (need > d.texelStreamSize) {
                        damaged = true;
                        break;
                    }
                    const uint8_t code = d.texelStream[stream];
                    const uint8_t occlusion =
                        d.extraTexelBytes != 0 ? d.texelStream[stream + 1] : uint8_t(255);
                    pixels[static_cast<size_t>(y + row) * pitch + x + column] = occlusion;
                    stream = static_cast<uint32_t>(need);
                    // 255 marks a texel with nothing to skip. Any other code counts from the
                    // tile's first integer; that integer names a group of four skip values, and
                    // skipOffset picks the one added to the stream position.
                    if (code != 255) {
                        const uint64_t entryIndex = static_cast<uint64_t>(integerIndex) + code;
                        // The integer is tested for being negative before the cast, which would
                        // otherwise turn it into a huge index.
                        if (entryIndex >= d.integerCount || d.integers[entryIndex] < 0 ||
                            static_cast<uint32_t>(d.integers[entryIndex]) >= d.skipEntryCount) {
                            damaged = true;
                            break;
                        }
                        // The position may now lie beyond the end of the stream; the size check on
                        // the next texel catches that.
                        stream += d.skipEntries[4u * static_cast<uint32_t>(d.integers[entryIndex]) +
                                                d.skipOffset];
                    }
                }
            }
        }
        integerIndex += t.value;
        // Tiles are still listed after damage, with their place and size, but their stream offset
        // no longer advances.
        tiles_.push_back(t);
        x += kTileSize;
        if (x >= d.highWidth) {
            x = 0;
            y += kTileSize;
        }
    }
    texture->unmap();
    texture->upload(0);
    if (damaged) {
        log("GI data: the ambient-occlusion stream is damaged; the rest stays unoccluded.",
            ELL_WARNING);
    }
}

void CGIBaker::buildProbeTree() {
    samplePoints_.clear();
    samplePoints_.reserve(data_->probeCount);
    for (uint32_t i = 0; i < data_->probeCount; ++i) {
        // Kept as a member because getObjectLighting() measures distances to these points and
        // passes them to the visibility callback.
        samplePoints_.push_back(samplePoint(data_->probes[i]));
    }
    probeTree_.build(CProbePoints(samplePoints_));
}

bool CGIBaker::init() {
    // These checks come before the initialised_ test, so a baker without usable data answers false
    // on every call. Once setup has succeeded, later calls return true without repeating it.
    if (data_ == nullptr || data_->probeCount == 0 || data_->probes == nullptr ||
        data_->clusterCount == 0 || data_->clusters == nullptr) {
        return false;
    }
    if (initialised_) {
        return true;
    }
    if (!validData(*data_)) {
        log("GI data: sizes or arrays out of range; global illumination stays off.", ELL_ERROR);
        return false;
    }
    if (driver_ == nullptr || driver_->getTextureManager() == nullptr) {
        return false;
    }
    globals_[EGG_LIGHTMAP_GI] = globalId("LightmapGITex");
    // This is the one parameter setup cannot do without. Nothing has been created yet, so there is
    // nothing to release.
    if (globals_[EGG_LIGHTMAP_GI] == 0xFFFF) {
        return false;
    }
    globals_[EGG_HOT_SPOT_COLOR] = globalId("LightmapHotSpotColorTex");
    if (!loadMaterials()) {
        releaseResources();
        return false;
    }
    if (data_->highWidth != 0) {
        globals_[EGG_STATIC_COLORS] = globalId("LightmapStaticColors");
        globals_[EGG_DYNAMIC_COLORS] = globalId("LightmapDynamicColors");
        globals_[EGG_SWITCH_IDS] = globalId("LightmapLightSwitchIds");
        globals_[EGG_AMBIENT_OCCLUSION] = globalId("AmbientOcclusionTex");
    }
    // All ids must be known before createTargets() and fillNormalizationCube(), which bind
    // textures through them.
    globals_[EGG_SWITCH_COLORS] = globalId("LightSwitchColors");
    globals_[EGG_NORMALIZATION_CUBE] = globalId("NormalizationCubeTex");
    busy_.store(false, std::memory_order_release);
    frameIndex_ = 0;
    if (!createTextures() || !createTargets() || !fillNormalizationCube()) {
        // Everything is dropped, and initialised_ stays false, so a later call can try again from
        // the start.
        releaseResources();
        return false;
    }
    // The buffers come first because buildClusters() writes into coverageMask_. The occlusion step
    // needs the texture made by createTextures().
    allocateBuffers();
    buildClusters();
    buildAmbientOcclusion();
    buildProbeTree();
    initialised_ = true;
    reset();
    return true;
}

void CGIBaker::reset() {
    // Waits until nothing is marked as working on the buffers; the acquire load pairs with release
    // stores to busy_. Code that has set busy_ itself must not call this, or the wait would not
    // end.
    while (busy_.load(std::memory_order_acquire)) {
        kqf::Thread::Sleep(1);
    }
    for (std::vector<STextureSlot>* slots :
         {&lowRes_, &hotSpot_, &highResColour_, &switchIds_, &switchColours_}) {
        // Sets that were never created, such as the high-resolution ones without that layer, are
        // passed over. Only the first texture of each set is cleared.
        if (slots->empty() || (*slots)[0].texture == nullptr) {
            continue;
        }
        video::ITexture* texture = (*slots)[0].texture.get();
        auto* pixels = static_cast<uint8_t*>(texture->map(2, 0, 0));
        if (pixels != nullptr) {
            std::memset(pixels, 0, texture->getLevelSize(0));
            texture->unmap();
        }
    }
    std::fill(probePositions_.begin(), probePositions_.end(), 0.0f);
    std::fill(probeBytes_.begin(), probeBytes_.end(), 0);
    std::fill(probeBlocks_.begin(), probeBlocks_.end(), 0);
    std::fill(colourFrames_.begin(), colourFrames_.end(), 0);
}

uint8_t* CGIBaker::getColourFrame(uint32_t frame) {
    // Null for an index past the three frames and also before allocateBuffers() has run.
    if (frame >= 3 || colourFrames_.empty()) {
        return nullptr;
    }
    return colourFrames_.data() + static_cast<size_t>(frame) * frameSize_;
}

void CGIBaker::getObjectLighting(const core::aabbox3d<float>& box, float basisColors[12],
                                 float hotspotPosition[3], float hotspotColor[3]) {
    // Setup is tried on first use, and again on each later call for as long as it fails.
    if (!initialised_) {
        init();
    }
    if (!initialised_) {
        // The callers' blocks hold four basis colours at most.
        const uint32_t basis = data_ != nullptr ? std::min(data_->basisCount, 4u) : 4u;
        if (basisColors != nullptr) {
            std::fill(basisColors, basisColors + 3 * basis, 0.0f);
        }
        if (hotspotPosition != nullptr) {
            std::fill(hotspotPosition, hotspotPosition + 3, 0.0f);
        }
        if (hotspotColor != nullptr) {
            std::fill(hotspotColor, hotspotColor + 3, 0.0f);
        }
        return;
    }
    // The byte layout used below assumes four basis colours. With any other count the method
    // returns and leaves basisColors as the caller set it.
    if (data_->basisCount != 4 || basisColors == nullptr) {
        return;
    }
    CGILightEvaluator* evaluator = evaluators_[frameIndex_ % 2].get();
    const core::vector3df c = (box.minEdge + box.maxEdge) * 0.5f;
    const float query[3] = {c.x, c.y, c.z};
    int32_t candidates[8];
    // Asks for eight although at most four are used, to leave spares for those rejected below. The
    // radius is close to the largest float, so distance alone rules out no probe.
    uint32_t count = probeTree_.findNearest(candidates, 8, query, nullptr, nullptr, 3.4e38f);

    // Drop the probes that face away from the centre or cannot see the box;
    // the last candidate takes a dropped one's place and is tested next.
    uint32_t i = 0;
    while (i < count) {
        const int32_t id = candidates[i];
        // The range is checked first, because the id indexes both the probes and samplePoints_
        // below.
        bool keep = id >= 0 && static_cast<uint32_t>(id) < data_->probeCount;
        if (keep) {
            const SGIProbe& p = data_->probes[id];
            const float side = p.normal[0] * c.x + p.normal[1] * c.y + p.normal[2] * c.z;
            const float plane = p.normal[0] * p.position[0] + p.normal[1] * p.position[1] +
                                p.normal[2] * p.position[2];
            // Keeps probes whose surface plane has the box centre on it or in front of it. With an
            // upward normal at height 2, a centre at height 1 gives 1 < 2 and the probe is
            // dropped.
            keep = !(side < plane);
        }
        if (keep && evaluator != nullptr && evaluator->getVisibilityCallback() != nullptr) {
            // Runs only for probes that passed the plane test, so the callback is not spent on the
            // others.
            keep = evaluator->getVisibilityCallback()(samplePoints_[static_cast<uint32_t>(id)], c,
                                                      box, 1, evaluator->getVisibilityUserData());
        }
        if (keep) {
            ++i;
        } else {
            // i stays put so that the moved candidate is tested as well. Dropping the first of 5,
            // 7, 9 leaves 9, 7, so the survivors do not keep their order.
            candidates[i] = candidates[--count];
        }
    }
    if (count == 0) {
        // With no probe left basisColors is not written, so callers should give it a sensible
        // value beforehand.
        return;
    }
    const uint32_t used = std::min(count, 4u);
    float passes[2][12] = {};
    for (uint32_t pass = 0; pass < 2; ++pass) {
        // Reads two of the three frames and leaves out frameIndex_ % 3. For a frameIndex_ of 4
        // these are frames 2 and 0, and frame 1 is not touched.
        const uint8_t* frame = getColourFrame((frameIndex_ + 1 + pass) % 3);
        float* out = passes[pass];
        float sums[12] = {};
        float weights = 0.0f;
        bool exact = false;
        for (uint32_t k = 0; k < used && !exact; ++k) {
            const uint32_t id = static_cast<uint32_t>(candidates[k]);
            // 16 bytes per probe are four colours of four bytes, of which only the first three are
            // read.
            const uint8_t* colours = frame + static_cast<size_t>(id) * 16;
            const core::vector3df delta = samplePoints_[id] - c;
            const float r = std::sqrt(delta.x * delta.x + delta.y * delta.y + delta.z * delta.z);
            // So close to a probe 1 / (r * r) would grow without bound, so its colours are taken
            // as they are and the sums gathered so far are dropped.
            if (r < 1e-5f) {
                for (int b = 0; b < 4; ++b) {
                    for (int ch = 0; ch < 3; ++ch) {
                        out[3 * b + ch] = static_cast<float>(colours[4 * b + ch]) / 255.0f;
                    }
                }
                exact = true;
                break;
            }
            // Weights fall with the square of the distance. Probes at 1 and 2 units weigh 1 and
            // 0.25, so channel values of 255 and 0 give 255 / (1.25 * 255) = 0.8.
            const float q = 1.0f / (r * r);
            for (int b = 0; b < 4; ++b) {
                for (int ch = 0; ch < 3; ++ch) {
                    sums[3 * b + ch] += q * static_cast<float>(colours[4 * b + ch]);
                }
            }
            weights += q;
        }
        if (!exact) {
            // Divides by the total weight and brings byte values to 0..1 in one step. At least one
            // probe has been added here, so the weight is not zero.
            const float scale = 1.0f / (weights * 255.0f);
            for (int k = 0; k < 12; ++k) {
                out[k] = sums[k] * scale;
            }
        }
    }
    const float t = interpolation_;
    for (int k = 0; k < 12; ++k) {
        // A t of 0.25 takes three quarters of the first frame and one quarter of the second. From
        // 1 upwards the second is used unchanged, so the result never runs past it.
        basisColors[k] = t < 1.0f ? passes[0][k] * (1.0f - t) + passes[1][k] * t : passes[1][k];
    }
}

}  // namespace vertix::scene
