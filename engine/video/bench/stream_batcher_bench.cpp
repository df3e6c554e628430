// Stream batcher throughput: vertices converted into a batch with the node's
// transformation and a texture matrix, and strips unpacked into a 16-bit
// triangle list.
#include <benchmark/benchmark.h>

#include "../tests/batch_fixtures.h"
#include "vertix/core/stream_batcher.h"

namespace {

using namespace vertix;
using test::HostBuffer;

// Times two CStreamBatcher calls, batch for vertices and batchIndices for strips, with all buffers
// made before the timed loops. BM_BatchVertices builds its source and target with the same
// interleaved layout, then ties them to a material and a placed node; BM_BatchStripIndices needs
// index buffers alone. Every iteration reuses the same source and target, so no setup enters the
// measured time.
Ref<video::CVertexStreams> interleaved(uint32_t vertices, Ref<HostBuffer>& buffer) {
    Ref<video::CVertexStreams> streams =
        video::CVertexStreams::allocate(1, 1u << video::EVA_NORMAL | 1u << video::EVA_COLOR0);
    buffer = HostBuffer::create(vertices * 36);
    const uint8_t types[4] = {video::EVVT_FLOAT, video::EVVT_FLOAT, video::EVVT_FLOAT,
                              video::EVVT_UBYTE};
    const uint32_t offsets[4] = {0, 12, 20, 32};
    for (uint32_t i = 0; i < 4; ++i) {
        video::SVertexStream& stream = streams->getStream(i);
        stream.buffer = buffer;
        stream.type = types[i];
        // The counts must fill the gaps between the offsets: 12 bytes for three floats, 8 for two,
        // 12 for three, then 4 single bytes from 32 up to the stride of 36.
        stream.count = i == 1 ? 2 : i == 3 ? 4 : 3;
        stream.offset = offsets[i];
        stream.stride = 36;
    }
    return streams;
}

void BM_BatchVertices(benchmark::State& state) {
    const uint32_t vertices = static_cast<uint32_t>(state.range(0));
    Ref<HostBuffer> sourceBuffer, targetBuffer;
    Ref<video::CVertexStreams> in = interleaved(vertices, sourceBuffer);
    Ref<video::CVertexStreams> out = interleaved(vertices, targetBuffer);
    uint8_t inMap[video::EVA_COUNT], outMap[video::EVA_COUNT];
    in->buildAttributeMap(inMap);
    out->buildAttributeMap(outMap);

    video::SRenderPass pass;
    pass.inputs = {{video::EVA_POSITION, 0},
                   {video::EVA_TEXCOORD0, 0},
                   {video::EVA_NORMAL, 1},
                   {video::EVA_COLOR0, 1}};
    pass.parameters = {{video::ESPT_TEXCOORD_SCALE_OFFSET, video::ESPVT_FLOAT4, 0}};
    pass.parameterIds = {0};
    video::CMaterialRenderer renderer({video::STechnique{{pass}}},
                                      {video::ESPT_TEXCOORD_SCALE_OFFSET}, nullptr);
    test::TableMaterial material(&renderer);
    material.values[0] = core::vector4d<float>{2.0f, 3.0f, 0.5f, 0.25f};
    core::CMatrix4<float> m;
    // Element 12 is the x translation in column-major order, so the node is moved 10 units along
    // x.
    m[12] = 10.0f;
    test::PlacedNode node(m);

    core::SBatchSource source;
    source.attributeMap = inMap;
    source.streams = in.get();
    source.endVertex = vertices;
    source.material = &material;
    core::SBatchTarget target{outMap, out.get(), 0, 0xFFFFFFFFu};
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            core::CStreamBatcher::batch(source, target, &node, true, true, true));
    }
    // Counting vertices rather than calls makes the rates of the three batch sizes comparable.
    state.SetItemsProcessed(state.iterations() * vertices);
}
BENCHMARK(BM_BatchVertices)->Arg(64)->Arg(1024)->Arg(16384);

void BM_BatchStripIndices(benchmark::State& state) {
    const uint32_t primitives = static_cast<uint32_t>(state.range(0));
    // A strip of n triangles takes n + 2 indices of two bytes each: 64 triangles need 66 indices,
    // or 132 bytes.
    Ref<HostBuffer> source = HostBuffer::create((primitives + 2) * 2, video::EBT_INDEX);
    for (uint32_t i = 0; i < primitives + 2; ++i) {
        // The largest run writes values up to 4097, so the cast to 16 bits loses nothing.
        source->put<uint16_t>(2 * i, static_cast<uint16_t>(i));
    }
    // A list repeats all three corners of each triangle, 6 bytes apiece, so 64 triangles fill 384
    // bytes.
    Ref<HostBuffer> target = HostBuffer::create(primitives * 6, video::EBT_INDEX);
    video::CPrimitiveStream in(source, video::EIT_16BIT, video::EPT_TRIANGLE_STRIP);
    video::CPrimitiveStream out(target, video::EIT_16BIT, video::EPT_TRIANGLES);
    for (auto _ : state) {
        benchmark::DoNotOptimize(core::CStreamBatcher::batchIndices(in, 0, primitives, out, 0, 7));
    }
    state.SetItemsProcessed(state.iterations() * primitives);
}
BENCHMARK(BM_BatchStripIndices)->Arg(64)->Arg(4096);

}  // namespace
