// Technique maps: the frame-drawing code swaps the techniques materials draw
// with (a shadow pass, for example, draws everything with a depth-only
// technique) without touching the materials. A technique-maps file names maps
// and material groups and, per renderer name pattern, map and group, rules
// that map base techniques to other base techniques.
//
// CTechniqueMaps is what a file compiles to: immutable once loaded, shared by
// reference, replaced as a whole by the next load. Each renderer the maps
// touch gets a CTechniqueTable, also immutable; a renderer holds its table
// through an atomically swapped shared pointer so that drawing threads never
// see a table being freed or half written while another thread reloads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "vertix/core/const_string.h"
#include "vertix/ref_counted.h"

namespace vertix::io {
class IReadFile;
}

namespace vertix::video {

// One renderer's technique substitutions: maps x groups rows of `baseCount`
// bytes, byte b of row (map, group) the base technique drawn in place of b.
class CTechniqueTable {
public:
    CTechniqueTable(uint16_t mapCount, uint16_t groupCount, uint8_t baseCount);

    uint16_t getMapCount() const { return mapCount_; }
    uint16_t getGroupCount() const { return groupCount_; }
    uint8_t getBaseCount() const { return baseCount_; }
    // Row (map, group); null when either is out of range.
    const uint8_t* getRow(uint32_t map, uint32_t group) const;
    uint8_t* getRow(uint32_t map, uint32_t group) {
        return const_cast<uint8_t*>(static_cast<const CTechniqueTable*>(this)->getRow(map, group));
    }

    // The technique byte drawn under `map` for a material of `group` whose
    // own technique byte is `technique`, with `modifierCount` modifier bits
    // kept as they are. A map of -1, or any index outside the table (a
    // group byte or technique the table was not built for), answers
    // `technique` unchanged.
    uint8_t remap(int32_t map, uint8_t group, uint8_t technique, uint8_t modifierCount) const;

private:
    uint16_t mapCount_;
    uint16_t groupCount_;
    uint8_t baseCount_;
    std::vector<uint8_t> rows_;
};

// What a renderer tells the maps about itself while its table is built.
struct STechniqueMapTarget {
    // The renderer's registry name.
    const char* name = nullptr;
    // Its number of base techniques (technique count >> modifier count).
    uint32_t baseCount = 0;
    // The name of base technique b.
    std::function<const char*(uint32_t b)> baseName;
    // The base technique of that name, 255 when none.
    std::function<uint8_t(const char* name)> baseIndex;
};

class CTechniqueMaps : public IRefCounted {
public:
    // Reads a technique-maps file. Null when the load fails; every warning
    // and error is logged at level 3 with the element-kind prefix.
    static Ref<CTechniqueMaps> load(io::IReadFile* file);

    ~CTechniqueMaps() override;
    CTechniqueMaps(const CTechniqueMaps&) = delete;
    CTechniqueMaps& operator=(const CTechniqueMaps&) = delete;

    uint32_t getMapCount() const { return mapCount_; }
    uint32_t getGroupCount() const { return groupCount_; }
    // Maps sorted by name; groups with the default group first, the others
    // sorted by name. Null handles out of range.
    core::SConstString getMapName(uint32_t id) const;
    core::SConstString getGroupName(uint32_t id) const;
    // The id of a map, -1 when there is none of that name.
    int32_t getMapId(const char* name) const;
    int32_t getGroupId(const char* name) const;

    // The table of one renderer; null when it has a single base technique or
    // no rule applies to it.
    std::shared_ptr<const CTechniqueTable> buildTable(const STechniqueMapTarget& target) const;

    struct SCompiled;

private:
    explicit CTechniqueMaps(SCompiled* compiled);

    SCompiled* compiled_;
    uint32_t mapCount_;
    uint32_t groupCount_;
};

}  // namespace vertix::video
