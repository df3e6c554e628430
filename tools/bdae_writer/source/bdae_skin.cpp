/*
 * Writes the controller table: skins first, then morphs, then LOD selectors. Each skin is checked,
 * then turned into three on-demand blocks: per-vertex joints and weights, per-joint influence
 * lists for each vertex buffer, and a skin block that describes the other two. The skin entries go
 * into the record stream one after another, and the descriptors they link to follow later through
 * labels created beforehand. The blocks compute their inner offsets up front, so the order and
 * size of the writes must match those sums.
 */
#include "kqtools/bdae_skin.h"

#include <cstring>

#include "kqtools/bdae_factory_records.h"
#include "kqtools/bdae_writer.h"

namespace kqtools {

namespace {

constexpr uint32_t kSkinHeaderSize = 176;
constexpr uint32_t kSkinControllerKind = 0;

struct SSkinInfluence {
    float weight;
    uint16_t vertex;
};

// i32 at the block's current position: `target` counted from the field.
void relAt(BdaeOnDemandBlock& block, uint32_t target) {
    // The offset counts from the start of the field, so the position is read before the four bytes
    // are added; a target of 8 written at position 4 is stored as 4.
    const auto field = static_cast<int64_t>(block.size());
    block.u32(static_cast<uint32_t>(static_cast<int32_t>(static_cast<int64_t>(target) - field)));
}

void text(BdaeOnDemandBlock& block, const std::string& value) {
    block.bytes(value.c_str(), value.size() + 1);
}

bool fail(std::string* error, const BdaeSkin& skin, const char* why) {
    if (error != nullptr) {
        *error = "skin '" + skin.name + "': " + why;
    }
    return false;
}

BdaeOnDemandBlock vertexSkinBlock(const BdaeSkin& skin) {
    BdaeOnDemandBlock block;
    for (const BdaeSkinVertex& v : skin.vertices) {
        // Four joint bytes are written whatever the influence count, while only the used weights
        // follow, so a vertex takes 4 + 4 * n bytes: 12 for two influences.
        block.bytes(v.joints.data(), 4);
        for (uint32_t k = 0; k < skin.influencesPerVertex; ++k) {
            block.f32(v.weights[k]);
        }
    }
    block.align(8);
    return block;
}

BdaeOnDemandBlock influenceBlock(const BdaeSkin& skin,
                                 const std::vector<std::array<uint32_t, 2>>& ranges) {
    const auto jointCount = static_cast<uint32_t>(skin.joints.size());
    // lists[buffer][joint] = influences of that joint on that buffer.
    std::vector<std::vector<std::vector<SSkinInfluence>>> lists(ranges.size());
    for (size_t b = 0; b < ranges.size(); ++b) {
        lists[b].resize(jointCount);
        const uint32_t first = ranges[b][0];
        for (uint32_t i = 0; i < ranges[b][1]; ++i) {
            const BdaeSkinVertex& v = skin.vertices[first + i];
            for (uint32_t k = 0; k < skin.influencesPerVertex; ++k) {
                // The first zero weight ends the vertex's influences, so used weights must come
                // before unused ones; 0.7, 0, 0.3 would lose the 0.3.
                if (v.weights[k] == 0.0f) {
                    break;
                }
                // The index counts from the start of the buffer's range, not of the skin, and fits
                // 16 bits because writeControllers caps a range at 65536 vertices.
                lists[b][v.joints[k]].push_back({v.weights[k], static_cast<uint16_t>(i)});
            }
        }
    }
    BdaeOnDemandBlock block;
    block.u32(skin.noInfluenceLists ? 0u : 1u);
    relAt(block, 8);
    const auto bufferCount = static_cast<uint32_t>(ranges.size());
    // Three levels follow the 8-byte head: an entry per buffer, an entry per buffer and joint,
    // then the influences, 8 bytes each. With 2 buffers and 3 joints, the joint lists start at 24
    // and the influences at 72.
    uint32_t listsAt = 8 + 8 * bufferCount;
    for (uint32_t b = 0; b < bufferCount; ++b) {
        block.u32(jointCount);
        relAt(block, listsAt + 8 * jointCount * b);
    }
    uint32_t influencesAt = listsAt + 8 * jointCount * bufferCount;
    for (uint32_t b = 0; b < bufferCount; ++b) {
        for (uint32_t j = 0; j < jointCount; ++j) {
            block.u32(static_cast<uint32_t>(lists[b][j].size()));
            relAt(block, influencesAt);
            influencesAt += 8 * static_cast<uint32_t>(lists[b][j].size());
        }
    }
    for (uint32_t b = 0; b < bufferCount; ++b) {
        for (uint32_t j = 0; j < jointCount; ++j) {
            for (const SSkinInfluence& influence : lists[b][j]) {
                block.f32(influence.weight);
                block.u16(influence.vertex);
                block.u16(0);
            }
        }
    }
    block.align(8);
    return block;
}

BdaeOnDemandBlock skinBlock(const BdaeSkin& skin, uint32_t vertexBlock, uint32_t influences) {
    const auto jointCount = static_cast<uint32_t>(skin.joints.size());
    // Offsets of the parts inside the block, fixed before anything is written. Two joints with
    // boxes put the matrices at 176, the name table at 304, the boxes at 320 and the url at 368;
    // without boxes the url moves up to 320.
    const uint32_t matricesAt = kSkinHeaderSize;
    const uint32_t tableAt = matricesAt + 64 * jointCount;
    const bool boxes = !skin.jointBoxes.empty();
    const uint32_t boxesAt = tableAt + 8 * jointCount;
    const uint32_t urlAt = boxesAt + (boxes ? 24 * jointCount : 0);
    const std::string url = "#" + skin.source;

    BdaeOnDemandBlock block;
    block.u32(0);
    relAt(block, matricesAt);
    for (float value : skin.bindShape) {
        block.f32(value);
    }
    block.pointer(urlAt);
    block.u32(jointCount);
    relAt(block, tableAt);
    block.descriptor(vertexBlock);
    block.descriptor(influences);
    block.u32(boxes ? 1u : 0u);
    if (boxes) {
        relAt(block, boxesAt);
    } else {
        block.u32(0);
    }
    block.zeros(8);
    block.u8(skin.influencesPerVertex);
    block.zeros(7);

    static constexpr std::array<float, 16> kIdentity{1, 0, 0, 0, 0, 1, 0, 0,
                                                     0, 0, 1, 0, 0, 0, 0, 1};
    for (uint32_t j = 0; j < jointCount; ++j) {
        // A joint without a matrix gets the identity, because the name table's offset assumes 64
        // bytes for each joint.
        const std::array<float, 16>& m =
            j < skin.inverseBindMatrices.size() ? skin.inverseBindMatrices[j] : kIdentity;
        for (float value : m) {
            block.f32(value);
        }
    }
    // The names are packed after the url, each with its zero, so the lengths added up here must
    // match what the text calls below write.
    uint32_t nameAt = urlAt + static_cast<uint32_t>(url.size()) + 1;
    for (uint32_t j = 0; j < jointCount; ++j) {
        block.pointer(nameAt);
        nameAt += static_cast<uint32_t>(skin.joints[j].size()) + 1;
    }
    if (boxes) {
        for (uint32_t j = 0; j < jointCount; ++j) {
            // One given box is enough to make the block hold a box for each joint; joints beyond
            // the list get this fixed one.
            const std::array<float, 6> box = j < skin.jointBoxes.size()
                                                 ? skin.jointBoxes[j]
                                                 : std::array<float, 6>{1, 1, 1, -1, -1, -1};
            for (float value : box) {
                block.f32(value);
            }
        }
    }
    text(block, url);
    for (const std::string& joint : skin.joints) {
        text(block, joint);
    }
    block.align(8);
    return block;
}

}  // namespace

bool writeControllers(BdaeSceneWriter& writer, const std::vector<BdaeSkin>& skins,
                      const std::vector<BdaeLodSelector>& selectors, std::string* error) {
    return writeControllers(writer, skins, {}, selectors, error);
}

bool writeControllers(BdaeSceneWriter& writer, const std::vector<BdaeSkin>& skins,
                      const std::vector<BdaeMorph>& morphs,
                      const std::vector<BdaeLodSelector>& selectors, std::string* error) {
    if (skins.empty() && morphs.empty() && selectors.empty()) {
        return true;
    }
    BdaeBuilder& builder = writer.builder();
    std::vector<uint32_t> blocks;
    for (const BdaeSkin& skin : skins) {
        if (skin.influencesPerVertex < 1 || skin.influencesPerVertex > 4) {
            return fail(error, skin, "influences per vertex must be 1 to 4");
        }
        for (const BdaeSkinVertex& v : skin.vertices) {
            for (uint32_t k = 0; k < skin.influencesPerVertex; ++k) {
                if (v.joints[k] >= skin.joints.size()) {
                    return fail(error, skin, "joint index beyond the joint table");
                }
            }
        }
        std::vector<std::array<uint32_t, 2>> ranges = skin.bufferRanges;
        // Without ranges the whole skin counts as one buffer, so a skin of 70000 vertices must
        // bring its own ranges to pass the limit below.
        if (ranges.empty()) {
            ranges.push_back({0, static_cast<uint32_t>(skin.vertices.size())});
        }
        for (const auto& range : ranges) {
            // The second test subtracts instead of adding, so a large start and count can't wrap
            // around 32 bits; the first test keeps that subtraction from going below zero.
            if (range[0] > skin.vertices.size() || range[1] > skin.vertices.size() - range[0] ||
                range[1] > 65536) {
                return fail(error, skin, "buffer range beyond the skin's vertices");
            }
        }
        // The skin block must be added after the other two, because build accepts a descriptor
        // only for a block with a lower index.
        const uint32_t vertexBlock = builder.addOnDemandBlock(vertexSkinBlock(skin));
        const uint32_t influences = builder.addOnDemandBlock(influenceBlock(skin, ranges));
        blocks.push_back(builder.addOnDemandBlock(skinBlock(skin, vertexBlock, influences)));
    }
    std::vector<BdaeBuilder::Label> descriptors(skins.size());
    for (BdaeBuilder::Label& label : descriptors) {
        label = builder.newLabel();
    }
    builder.align(8);
    // The root gets a single start and count for all three kinds, so their entries must lie in one
    // unbroken run from this label.
    const BdaeBuilder::Label first = builder.here();
    for (size_t i = 0; i < skins.size(); ++i) {
        writer.bindRecord(BdaeFamily::Controller, skins[i].name);
        builder.u32(kSkinControllerKind);
        builder.u32(0);
        builder.stringPointer(skins[i].name);
        builder.rel32(descriptors[i]);
        builder.u32(0);
    }
    const std::vector<BdaeBuilder::Label> morphDescriptors = writeMorphEntries(writer, morphs);
    std::vector<BdaeBuilder::Label> selectorData(selectors.size());
    for (size_t i = 0; i < selectors.size(); ++i) {
        selectorData[i] = builder.newLabel();
        writeLodSelectorEntry(writer, selectors[i], selectorData[i]);
    }
    for (size_t i = 0; i < skins.size(); ++i) {
        // The strides in between don't guarantee alignment, and build rejects a descriptor that is
        // not at a multiple of 8.
        builder.align(8);
        builder.bind(descriptors[i]);
        builder.onDemandDescriptor(blocks[i]);
    }
    writeMorphDescriptors(writer, morphs, morphDescriptors);
    for (size_t i = 0; i < selectors.size(); ++i) {
        writeLodSelectorData(writer, selectors[i], selectorData[i]);
    }
    writer.setTable(kBdaeRootControllers,
                    static_cast<uint32_t>(skins.size() + morphs.size() + selectors.size()), first);
    return true;
}

bool writeSkins(BdaeSceneWriter& writer, const std::vector<BdaeSkin>& skins, std::string* error) {
    // The empty braces are the selector list; the four-argument overload then adds an empty morph
    // list.
    return writeControllers(writer, skins, {}, error);
}

}  // namespace kqtools
