// The layout builder of binary scene files (".bdae"). Records are written
// into sections; references between them are labels resolved when the file is
// built, as 32-bit self-relative offsets or as 8-byte pointer fields that get
// an entry in the relocation table. Tests, the fuzz seeds and the content
// tools build every scene file through it; the fixed records (nodes,
// geometry, effects, ...) are thin writers on top of `BdaeBuilder`.
//
// File layout, in order:
//   header (64 bytes, "BRES", the relocated bit clear)
//   relocation table (8 bytes per entry)
//   body: string block, root directory, records, dependency-name block
//   trailing region: the on-demand blocks, read from the file when needed
//
// Decisions the format leaves open, fixed here once:
// - Relocation entry 0 is a dummy naming file offset 0: the loader turns it
//   into an address and leaves the field it names alone.
// - The dependency-name block is always present: a length of 0 when the file
//   depends on nothing, else the name's length with its zero, the name and
//   zero padding to a multiple of 4 (at most 256 bytes).
// - The up axis is the 32-bit word at offset 24 of the root directory.
// - Later pass records keep a 60-byte render-state block: words 0-14 of the
//   64-byte render-state description of the materials.
// - Null pointer fields get no relocation entry; they stay 0.
// - Strings are not shared: each `string` call adds one (length, characters,
//   zero) entry, padded to 4 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kqtools {

// The sections of the body, in file order.
enum class BdaeSection : uint8_t { Strings, Root, Records, Count };

// Size of the root directory and the offset of its up-axis word.
constexpr uint32_t kBdaeRootSize = 0x10C;
constexpr uint32_t kBdaeRootUpAxis = 24;
// Block address bit of the dependency file (block 1).
constexpr uint64_t kBdaeDependencyBase = 0x80000000u;
// Size of an on-demand block descriptor in the image.
constexpr uint32_t kBdaeOnDemandDescriptorSize = 32;

// One block of the trailing region, loaded on demand: its data and the 8-byte
// fields in it that hold offsets counted from themselves (turned into
// addresses when the block is loaded).
class BdaeOnDemandBlock {
public:
    size_t size() const { return data_.size(); }
    void align(uint32_t alignment);
    void u8(uint8_t value) { data_.push_back(value); }
    void u16(uint16_t value);
    void u32(uint32_t value);
    void f32(float value);
    void bytes(const void* data, size_t size);
    void zeros(size_t count) { data_.insert(data_.end(), count, 0); }
    // An 8-byte field at the current position that refers to data offset
    // `target` of this block.
    void pointer(uint32_t target);
    // The same for a field written earlier (8 zero bytes at `field`).
    void pointerAt(uint32_t field, uint32_t target);

    // The 32-byte descriptor of block `block` of the same file at the current
    // position, which must be a multiple of 8 (a block that describes other
    // blocks, such as a mesh's data naming its vertex and index blocks).
    // `block` must have been added before this block.
    void descriptor(uint32_t block);

    const std::vector<uint8_t>& data() const { return data_; }
    const std::vector<uint32_t>& pointerFields() const { return fields_; }
    // (field, block) of each descriptor.
    const std::vector<std::pair<uint32_t, uint32_t>>& descriptors() const { return descriptors_; }
    // Store the block zlib-compressed.
    bool compressed = false;

private:
    std::vector<uint8_t> data_;
    std::vector<uint32_t> fields_;
    std::vector<std::pair<uint32_t, uint32_t>> descriptors_;
};

class BdaeBuilder {
public:
    using Label = uint32_t;
    static constexpr Label kNoLabel = 0;

    BdaeBuilder();

    // A file that primary files depend on (block 1): its block addresses have
    // bit 31 set and its dependency block is not read.
    void setDependencyFile(bool isDependency) { dependencyFile_ = isDependency; }
    // The path of the file this one depends on; empty for none.
    void setDependency(const std::string& path) { dependency_ = path; }
    void setUpAxis(uint32_t axis);

    // ---- labels
    Label newLabel();
    // Binds `label` to the current position of `section`.
    void bind(Label label, BdaeSection section = BdaeSection::Records);
    // A new label bound to the current position of `section`.
    Label here(BdaeSection section = BdaeSection::Records);

    // ---- writing the records section
    size_t size(BdaeSection section = BdaeSection::Records) const;
    void align(uint32_t alignment);
    void u8(uint8_t value);
    void u16(uint16_t value);
    void u32(uint32_t value);
    void i32(int32_t value) { u32(static_cast<uint32_t>(value)); }
    void f32(float value);
    void bytes(const void* data, size_t size);
    void zeros(size_t count);
    // A signed 32-bit offset from this field to `target` (0 for kNoLabel).
    void rel32(Label target);
    // An 8-byte pointer field to `target` plus `addend` bytes, with its
    // relocation entry; a null field for kNoLabel.
    void pointer(Label target, int64_t addend = 0);
    // A pointer field to file offset `offset` of the dependency file (block 1).
    void foreignPointer(uint32_t offset);
    // A pointer field to a new string of the string block.
    void stringPointer(const std::string& text) { pointer(string(text)); }
    // The 32-byte descriptor of on-demand block `block` (see addOnDemandBlock),
    // at the current position, which must be a multiple of 8 (its data
    // pointer is published atomically).
    void onDemandDescriptor(uint32_t block);

    // ---- strings and the root directory
    // Adds a string to the string block; the label names its first character.
    Label string(const std::string& text);
    // Root directory words, by offset from its start.
    void rootU32(uint32_t offset, uint32_t value);
    void rootRel32(uint32_t offset, Label target);
    // A library table of the root directory: count at `offset`, rel at offset + 4.
    void rootTable(uint32_t offset, uint32_t count, Label first);

    // ---- the trailing region
    // Adds a block; answers its index for onDemandDescriptor.
    uint32_t addOnDemandBlock(BdaeOnDemandBlock block);

    // ---- raw access, for records that need a patch after the fact
    // Writes `size` bytes at `offset` of `section`, which must exist.
    void patch(BdaeSection section, size_t offset, const void* data, size_t size);

    // Lays the file out. False with `error` for an unbound label, a dependency
    // name longer than the format allows, a misaligned on-demand descriptor or
    // sizes beyond 32 bits.
    bool build(std::vector<uint8_t>& out, std::string* error = nullptr) const;

private:
    enum class FixupKind : uint8_t { Rel32, Pointer, ForeignPointer, BlockDescriptor };
    struct Position {
        BdaeSection section = BdaeSection::Records;
        uint32_t offset = 0;
        bool bound = false;
    };
    struct Fixup {
        FixupKind kind;
        BdaeSection section;
        uint32_t offset;
        Label target;
        int64_t addend;
    };
    std::vector<uint8_t>& records() { return sections_[size_t(BdaeSection::Records)]; }

    std::vector<uint8_t> sections_[size_t(BdaeSection::Count)];
    std::vector<Position> labels_;
    std::vector<Fixup> fixups_;
    std::vector<BdaeOnDemandBlock> blocks_;
    std::string dependency_;
    bool dependencyFile_ = false;
};

// The zip container of a scene file: stored entries named
// "little_endian_not_quantized.bdae" and "little_endian_quantized.bdae"; an
// empty variant is left out.
bool buildBdaeContainer(const std::vector<uint8_t>& notQuantized,
                        const std::vector<uint8_t>& quantized, std::vector<uint8_t>& out,
                        std::string* error = nullptr);

}  // namespace kqtools
