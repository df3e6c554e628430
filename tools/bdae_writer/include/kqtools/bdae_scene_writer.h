// A whole scene file under construction: the layout builder plus the record
// labels every family of records shares. Family writers (geometry, effects
// and materials, nodes, lights and cameras, ...) live in their own files and
// take a `BdaeSceneWriter&`; a record refers to another by asking the label of
// (family, name) here, before or after that record is written, and each family
// writer publishes its table in the root directory with `setTable`.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kqtools/bdae_writer.h"

namespace kqtools {

// Kinds of records that other records refer to by label.
enum class BdaeFamily : uint8_t {
    Image,
    Effect,
    Material,
    Geometry,
    Controller,
    Light,
    Camera,
    VisualScene,
    Node,
    Other,
};

class BdaeSceneWriter {
public:
    BdaeBuilder& builder() { return builder_; }

    // The label of the record (family, name): the same label for every ask,
    // bound by whoever writes that record (`bindRecord`).
    BdaeBuilder::Label recordLabel(BdaeFamily family, const std::string& name);
    // Binds (family, name)'s label to the current position of the records
    // section and answers it.
    BdaeBuilder::Label bindRecord(BdaeFamily family, const std::string& name);
    // True once (family, name) has been bound.
    bool hasRecord(BdaeFamily family, const std::string& name) const;

    // A library table of the root directory (count at `rootOffset`, rel at
    // `rootOffset` + 4).
    void setTable(uint32_t rootOffset, uint32_t count, BdaeBuilder::Label first) {
        builder_.rootTable(rootOffset, count, first);
    }

    // Lays the file out; false with `error` when a referred record was never
    // written or the builder refuses the layout.
    bool build(std::vector<uint8_t>& out, std::string* error = nullptr) const;

private:
    struct Entry {
        BdaeBuilder::Label label = BdaeBuilder::kNoLabel;
        bool bound = false;
    };
    BdaeBuilder builder_;
    std::map<std::pair<BdaeFamily, std::string>, Entry> records_;
};

}  // namespace kqtools
