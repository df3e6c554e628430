// The registry of material renderers: the driver creates one manager and
// keeps it for its life. releaseResources removes the renderers that nothing
// but the manager still uses.
#pragma once

#include <string>
#include <vector>

#include "vertix/ref_counted.h"
#include "vertix/video/material_renderer.h"

namespace vertix::video {

class CMaterialRendererManager {
public:
    CMaterialRendererManager() = default;
    virtual ~CMaterialRendererManager() = default;
    CMaterialRendererManager(const CMaterialRendererManager&) = delete;
    CMaterialRendererManager& operator=(const CMaterialRendererManager&) = delete;

    // Registers a renderer under a name; answers its index.
    uint32_t addRenderer(const char* name, CMaterialRenderer* renderer);
    // Null for an index without a renderer.
    CMaterialRenderer* getRenderer(uint32_t index) const;
    // The index of the renderer of that name, -1 when none.
    int32_t findRenderer(const char* name) const;
    uint32_t getRendererCount() const { return static_cast<uint32_t>(renderers_.size()); }

    // Drops the renderers only the manager holds; their slots stay empty so
    // that other indexes keep their meaning.
    void releaseResources();

private:
    struct Entry {
        std::string name;
        Ref<CMaterialRenderer> renderer;
    };
    std::vector<Entry> renderers_;
};

}  // namespace vertix::video
