// Which vertex stream supplies each vertex attribute, per render pass of one
// material renderer. Worked out once when geometry is bound to a material, so
// that the draw path only looks the pass's 30 bytes up. Counted; entries are
// shared per-pass maps and can be replaced at any time.
#pragma once

#include <cstdint>
#include <vector>

#include "vertix/ref_counted.h"
#include "vertix/video/change_stamp.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/vertex_attribute.h"

namespace vertix::video {

class CVertexStreams;

// One pass's map: entry a is the index of the stream whose attribute is a,
// 255 when no stream supplies it.
class CPassAttributeMap : public IRefCounted {
public:
    // Built from a stream set; all 255 without one.
    explicit CPassAttributeMap(const CVertexStreams* streams);

    const uint8_t* data() const { return map_; }
    uint8_t operator[](uint32_t attribute) const {
        return attribute < EVA_COUNT ? map_[attribute] : 255;
    }

private:
    uint8_t map_[EVA_COUNT];
};

class CMaterialVertexAttributeMap : public IRefCounted {
public:
    // A map with an empty entry for every pass of the renderer.
    static Ref<CMaterialVertexAttributeMap> allocate(Ref<CMaterialRenderer> renderer);
    // Every entry a new map built from the same streams.
    static Ref<CMaterialVertexAttributeMap> allocate(Ref<CMaterialRenderer> renderer,
                                                     const CVertexStreams* streams);

    // Stores `map` for the pass (taking its reference before the old entry
    // is released). Out-of-range passes are ignored.
    void set(uint8_t technique, uint8_t pass, Ref<CPassAttributeMap> map);
    // The pass's map, null when it has none or the pass does not exist.
    CPassAttributeMap* get(uint8_t technique, uint8_t pass) const;

    // Passes of all techniques, and the entry of a technique's pass (the
    // entry count when it does not exist).
    uint32_t getEntryCount() const { return static_cast<uint32_t>(entries_.size()); }
    uint32_t getEntryIndex(uint8_t technique, uint8_t pass) const;
    CMaterialRenderer* getRenderer() const { return renderer_.get(); }
    // A new stamp at every set().
    uint64_t getChangeStamp() const { return changeStamp_; }

private:
    explicit CMaterialVertexAttributeMap(Ref<CMaterialRenderer> renderer);

    Ref<CMaterialRenderer> renderer_;
    // First entry and pass count of each technique.
    std::vector<uint32_t> firstPass_;
    std::vector<uint32_t> passCount_;
    std::vector<Ref<CPassAttributeMap>> entries_;
    uint64_t changeStamp_ = takeChangeStamp();
};

}  // namespace vertix::video
