/*
 * Collects root, string and record bytes in separate sections and resolves the references between
 * them in a final pass. Labels stand for positions that may not be known yet; writing a reference
 * leaves zeros in the stream and queues a fixup, which build turns into an offset or pointer once
 * the section starts are fixed. On-demand blocks are assembled on their own, named by index, and
 * stored after the loaded part, packed with zlib when asked. build changes nothing in the builder
 * and needs every label bound. Finished images can then be put into a zip archive.
 */
#include "kqtools/bdae_writer.h"

#include <zlib.h>

#include <cstring>

#include "kqtools/archive_writer.h"

namespace kqtools {

namespace {

constexpr uint32_t kHeaderSize = 64;
// The longest dependency name with its zero and padding.
constexpr uint32_t kMaxDependencyBlock = 256;

// The vector must already reach at + bytes. The low byte goes first, and a negative number cast to
// uint64_t keeps its two's complement form when cut to 4 bytes.
void putLittle(std::vector<uint8_t>& out, size_t at, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    }
}

void appendLittle(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    out.resize(out.size() + static_cast<size_t>(bytes));
    putLittle(out, out.size() - static_cast<size_t>(bytes), value, bytes);
}

// Rounds up by integer division, so the alignment must not be zero: 13 at 8 gives 16, and 16 stays
// 16.
size_t alignedSize(size_t size, size_t alignment) {
    return (size + alignment - 1) / alignment * alignment;
}

bool fail(std::string* error, const std::string& text) {
    if (error != nullptr) {
        *error = text;
    }
    return false;
}

// A block as stored: its relocation entries, then `data` (the block's data
// with its descriptors filled in).
std::vector<uint8_t> storedBlock(const BdaeOnDemandBlock& block, const std::vector<uint8_t>& data) {
    const size_t count = block.pointerFields().size();
    std::vector<uint8_t> out;
    out.reserve(count * 8 + block.size());
    // The entries take the first 8 * count bytes and push the data back. With pointer fields at 16
    // and 24, entry 0 stores 16 + 16 - 0 = 32 and entry 1 stores 16 + 24 - 8 = 32.
    for (size_t i = 0; i < count; ++i) {
        // Counted from the entry itself to the field, in block positions.
        const int64_t entry = static_cast<int64_t>(8 * count + block.pointerFields()[i]) -
                              static_cast<int64_t>(8 * i);
        appendLittle(out, static_cast<uint64_t>(entry), 8);
    }
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

}  // namespace

// ---- on-demand blocks

void BdaeOnDemandBlock::align(uint32_t alignment) {
    data_.resize(alignedSize(data_.size(), alignment), 0);
}

void BdaeOnDemandBlock::u16(uint16_t value) {
    appendLittle(data_, value, 2);
}

void BdaeOnDemandBlock::u32(uint32_t value) {
    appendLittle(data_, value, 4);
}

void BdaeOnDemandBlock::f32(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    u32(bits);
}

void BdaeOnDemandBlock::bytes(const void* data, size_t size) {
    const auto* begin = static_cast<const uint8_t*>(data);
    data_.insert(data_.end(), begin, begin + size);
}

void BdaeOnDemandBlock::pointer(uint32_t target) {
    const auto field = static_cast<uint32_t>(data_.size());
    zeros(8);
    pointerAt(field, target);
}

void BdaeOnDemandBlock::descriptor(uint32_t block) {
    // Only the place and the block index are kept here; build fills in a copy of the data once the
    // inner block's file offset is known.
    descriptors_.emplace_back(static_cast<uint32_t>(data_.size()), block);
    zeros(kBdaeOnDemandDescriptorSize);
}

void BdaeOnDemandBlock::pointerAt(uint32_t field, uint32_t target) {
    // The field holds the distance to its target, so it stays right when the relocation entries
    // are put in front of the data: a field at 72 with target 368 stores 296. The eight bytes must
    // already exist.
    putLittle(data_, field, static_cast<uint64_t>(int64_t(target) - int64_t(field)), 8);
    fields_.push_back(field);
}

// ---- the builder

BdaeBuilder::BdaeBuilder() {
    labels_.emplace_back();  // kNoLabel
    // The root has its full size from the start, because its fields are set by offset in whatever
    // order the writers run.
    sections_[size_t(BdaeSection::Root)].assign(kBdaeRootSize, 0);
}

void BdaeBuilder::setUpAxis(uint32_t axis) {
    rootU32(kBdaeRootUpAxis, axis);
}

BdaeBuilder::Label BdaeBuilder::newLabel() {
    labels_.emplace_back();
    return static_cast<Label>(labels_.size() - 1);
}

void BdaeBuilder::bind(Label label, BdaeSection section) {
    // An unknown label makes at throw. Binding takes the section's current end, so any alignment
    // must come first.
    Position& position = labels_.at(label);
    position.section = section;
    position.offset = static_cast<uint32_t>(sections_[size_t(section)].size());
    position.bound = true;
}

BdaeBuilder::Label BdaeBuilder::here(BdaeSection section) {
    const Label label = newLabel();
    bind(label, section);
    return label;
}

size_t BdaeBuilder::size(BdaeSection section) const {
    return sections_[size_t(section)].size();
}

void BdaeBuilder::align(uint32_t alignment) {
    // Aligns the offset within the section; build starts the records at a multiple of 8, so
    // alignments of 2, 4 and 8 hold in the file too.
    records().resize(alignedSize(records().size(), alignment), 0);
}

void BdaeBuilder::u8(uint8_t value) {
    records().push_back(value);
}

void BdaeBuilder::u16(uint16_t value) {
    appendLittle(records(), value, 2);
}

void BdaeBuilder::u32(uint32_t value) {
    appendLittle(records(), value, 4);
}

void BdaeBuilder::f32(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    u32(bits);
}

void BdaeBuilder::bytes(const void* data, size_t size) {
    const auto* begin = static_cast<const uint8_t*>(data);
    records().insert(records().end(), begin, begin + size);
}

void BdaeBuilder::zeros(size_t count) {
    records().insert(records().end(), count, 0);
}

void BdaeBuilder::rel32(Label target) {
    // kNoLabel queues no fixup, so the field stays zero and stands for no target.
    if (target != kNoLabel) {
        fixups_.push_back({FixupKind::Rel32, BdaeSection::Records,
                           static_cast<uint32_t>(records().size()), target, 0});
    }
    u32(0);
}

void BdaeBuilder::pointer(Label target, int64_t addend) {
    if (target != kNoLabel) {
        fixups_.push_back({FixupKind::Pointer, BdaeSection::Records,
                           static_cast<uint32_t>(records().size()), target, addend});
    }
    zeros(8);
}

void BdaeBuilder::foreignPointer(uint32_t offset) {
    // The offset counts within the dependency file, where no label of this builder can point, so
    // it travels in the fixup's addend.
    fixups_.push_back({FixupKind::ForeignPointer, BdaeSection::Records,
                       static_cast<uint32_t>(records().size()), kNoLabel, offset});
    zeros(8);
}

void BdaeBuilder::onDemandDescriptor(uint32_t block) {
    fixups_.push_back({FixupKind::BlockDescriptor, BdaeSection::Records,
                       static_cast<uint32_t>(records().size()), kNoLabel, block});
    zeros(kBdaeOnDemandDescriptorSize);
}

BdaeBuilder::Label BdaeBuilder::string(const std::string& text) {
    std::vector<uint8_t>& strings = sections_[size_t(BdaeSection::Strings)];
    // The length goes in before the label is taken, so a reference lands on the first character
    // with the length 4 bytes before it. "abcd" takes 4 + 5 bytes, padded to 12, which keeps the
    // next length word aligned.
    appendLittle(strings, text.size(), 4);
    const Label label = here(BdaeSection::Strings);
    strings.insert(strings.end(), text.begin(), text.end());
    strings.push_back(0);
    strings.resize(alignedSize(strings.size(), 4), 0);
    return label;
}

void BdaeBuilder::rootU32(uint32_t offset, uint32_t value) {
    putLittle(sections_[size_t(BdaeSection::Root)], offset, value, 4);
}

void BdaeBuilder::rootRel32(uint32_t offset, Label target) {
    rootU32(offset, 0);
    if (target != kNoLabel) {
        fixups_.push_back({FixupKind::Rel32, BdaeSection::Root, offset, target, 0});
    }
}

void BdaeBuilder::rootTable(uint32_t offset, uint32_t count, Label first) {
    rootU32(offset, count);
    rootRel32(offset + 4, first);
}

uint32_t BdaeBuilder::addOnDemandBlock(BdaeOnDemandBlock block) {
    blocks_.push_back(std::move(block));
    return static_cast<uint32_t>(blocks_.size() - 1);
}

void BdaeBuilder::patch(BdaeSection section, size_t offset, const void* data, size_t size) {
    std::memcpy(sections_[size_t(section)].data() + offset, data, size);
}

bool BdaeBuilder::build(std::vector<uint8_t>& out, std::string* error) const {
    // A dependency file's own pointers are stored with this base added, while the section starts
    // below stay plain file offsets.
    const uint64_t base = dependencyFile_ ? kBdaeDependencyBase : 0;
    for (size_t i = 1; i < labels_.size(); ++i) {
        if (!labels_[i].bound) {
            return fail(error, "label " + std::to_string(i) + " is never bound");
        }
    }
    // A length word, then the name with its zero, padded to 4: "ab.bdae" takes 4 + 8 = 12 bytes.
    // An empty name still takes the length word. The longest name that passes the check has 255
    // characters.
    const size_t dependencyBlock =
        dependency_.empty() ? 4 : 4 + alignedSize(dependency_.size() + 1, 4);
    if (dependencyBlock - 4 > kMaxDependencyBlock) {
        return fail(error, "dependency name too long: " + dependency_);
    }

    // Entry 0 (the dummy) and the root-directory field, then every pointer field.
    size_t relocations = 2;
    // The count must be known before the layout, as the table sits between the header and the
    // strings and shifts everything behind it. Relative offsets and block descriptors need no
    // entry.
    for (const Fixup& fixup : fixups_) {
        if (fixup.kind == FixupKind::Pointer || fixup.kind == FixupKind::ForeignPointer) {
            if (fixup.kind == FixupKind::ForeignPointer && dependencyFile_) {
                return fail(error, "a dependency file can't refer to another file");
            }
            ++relocations;
        }
    }

    // Section starts as file offsets; records start 8-aligned so that their
    // pointer fields stay aligned in the image.
    size_t start[size_t(BdaeSection::Count)];
    // With 3 relocations the strings start at 64 + 24 = 88; 20 bytes of strings end at 108, which
    // puts the root at 112.
    size_t at = kHeaderSize + 8 * relocations;
    start[size_t(BdaeSection::Strings)] = at;
    at = alignedSize(at + size(BdaeSection::Strings), 8);
    start[size_t(BdaeSection::Root)] = at;
    at = alignedSize(at + size(BdaeSection::Root), 8);
    start[size_t(BdaeSection::Records)] = at;
    at = alignedSize(at + size(BdaeSection::Records), 8);
    const size_t dependencyOffset = at;
    at += dependencyBlock;
    const size_t loadedEnd = alignedSize(at, 8);

    std::vector<std::vector<uint8_t>> stored;
    std::vector<size_t> blockOffsets;
    size_t end = loadedEnd;
    // Blocks are placed in index order. An inner block must come first because its file offset and
    // packed size are copied into the descriptor here, before the outer block is itself packed.
    for (size_t i = 0; i < blocks_.size(); ++i) {
        const BdaeOnDemandBlock& block = blocks_[i];
        if (block.pointerFields().size() > 0x7FFF) {
            return fail(error, "an on-demand block has too many pointer fields");
        }
        std::vector<uint8_t> data = block.data();
        for (const auto& [field, index] : block.descriptors()) {
            if (index >= i) {
                return fail(error, "an on-demand block describes a block added after it");
            }
            if (field % 8 != 0) {
                return fail(error, "an on-demand descriptor is not 8-byte aligned");
            }
            const BdaeOnDemandBlock& inner = blocks_[index];
            const size_t count = inner.pointerFields().size();
            putLittle(data, field + 4, count, 2);
            putLittle(data, field + 8, blockOffsets[index], 4);
            // This size covers the relocation entries and the data before packing; the next field
            // holds the packed size, or 0 for a block stored as it is.
            putLittle(data, field + 16, 8 * count + inner.size(), 4);
            putLittle(data, field + 20, inner.compressed ? stored[index].size() : 0, 4);
        }
        std::vector<uint8_t> bytes = storedBlock(block, data);
        if (block.compressed) {
            // compressBound gives room for the worst case; compress2 then sets packedSize to the
            // bytes really used, which the resize below relies on.
            uLongf packedSize = compressBound(static_cast<uLong>(bytes.size()));
            std::vector<uint8_t> packed(packedSize);
            if (compress2(packed.data(), &packedSize, bytes.data(),
                          static_cast<uLong>(bytes.size()), Z_BEST_COMPRESSION) != Z_OK) {
                return fail(error, "an on-demand block can't be compressed");
            }
            packed.resize(packedSize);
            bytes = std::move(packed);
        }
        blockOffsets.push_back(end);
        end = alignedSize(end + bytes.size(), 8);
        stored.push_back(std::move(bytes));
    }
    // Tested before the output is allocated. Within this limit both the offsets and the
    // differences between two of them fit a signed 32-bit field.
    if (end > 0x7FFFFFFF) {
        return fail(error, "the file exceeds the format's 32-bit sizes");
    }

    // The zero fill supplies the padding and the dependency name's ending zero. A failure after
    // this point leaves out partly filled, so the return value decides whether it can be used.
    out.assign(end, 0);
    auto fileOffset = [&](Label label) {
        return start[size_t(labels_[label].section)] + labels_[label].offset;
    };
    for (size_t s = 0; s < size_t(BdaeSection::Count); ++s) {
        if (!sections_[s].empty()) {
            std::memcpy(out.data() + start[s], sections_[s].data(), sections_[s].size());
        }
    }

    // Header.
    std::memcpy(out.data(), "BRES", 4);
    putLittle(out, 0x08, kHeaderSize, 4);
    putLittle(out, 0x0C, end, 4);
    putLittle(out, 0x10, relocations, 4);
    putLittle(out, 0x14, base, 4);
    // The strings start is a plain file offset; the root after it is a pointer with the base
    // added, and the second relocation entry below names that field.
    putLittle(out, 0x20, start[size_t(BdaeSection::Strings)], 8);
    putLittle(out, 0x28, base + start[size_t(BdaeSection::Root)], 8);
    putLittle(out, 0x30, dependencyOffset, 4);
    putLittle(out, 0x38, end - loadedEnd, 4);

    // Relocation table and pointer fields.
    size_t entry = kHeaderSize;
    putLittle(out, entry, base, 8);
    putLittle(out, entry + 8, base + 0x28, 8);
    entry += 16;
    // Each pointer fixup writes one entry, so the entries end exactly where the strings start as
    // long as this loop and the count above treat the same kinds as pointers.
    for (const Fixup& fixup : fixups_) {
        const size_t field = start[size_t(fixup.section)] + fixup.offset;
        switch (fixup.kind) {
            case FixupKind::Rel32: {
                // A target before the field gives a negative distance: field 200 and target 120
                // give -80, stored as 0xFFFFFFB0.
                const int64_t rel = int64_t(fileOffset(fixup.target)) - int64_t(field);
                putLittle(out, field, static_cast<uint64_t>(rel), 4);
                break;
            }
            case FixupKind::Pointer:
                putLittle(
                    out, field,
                    base + static_cast<uint64_t>(int64_t(fileOffset(fixup.target)) + fixup.addend),
                    8);
                putLittle(out, entry, base + field, 8);
                entry += 8;
                break;
            case FixupKind::ForeignPointer:
                // The value uses the dependency's base, while the entry names the field in this
                // file, whose base is 0 because dependency files were turned away above.
                putLittle(out, field, kBdaeDependencyBase + static_cast<uint64_t>(fixup.addend), 8);
                putLittle(out, entry, base + field, 8);
                entry += 8;
                break;
            case FixupKind::BlockDescriptor: {
                const auto index = static_cast<size_t>(fixup.addend);
                if (index >= blocks_.size()) {
                    return fail(error, "descriptor of an unknown on-demand block");
                }
                if (fixup.offset % 8 != 0) {
                    return fail(error, "an on-demand descriptor is not 8-byte aligned");
                }
                const BdaeOnDemandBlock& block = blocks_[index];
                const size_t count = block.pointerFields().size();
                putLittle(out, field + 4, count, 2);
                putLittle(out, field + 8, blockOffsets[index], 4);
                putLittle(out, field + 16, 8 * count + block.size(), 4);
                putLittle(out, field + 20, block.compressed ? stored[index].size() : 0, 4);
                break;
            }
        }
    }

    // Dependency-name block.
    if (!dependency_.empty()) {
        // The stored length counts the ending zero; with no dependency the length word stays 0.
        putLittle(out, dependencyOffset, dependency_.size() + 1, 4);
        std::memcpy(out.data() + dependencyOffset + 4, dependency_.data(), dependency_.size());
    }

    for (size_t i = 0; i < stored.size(); ++i) {
        if (!stored[i].empty()) {
            std::memcpy(out.data() + blockOffsets[i], stored[i].data(), stored[i].size());
        }
    }
    return true;
}

bool buildBdaeContainer(const std::vector<uint8_t>& notQuantized,
                        const std::vector<uint8_t>& quantized, std::vector<uint8_t>& out,
                        std::string* error) {
    std::vector<ArchiveEntry> entries;
    // An empty image is left out, so the archive holds just the variants that were passed in.
    if (!notQuantized.empty()) {
        entries.push_back({"little_endian_not_quantized.bdae", notQuantized, false});
    }
    if (!quantized.empty()) {
        entries.push_back({"little_endian_quantized.bdae", quantized, false});
    }
    return buildZip(entries, ZipOptions{}, out, error);
}

}  // namespace kqtools
