// A batcher for tests and benchmarks of the 2D batch: the batch vertex is a
// position alone, copied unchanged (clip space, or whatever the draw uses),
// and every triangle primitive of an unindexed draw becomes a 16-bit
// triangle list. With it, access to a driver's batch state.
#pragma once

#include <cstring>
#include <utility>
#include <vector>

#include "vertix/video/batch_buffer.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/shader.h"
#include "vertix/video/unpack_triangles.h"

namespace vertix::video::test {

class CPositionOnlyBatcher : public IShaderExtension {
public:
    bool appendToBatch(const SBatchSourceItem& source, const SBatchTargetItem& target,
                       IVideoDriver*) override {
        ++appends;
        const SVertexStream& in = source.streams->getStream(0);
        const auto* from = static_cast<const uint8_t*>(in.buffer->getClientData()) + in.offset;
        auto* to = static_cast<uint8_t*>(target.streams->getStream(0).buffer->getClientData());
        const uint32_t count = source.endVertex - source.firstVertex;
        if (in.stride == 12) {
            std::memcpy(to + target.firstVertex * 12, from + source.firstVertex * 12, count * 12);
        } else {
            for (uint32_t v = 0; v < count; ++v) {
                std::memcpy(to + (target.firstVertex + v) * 12,
                            from + (source.firstVertex + v) * in.stride, 12);
            }
        }
        auto* indices =
            static_cast<uint16_t*>(target.primitives->getIndexBuffer()->getClientData()) +
            target.firstPrimitive * 3;
        // The draw's first vertex lands on the batch's target.firstVertex.
        return unpackTriangles(source.primitives->getPrimitiveType(), 0, source.primitiveCount,
                               indices, 6, target.firstVertex) != indices;
    }
    void buildBatchVertexFormat(CBatchBuffer& batch) override {
        batch.vertexStride = 12;
        batch.vertexFormat = "position";
        SVertexStream& s = batch.streams->getStream(0);
        s.buffer = batch.vertexBuffer;
        s.offset = 0;
        s.type = EVVT_FLOAT;
        s.count = 3;
        s.stride = 12;
    }
    int appends = 0;
};

// The batch's objects: the batcher, a batchable one-pass renderer, the
// batch material and a source material over that renderer.
struct SPositionOnlyBatch {
    SPositionOnlyBatch() {
        std::vector<STechnique> techniques(1);
        techniques[0].passes.resize(1);
        techniques[0].batchable = true;
        renderer =
            Ref<CMaterialRenderer>(new CMaterialRenderer(std::move(techniques), {}, nullptr));
        batchMaterial = Ref<CMaterial>(new CMaterial(renderer, 0));
        source = Ref<CMaterial>(new CMaterial(renderer, 0));
    }

    Ref<CPositionOnlyBatcher> batcher{new CPositionOnlyBatcher};
    Ref<CMaterialRenderer> renderer;
    Ref<CMaterial> batchMaterial;
    Ref<CMaterial> source;
};

// A driver with access to the batch state that a material's batcher would
// set up through setMaterial.
template <class TDriver>
class TBatchAccess : public TDriver {
public:
    void useBatch(IShaderExtension* extension, CMaterial* batch, CMaterial* source) {
        this->batcher = Ref<IShaderExtension>(extension);
        this->batchMaterial = Ref<CMaterial>(batch);
        this->batchSourceMaterial = Ref<CMaterial>(source);
        this->batchTechnique = 0;
        for (auto& b : this->batches) {
            extension->buildBatchVertexFormat(*b);
        }
        this->setCurrentMaterial(batch, 0, nullptr);
    }
    void useBatch(const SPositionOnlyBatch& batch) {
        useBatch(batch.batcher.get(), batch.batchMaterial.get(), batch.source.get());
    }
    void dropBatch() {
        this->setCurrentMaterial(nullptr, 255, nullptr);
        this->releaseBatcher();
        this->batchSourceMaterial = nullptr;
    }
};

}  // namespace vertix::video::test
