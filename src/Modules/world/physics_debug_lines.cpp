/*
 * Gathers coloured debug lines and hands them to a line target in batches, with two helpers that
 * prepare a material and a projection for drawing lines against scene depth. The order is Begin,
 * any number of DrawLine calls, then Flush. DrawLine drops lines that start too far from the
 * camera and appends the rest to position, index and colour arrays that grow in step; Flush cuts
 * these into runs small enough for 16-bit indices and empties them.
 */
#include "physics_debug_lines.h"

#include <algorithm>
#include <cmath>

#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/shader_types.h"
#include "vertix/video/video_driver.h"

namespace {

// Truncates like a plain conversion; values outside 0..1 (or NaN) are held
// to the byte range rather than converted out of range.
uint32_t ChannelByte(float value) {
    const float scaled = value * 255.0f;
    // Written as a negated test so that NaN, which fails every comparison, also ends as 0. Within
    // the range 0.5 becomes 127.5 and is cut to 127.
    if (!(scaled > 0.0f)) {
        return 0;
    }
    return scaled >= 255.0f ? 255u : static_cast<uint32_t>(scaled);
}

}  // namespace

vertix::Ref<vertix::video::CMaterial> DepthTestedCopy(const vertix::video::CMaterial* material) {
    using namespace vertix::video;
    const CMaterialRenderer* source = material != nullptr ? material->getRenderer() : nullptr;
    if (source == nullptr) {
        return {};
    }
    std::vector<STechnique> techniques;
    for (uint8_t t = 0; t < source->getTechniqueCount(); ++t) {
        STechnique copy = *source->getTechnique(t);
        for (SRenderPass& pass : copy.passes) {
            pass.renderState.setDepthTest(true);
            // Less-or-equal lets a line at exactly the depth of a surface show, and with depth
            // writes off the lines do not hide what is drawn after them.
            pass.renderState.setDepthFunc(ECF_LEQUAL);
            pass.renderState.setDepthWrite(false);
        }
        techniques.push_back(std::move(copy));
    }
    std::vector<uint8_t> types;
    for (uint16_t id = 0; id < source->getParameterCount(); ++id) {
        types.push_back(source->getParameterType(id));
    }
    vertix::Ref<CMaterialRenderer> renderer(new CMaterialRenderer(
        std::move(techniques), std::move(types), source->getGlobalParameters()));
    renderer->setParameterDefinitions(source->getParameterDefinitions());
    renderer->setTechniqueShift(source->getTechniqueShift());
    renderer->setBindingTable(source->getBindingTable());
    renderer->setDriver(source->getDriver());
    // The techniques were copied in order, so the source material's current technique selects its
    // counterpart here.
    return vertix::Ref<CMaterial>(new CMaterial(renderer, material->getTechnique()));
}

vertix::core::matrix4 PulledNearer(const vertix::core::matrix4& projection) {
    // Clip z less a little of clip w: the depth the lines are tested with
    // lies that much nearer than the surfaces they outline.
    constexpr float kPull = 2e-4f;
    vertix::core::matrix4 pulled = projection;
    for (int row = 0; row < 4; ++row) {
        // Only the column that yields clip z changes, so lines keep their place on screen. After
        // the divide by w the shift is the same at every distance: a depth of 0.5 becomes 0.4998.
        pulled(row, 2) -= kPull * pulled(row, 3);
    }
    return pulled;
}

void CDriverLineTarget::DrawLines(const float* positions, const uint16_t* indices,
                                  const vertix::video::SColor* colours, uint32_t vertexCount,
                                  uint32_t lineCount) {
    if (mDriver != nullptr) {
        mDriver->draw3DLines(positions, indices, colours, vertexCount, lineCount);
    }
}

void CPhysicsDebugLines::Begin() {
    mLineCount = 0;
    mVertices.reserve(kReserved * 3);
    mIndices.reserve(kReserved);
    mColours.reserve(kReserved);
    // Drops lines left from a batch that was never flushed; clearing keeps the reserved capacity.
    mVertices.clear();
    mIndices.clear();
    mColours.clear();
}

void CPhysicsDebugLines::DrawLine(const PhysicsVec3& from, const PhysicsVec3& to,
                                  const PhysicsVec3& colour) {
    // Sum of the absolute differences per axis, measured to the start point only: an offset of
    // (3,4,0) counts as 7, not 5. The far end plays no part in the test.
    const float distance = std::fabs(from[0] - mCamera[0]) + std::fabs(from[1] - mCamera[1]) +
                           std::fabs(from[2] - mCamera[2]);
    if (distance > maxDistance) {
        return;
    }
    const vertix::video::SColor bytes(ChannelByte(colour[0]), ChannelByte(colour[1]),
                                      ChannelByte(colour[2]), 255);
    // Indices count within the draw their vertex lands in: Flush draws the
    // batch in runs of kVerticesPerDraw vertices, and a line never straddles
    // two runs since both counts are even.
    const size_t first = mColours.size();
    mIndices.push_back(static_cast<uint16_t>(first % kVerticesPerDraw));
    mVertices.insert(mVertices.end(), from.begin(), from.end());
    mIndices.push_back(static_cast<uint16_t>((first + 1) % kVerticesPerDraw));
    mVertices.insert(mVertices.end(), to.begin(), to.end());
    mColours.push_back(bytes);
    mColours.push_back(bytes);
    ++mLineCount;
}

void CPhysicsDebugLines::Flush() {
    if (mLineCount >= 1 && mTarget != nullptr) {
        const size_t vertexCount = mColours.size();
        for (size_t start = 0; start < vertexCount; start += kVerticesPerDraw) {
            const size_t count = std::min<size_t>(kVerticesPerDraw, vertexCount - start);
            // `start` counts vertices, so positions advance by three floats for each one and
            // indices and colours by one entry. The positions must move along because the indices
            // begin again at 0 in each run. Ten vertices make five lines.
            mTarget->DrawLines(mVertices.data() + start * 3, mIndices.data() + start,
                               mColours.data() + start, static_cast<uint32_t>(count),
                               static_cast<uint32_t>(count / 2));
        }
    }
    // Emptied even when there is no target, so undrawn lines do not pile up into the next batch.
    mLineCount = 0;
    mVertices.clear();
    mIndices.clear();
    mColours.clear();
}
