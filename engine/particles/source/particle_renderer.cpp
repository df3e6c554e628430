#include "vertix/particles/particle_renderer.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "vertix/particles/particle_system.h"
#include "vertix/particles/particle_system_manager.h"
#include "vertix/video/buffer.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/texture_stage.h"
#include "vertix/video/vertex_streams.h"
#include "vertix/video/video_driver.h"

namespace vertix::particles {

void adjustTexcoord(const SParticleTextureUnit& unit, float corner, float& u, float& v) {
    if (!unit.present || !unit.inAtlas) {
        return;
    }
    u = u * unit.scaleU + unit.offsetU + unit.halfTexelU * corner;
    v = v * unit.scaleV + unit.offsetV + unit.halfTexelV * corner;
}

namespace {

void takeStage(SParticleTextureUnit& unit, const video::STextureStage& stage) {
    unit = SParticleTextureUnit();
    const video::ITexture* texture = stage.texture.get();
    if (texture == nullptr) {
        return;
    }
    unit.present = true;
    unit.inAtlas = stage.inAtlas;
    if (stage.inAtlas) {
        unit.offsetU = stage.offsetU;
        unit.offsetV = stage.offsetV;
        unit.scaleU = stage.scaleU;
        unit.scaleV = stage.scaleV;
        texture = texture->getAtlas();
    }
    // Half a texel of the texture that is sampled: the atlas for a part.
    const uint32_t w = texture->getWidth(), h = texture->getHeight();
    unit.halfTexelU = w != 0 ? 0.5f / static_cast<float>(w) : 0.0f;
    unit.halfTexelV = h != 0 ? 0.5f / static_cast<float>(h) : 0.0f;
}

}  // namespace

void IParticleRenderer::refreshTextureInfo(CParticleSystem& system) {
    for (SParticleTextureUnit& unit : textureUnits) {
        unit = SParticleTextureUnit();
    }
    const video::CMaterial* material = system.materialParameters.get();
    readMaterial_ = material;
    readTechnique_ = material != nullptr ? material->getTechnique() : 0;
    readTextures_.clear();
    const video::SRenderPass* pass = material != nullptr ? material->getPass(0) : nullptr;
    if (pass == nullptr) {
        return;
    }
    const video::CMaterialRenderer& renderer = *material->getRenderer();
    const bool oneSampler = video::countTextureSamplers(*pass) == 1;
    video::STextureStage only;
    bool someMissing = false;
    uint32_t mask = 0;
    for (uint16_t id = renderer.findParameterByKind(video::ESPT_TEXTURE, 0);
         id != video::kInvalidParameterId;
         id = renderer.findParameterByKind(video::ESPT_TEXTURE, static_cast<uint16_t>(id + 1))) {
        video::STextureStage stage;
        if (!video::resolveTextureStage(*material, *pass, id, stage)) {
            continue;
        }
        readTextures_.emplace_back(id, stage.texture.get());
        someMissing = someMissing || stage.texture == nullptr;
        if (oneSampler) {
            only = stage;
        }
        // The particle streams carry coordinates for units 1 to 8 only.
        if (stage.unit < 1 || stage.unit > 8) {
            continue;
        }
        takeStage(textureUnits[stage.unit - 1], stage);
        mask |= 1u << stage.unit;
    }
    // A pass of one sampler draws every used unit from it.
    if (someMissing && oneSampler) {
        for (uint32_t k = 1; k <= 8; ++k) {
            if ((mask >> k) & 1u) {
                takeStage(textureUnits[k - 1], only);
            }
        }
    }
    system.vertexFormat |= mask;
}

void IParticleRenderer::refreshTextureInfoWhenChanged(CParticleSystem& system) {
    const video::CMaterial* material = system.materialParameters.get();
    // Materials mark changed techniques only for their batching hash, which
    // consumes the mark; the textures read are compared instead (a few
    // look-ups a frame, none per particle).
    bool same = material == readMaterial_ &&
                (material == nullptr || material->getTechnique() == readTechnique_);
    for (size_t i = 0; same && i < readTextures_.size(); ++i) {
        boost::intrusive_ptr<video::ITexture> now;
        material->getParameter(readTextures_[i].first, 0, now);
        same = now.get() == readTextures_[i].second;
    }
    if (!same) {
        refreshTextureInfo(system);
    }
}

Ref<video::CVertexStreams> createVertexStreams(video::IVideoDriver* driver, uint32_t mask) {
    Ref<video::CVertexStreams> streams = video::CVertexStreams::allocateFromMask(mask);
    if (driver == nullptr || streams == nullptr) {
        return streams;
    }
    video::IBuffer::SDescription d;
    d.type = video::EBT_VERTEX;
    d.usage = video::EBU_NONE;
    d.ownsData = true;
    Ref<video::IBuffer> buffer = driver->createBuffer(d);
    if (buffer != nullptr) {
        streams->setBuffer(buffer, mask, false, true);
    }
    return streams;
}

size_t mappableVertices(uint32_t firstVertex, size_t wanted) {
    constexpr size_t kLimit = 65536;
    if (firstVertex >= kLimit) {
        return 0;
    }
    return std::min(wanted, kLimit - firstVertex);
}

namespace {

// One kind's registry: the count of each system, the counts in order, and the
// data with the pattern they were built from (a departing renderer's pattern
// is no longer at hand when the data shrink).
struct SIndexRegistry {
    std::mutex lock;
    std::map<const CParticleSystem*, int32_t> counts;
    std::multiset<int32_t> ordered;
    std::shared_ptr<SSharedParticleIndices> data;
    std::vector<uint16_t> pattern;
    uint32_t verticesPerParticle = 0;
    uint32_t indicesPerParticle = 0;
};

SIndexRegistry& registry(int32_t kind) {
    static SIndexRegistry registries[kParticleIndexKinds];
    return registries[kind];
}

// Each particle's indices are the pattern moved on to its first vertex.
// 16-bit indices: a particle that would reach past vertex 65535 starts again
// at vertex 0, so the particles repeat in runs of 65536 / vertices (of one
// particle when it has more vertices than that). The first run is built by
// doubling, each half the one before moved on by its vertices (a plain add
// over the whole block, which the compiler widens), and the later runs are
// copies of it: a registry of 65536 quads took a step of its own when each
// index was placed one by one.
void rebuild(SIndexRegistry& r, int32_t largest) {
    const size_t per = r.indicesPerParticle;
    const uint32_t vertices = r.verticesPerParticle;
    std::vector<uint16_t>& out = r.data->indices;
    const size_t count = static_cast<size_t>(std::max(largest, 0));
    out.resize(count * per);
    if (count == 0 || per == 0) {
        return;
    }
    const size_t run = vertices == 0 ? count : std::max<size_t>(65536 / vertices, 1);
    const size_t first = std::min(run, count);
    std::copy_n(r.pattern.data(), per, out.data());
    for (size_t done = 1; done < first;) {
        const size_t n = std::min(done, first - done);
        // done < run, so done * vertices < 65536.
        const auto add = static_cast<uint16_t>(done * vertices);
        const uint16_t* from = out.data();
        uint16_t* to = out.data() + done * per;
        for (size_t i = 0; i < n * per; ++i) {
            to[i] = static_cast<uint16_t>(from[i] + add);
        }
        done += n;
    }
    for (size_t at = first; at < count; at += first) {
        std::copy_n(out.data(), std::min(first, count - at) * per, out.data() + at * per);
    }
}

int32_t budgetOf(const CParticleSystem& system) {
    // Without a limit the reservation bounds the live particles; no system
    // holds more than kMaxSystemParticles, whatever its settings say.
    return std::min(system.maxParticles > 0 ? system.maxParticles : system.reservedParticles,
                    kMaxSystemParticles);
}

}  // namespace

SharedParticleIndices registerIndexBuffer(int32_t kind, const IParticleRenderer& renderer,
                                          const CParticleSystem& system) {
    if (kind < 0 || kind >= kParticleIndexKinds || renderer.indexPattern == nullptr) {
        return nullptr;
    }
    SIndexRegistry& r = registry(kind);
    std::lock_guard<std::mutex> hold(r.lock);
    const int32_t count = std::max(budgetOf(system), 0);
    auto found = r.counts.find(&system);
    if (found != r.counts.end()) {
        r.ordered.erase(r.ordered.find(found->second));
        found->second = count;
    } else {
        r.counts.emplace(&system, count);
    }
    r.ordered.insert(count);
    if (!r.data) {
        r.data = std::make_shared<SSharedParticleIndices>();
    }
    const uint32_t per = renderer.getBufferIndicesPerParticle();
    const int32_t largest = *r.ordered.rbegin();
    if (r.data->indices.size() < static_cast<size_t>(largest) * per) {
        r.pattern.assign(renderer.indexPattern, renderer.indexPattern + per);
        r.verticesPerParticle = renderer.getBufferVerticesPerParticle();
        r.indicesPerParticle = per;
        rebuild(r, largest);
    }
    return r.data;
}

void unregisterIndexBuffer(int32_t kind, const CParticleSystem& system,
                           SharedParticleIndices& held) {
    if (kind < 0 || kind >= kParticleIndexKinds) {
        held.reset();
        return;
    }
    SIndexRegistry& r = registry(kind);
    std::lock_guard<std::mutex> hold(r.lock);
    auto found = r.counts.find(&system);
    if (found == r.counts.end()) {
        held.reset();
        return;
    }
    const int32_t removed = found->second;
    r.ordered.erase(r.ordered.find(removed));
    r.counts.erase(found);
    // The registry's reference, the departing one's and any other holder's.
    const long holders = r.data.use_count() - 1 - (held == r.data ? 1 : 0);
    held.reset();
    if (r.ordered.empty() || holders <= 0) {
        r.data.reset();
        return;
    }
    const int32_t largest = *r.ordered.rbegin();
    if (largest < removed) {
        rebuild(r, largest);
    }
}

SharedParticleIndices sharedIndexBuffer(int32_t kind) {
    if (kind < 0 || kind >= kParticleIndexKinds) {
        return nullptr;
    }
    SIndexRegistry& r = registry(kind);
    std::lock_guard<std::mutex> hold(r.lock);
    return r.data;
}

}  // namespace vertix::particles
