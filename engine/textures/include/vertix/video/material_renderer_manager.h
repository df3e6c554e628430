// The registry of material renderers: the driver creates one manager and
// keeps it for its life. releaseResources removes the renderers that nothing
// but the manager still uses.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "vertix/ref_counted.h"
#include "vertix/video/material.h"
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

    // The built-in renderers, by type (0 to 22): the plain unlit ones the
    // driver and the 2D drawer use (4 "Unlit Non Textured Blend No Depth",
    // 7 "Unlit Textured Blend No Depth", 10 "Unlit Textured Blend Texture
    // Alpha No Culling No Depth", ...), the warm-up renderers for the texture
    // types 0 to 4 (16 + type) and the error renderer (21). Each is installed
    // by whoever can build its shaders; null while not installed.
    static constexpr uint32_t kUntextured2D = 4;
    static constexpr uint32_t kTextured2D = 7;
    static constexpr uint32_t kTextureAlpha2D = 10;
    static constexpr uint32_t kFirstBuiltIn = 16;
    static constexpr uint32_t kErrorRenderer = 21;
    static constexpr uint32_t kBuiltInCount = 23;
    void setBuiltInRenderer(uint32_t id, Ref<CMaterialRenderer> renderer) {
        if (id < kBuiltInCount) {
            builtIn_[id] = std::move(renderer);
            builtInMaterial_[id] = nullptr;
        }
    }
    CMaterialRenderer* getBuiltInRenderer(uint32_t id) const {
        return id < kBuiltInCount ? builtIn_[id].get() : nullptr;
    }
    // A new material of a built-in renderer (technique 0), null when the
    // renderer is not installed.
    Ref<CMaterial> createBuiltInMaterial(uint32_t id) const {
        CMaterialRenderer* r = getBuiltInRenderer(id);
        return r != nullptr ? Ref<CMaterial>(new CMaterial(Ref<CMaterialRenderer>(r), 0)) : nullptr;
    }
    // The one material of a built-in renderer that the driver shares, made
    // on first use and reset to zero values at each request.
    CMaterial* getSharedBuiltInMaterial(uint32_t id) {
        CMaterialRenderer* r = getBuiltInRenderer(id);
        if (r == nullptr) {
            return nullptr;
        }
        Ref<CMaterial>& shared = builtInMaterial_[id];
        shared = Ref<CMaterial>(new CMaterial(Ref<CMaterialRenderer>(r), 0));
        return shared.get();
    }

private:
    struct Entry {
        std::string name;
        Ref<CMaterialRenderer> renderer;
    };
    std::vector<Entry> renderers_;
    Ref<CMaterialRenderer> builtIn_[kBuiltInCount];
    Ref<CMaterial> builtInMaterial_[kBuiltInCount];
};

}  // namespace vertix::video
