// The registry of material renderers: the driver creates one manager and
// keeps it for its life. releaseResources removes the renderers that nothing
// but the manager still uses.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "kqf/lock.h"
#include "vertix/ref_counted.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/technique_maps.h"

namespace vertix::video {

class IVideoDriver;
class ITechniqueModifierFactory;

class CMaterialRendererManager {
public:
    // The creation context between beginMaterialRenderer and
    // endMaterialRenderer (material_renderer_creation.h). The caller owns it
    // through a handle; dropping a full handle abandons the creation.
    struct SCreationState;
    struct SCreationStateDeleter {
        void operator()(SCreationState* state) const;
    };
    using CreationHandle = std::unique_ptr<SCreationState, SCreationStateDeleter>;

    CMaterialRendererManager() = default;
    // Renderers that outlive the manager no longer reach the driver.
    virtual ~CMaterialRendererManager();
    CMaterialRendererManager(const CMaterialRendererManager&) = delete;
    CMaterialRendererManager& operator=(const CMaterialRendererManager&) = delete;

    // Registers a renderer under a name; answers its index.
    uint32_t addRenderer(const char* name, CMaterialRenderer* renderer);
    // Null for an index without a renderer.
    CMaterialRenderer* getRenderer(uint32_t index) const;
    // The index of the renderer of that name, -1 when none.
    int32_t findRenderer(const char* name) const;
    uint32_t getRendererCount() const { return static_cast<uint32_t>(renderers_.size()); }

    // Opens a creation context in `handle` (a full handle's old state is
    // destroyed). With `mustBeUnique` a taken name answers the registered
    // renderer and leaves the handle empty; without it a taken name gets a
    // letter suffix (GlassA, GlassB, ...). Otherwise answers null. A null
    // factory means no modifiers.
    Ref<CMaterialRenderer> beginMaterialRenderer(CreationHandle& handle, IVideoDriver* driver,
                                                 const char* name,
                                                 ITechniqueModifierFactory* factory,
                                                 bool mustBeUnique);
    // Checks, deduces, numbers and registers the renderer of the handle's
    // state (a pink diagnostic renderer of the same name when a parameter
    // cannot be bound). Null for an empty handle or while a technique is
    // still open (the handle keeps its state then).
    Ref<CMaterialRenderer> endMaterialRenderer(CreationHandle& handle);

    // The registry id of a renderer name, 0xFFFF when none.
    uint16_t getRendererId(const char* name) const;
    // The entry's shared default material (base technique 0), made on first
    // use; `reset` puts an existing one back to the renderer's defaults.
    Ref<CMaterial> getMaterialInstance(uint16_t id, bool reset);
    // The scratch copy the driver fills from `material` while drawing.
    Ref<CMaterial> getScratchMaterial(CMaterial* material);
    void releaseIdleScratchMaterials();
    void releaseIdleRenderers();
    void releaseDefaultMaterialIfIdle(uint16_t id);
    // base + "_" + the next ten letters or digits of the process-wide name
    // sequence (makeRandomString), unused by any renderer.
    std::string makeUniqueName(const char* base) const;

    // Technique maps: a file replaces the loaded maps as a whole and gives
    // every registered renderer its table; a file that fails to load keeps
    // the maps loaded before (false). Safe while other threads draw.
    bool loadTechniqueMaps(io::IReadFile* file);
    // The id of a loaded map, -1 when none of that name is loaded.
    int32_t getTechniqueMapId(const char* name) const;
    // The loaded maps (null when none are); the reference keeps them, and
    // their names, valid while another file replaces them.
    Ref<CTechniqueMaps> getTechniqueMaps() const;
    // Builds the table of one renderer from the loaded maps (registration).
    void applyTechniqueMaps(CMaterialRenderer* renderer);
    void clearTechniqueMaps();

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
        Ref<CMaterial> defaultMaterial;
        Ref<CMaterial> scratchMaterial;
    };
    // The entry of a registered renderer, null when none; call under lock_.
    Entry* findEntry(const char* name);
    Entry* entryOf(const CMaterialRenderer* renderer);
    // Registers a finished renderer unless its name was taken meanwhile
    // (then answers the registered one).
    Ref<CMaterialRenderer> registerRenderer(Ref<CMaterialRenderer> renderer, SColor diagnostic);

    mutable kqf::SpinLock lock_;
    std::vector<Entry> renderers_;
    Ref<CMaterialRenderer> builtIn_[kBuiltInCount];
    Ref<CMaterial> builtInMaterial_[kBuiltInCount];
    // Guards the loaded maps and the installation of the renderers' tables;
    // taken before lock_ when both are needed.
    mutable std::mutex techniqueMapsLock_;
    Ref<CTechniqueMaps> techniqueMaps_;
};

}  // namespace vertix::video
