/*
 * Keeps one vertex attribute map per pass of a material renderer in a flat array. The constructor
 * counts the passes and fixes the layout. Storing and fetching share one index calculation, so a
 * technique and pass out of range store nothing and yield null.
 */
#include "vertix/video/material_vertex_attribute_map.h"

#include <cstring>

#include "vertix/video/vertex_streams.h"

namespace vertix::video {

CPassAttributeMap::CPassAttributeMap(const CVertexStreams* streams) {
    // Bytes that buildAttributeMap() does not write stay 255, as do all of them without streams.
    std::memset(map_, 255, sizeof map_);
    if (streams != nullptr) {
        streams->buildAttributeMap(map_);
    }
}

CMaterialVertexAttributeMap::CMaterialVertexAttributeMap(Ref<CMaterialRenderer> renderer)
    : renderer_(std::move(renderer)) {
    uint32_t total = 0;
    const uint32_t techniques = renderer_ != nullptr ? renderer_->getTechniqueCount() : 0;
    for (uint32_t t = 0; t < techniques; ++t) {
        uint32_t passes = 0;
        while (passes < 255 && renderer_->getPass(static_cast<uint8_t>(t),
                                                  static_cast<uint8_t>(passes)) != nullptr) {
            ++passes;
        }
        // Techniques with 2, 1 and 3 passes start at 0, 2 and 3; technique 2, pass 1 is then entry
        // 4 of 6.
        firstPass_.push_back(total);
        passCount_.push_back(passes);
        total += passes;
    }
    entries_.resize(total);
}

Ref<CMaterialVertexAttributeMap> CMaterialVertexAttributeMap::allocate(
    Ref<CMaterialRenderer> renderer) {
    return Ref<CMaterialVertexAttributeMap>(new CMaterialVertexAttributeMap(std::move(renderer)));
}

Ref<CMaterialVertexAttributeMap> CMaterialVertexAttributeMap::allocate(
    Ref<CMaterialRenderer> renderer, const CVertexStreams* streams) {
    Ref<CMaterialVertexAttributeMap> map = allocate(std::move(renderer));
    for (Ref<CPassAttributeMap>& entry : map->entries_) {
        entry = Ref<CPassAttributeMap>(new CPassAttributeMap(streams));
    }
    return map;
}

uint32_t CMaterialVertexAttributeMap::getEntryIndex(uint8_t technique, uint8_t pass) const {
    // Without the pass check, pass 2 of a two-pass technique would land among the next technique's
    // entries.
    if (technique >= firstPass_.size() || pass >= passCount_[technique]) {
        return getEntryCount();
    }
    return firstPass_[technique] + pass;
}

void CMaterialVertexAttributeMap::set(uint8_t technique, uint8_t pass, Ref<CPassAttributeMap> map) {
    // The stamp changes even when the pair is out of range.
    changeStamp_ = takeChangeStamp();
    const uint32_t index = getEntryIndex(technique, pass);
    if (index < entries_.size()) {
        entries_[index] = std::move(map);
    }
}

CPassAttributeMap* CMaterialVertexAttributeMap::get(uint8_t technique, uint8_t pass) const {
    const uint32_t index = getEntryIndex(technique, pass);
    return index < entries_.size() ? entries_[index].get() : nullptr;
}

}  // namespace vertix::video
