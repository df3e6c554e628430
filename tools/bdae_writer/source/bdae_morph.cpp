/*
 * Turns morphs into on-demand blocks and writes the controller entries that lead to them.
 * resolveMorphTargets turns geometry names into numbers, which has to happen before the blocks are
 * built. writeMorphEntries writes the entries and returns one label per morph;
 * writeMorphDescriptors takes these labels, adds the blocks and binds each label to its
 * descriptor. Both need the same morph list in the same order, as labels are matched by index.
 */
#include "kqtools/bdae_morph.h"

#include <algorithm>

namespace kqtools {

namespace {

constexpr uint32_t kMorphHeaderSize = 40;

void morphRel(BdaeOnDemandBlock& block, uint32_t target) {
    const auto field = static_cast<int64_t>(block.size());
    block.u32(static_cast<uint32_t>(static_cast<int32_t>(static_cast<int64_t>(target) - field)));
}

}  // namespace

// An empty name list leaves targets as the caller set them. Otherwise targets is rebuilt, and
// after a failure it holds only the numbers found up to then.
bool resolveMorphTargets(BdaeMorph& morph, const std::vector<std::string>& geometryNames,
                         std::string* error) {
    if (morph.targetGeometries.empty()) {
        return true;
    }
    morph.targets.clear();
    for (const std::string& name : morph.targetGeometries) {
        const auto found = std::find(geometryNames.begin(), geometryNames.end(), name);
        if (found == geometryNames.end()) {
            if (error != nullptr) {
                *error = "morph '" + morph.name + "': no geometry '" + name + "'";
            }
            return false;
        }
        morph.targets.push_back(static_cast<uint64_t>(found - geometryNames.begin()));
    }
    return true;
}

uint32_t addMorphBlock(BdaeBuilder& builder, const BdaeMorph& morph) {
    const auto count = static_cast<uint32_t>(morph.targets.size());
    const uint32_t targetsAt = kMorphHeaderSize;
    // With three targets the target numbers start at 40, the weights at 64 and the url at 76.
    const uint32_t weightsAt = targetsAt + 8 * count;
    const uint32_t urlAt = weightsAt + 4 * count;
    const std::string url = "#" + morph.source;

    BdaeOnDemandBlock block;
    block.pointer(urlAt);
    block.u32(morph.method);
    block.zeros(8);
    // The stored count and weights offset, when present, replace only the header fields; the
    // arrays below still follow the real target count.
    block.u32(morph.storedTargetCount.value_or(count));
    morphRel(block, targetsAt);
    block.u32(0);
    if (morph.storedWeightsOffset) {
        block.u32(static_cast<uint32_t>(*morph.storedWeightsOffset));
    } else {
        morphRel(block, weightsAt);
    }
    block.zeros(kMorphHeaderSize - block.size());
    for (uint64_t target : morph.targets) {
        block.u32(static_cast<uint32_t>(target));
        block.u32(static_cast<uint32_t>(target >> 32));
    }
    for (uint32_t k = 0; k < count; ++k) {
        // Missing weights become 0 and surplus ones are dropped, so the url stays at urlAt.
        block.f32(k < morph.weights.size() ? morph.weights[k] : 0.0f);
    }
    block.bytes(url.c_str(), url.size() + 1);
    block.align(8);
    return builder.addOnDemandBlock(block);
}

// Writes the entries at the builder's current position, without aligning it or setting a root
// table.
std::vector<BdaeBuilder::Label> writeMorphEntries(BdaeSceneWriter& writer,
                                                  const std::vector<BdaeMorph>& morphs) {
    BdaeBuilder& builder = writer.builder();
    std::vector<BdaeBuilder::Label> descriptors;
    for (const BdaeMorph& morph : morphs) {
        descriptors.push_back(builder.newLabel());
        writer.bindRecord(BdaeFamily::Controller, morph.name);
        builder.u32(kMorphControllerKind);
        builder.u32(0);
        builder.stringPointer(morph.name);
        builder.rel32(descriptors.back());
        builder.u32(0);
    }
    return descriptors;
}

void writeMorphDescriptors(BdaeSceneWriter& writer, const std::vector<BdaeMorph>& morphs,
                           const std::vector<BdaeBuilder::Label>& descriptors) {
    BdaeBuilder& builder = writer.builder();
    for (size_t i = 0; i < morphs.size() && i < descriptors.size(); ++i) {
        const uint32_t block = addMorphBlock(builder, morphs[i]);
        // The alignment has to come before the bind, or the label could point at padding.
        builder.align(8);
        builder.bind(descriptors[i]);
        builder.onDemandDescriptor(block);
    }
}

}  // namespace kqtools
