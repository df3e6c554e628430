// The spine of the game's data-driven render pipeline. The manager owns two
// settings tables read from pipeline files: per-material values in groups
// ("MaterialParams" with "CompositorMaterialParams" merged in) and global
// shader parameters ("GlobalMaterialParams"). It matches every material the
// game builds to one group by the patterns of the group's "bdae" (the
// material's source, normally its scene file) and "material" (its renderer)
// values, and feeds the group's values and named setters to the material
// each time it is drawn. One manager exists per process; the game creates it
// with its managers and deletes it at tear-down.
//
// Threads: the frame thread writes the tables (Init, BindSetter, run-time
// globals through WriteLock); scene loaders read them through
// AttachMaterialUpdater and AppendCompileOptions, so both sides take the
// tables' reader/writer lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "material_setter.h"
#include "param_group_set.h"
#include "pipeline_param_types.h"
#include "regex.h"
#include "render_target_provider.h"

namespace vertix::io {
class IReadFile;
}
namespace vertix::video {
class CMaterial;
class IVideoDriver;
}  // namespace vertix::video

class CCustomMaterialUpdater;
namespace vertix::scene {
class ISceneNode;
}

// What the game's scene-node factory is given: an updater for every material
// it builds, and definitions for every shader source it assembles.
class IMaterialParamBinder {
public:
    virtual ~IMaterialParamBinder() = default;
    // Gives the material a new updater (replacing its old one) bound to the
    // group its source key and renderer name match, if any. `creator` is the
    // creating object's block ("CustomMaterialUpdater" and
    // "CustomMaterialUpdaterUD" pointer values), may be null.
    virtual void AttachMaterialUpdater(vertix::video::CMaterial& material, const char* sourceKey,
                                       const CParamBlock* creator) = 0;
    // Appends the matched group's "compile_opt" items to `source` as
    // "\n#define NAME[ VALUE]\n" lines.
    virtual void AppendCompileOptions(std::string& source, const char* sourceKey,
                                      const char* materialName) = 0;
};

// A packed colour value: hue, saturation, value and alpha bytes from the
// lowest byte up. Converted to four floats in [0, 1] (r, g, b, a).
void PackedHsvToRgba(uint32_t packed, float rgba[4]);
// The packed colour closest to an RGB colour (bytes) with that alpha: what
// the pipeline files write for a colour chosen in RGB.
uint32_t RgbToPackedHsv(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);

// "compile_opt" text to definitions: items split at ',' and each at '=' (runs
// merged); NAME or NAME=VALUE. Items whose name is not an identifier, or
// whose value holds a line break, are refused with a warning (they would
// write shader source of their own).
std::string CompileOptionDefinitions(const std::string& text);

class CMaterialParamsManager : public IMaterialParamBinder, public IMaterialSetterRegistry {
public:
    struct GroupIndexEntry {
        std::unique_ptr<CRegexValue> source;
        std::unique_ptr<CRegexValue> material;
    };

    // Objects that register setters when Init runs.
    class ISetterOwner {
    public:
        virtual ~ISetterOwner() = default;
        virtual void RegisterSetters(IMaterialSetterRegistry& registry) = 0;
    };

    CMaterialParamsManager();
    ~CMaterialParamsManager() override;
    CMaterialParamsManager(const CMaterialParamsManager&) = delete;
    CMaterialParamsManager& operator=(const CMaterialParamsManager&) = delete;

    // The live manager, null before construction and after destruction.
    static CMaterialParamsManager* GetInstance();

    // Once per process; a second call changes nothing. Value types, then
    // setters, then the files: a MTL_SETTER value resolves its setter while
    // it is parsed. Null readers are skipped.
    void Init(vertix::video::IVideoDriver* driver, IRenderTargetProvider* renderTargets,
              const std::vector<IParamTypeProvider*>& typeProviders,
              const std::vector<ISetterOwner*>& setterOwners, vertix::io::IReadFile* globalFile,
              vertix::io::IReadFile* materialFile, vertix::io::IReadFile* compositorFile);
    bool IsInitialised() const { return mInitialised; }

    // Makes parameter `parameter` of group `group` a setter value; nothing
    // when the group does not exist. Done before any material of the group
    // is drawn: updaters cache where the value lies.
    void BindSetter(const std::string& group, const std::string& parameter,
                    const std::string& setterName);
    // Ends the render set-up's bindings.
    void FinishSetup() { mSetupFinished = true; }
    bool IsSetupFinished() const { return mSetupFinished; }

    // Sets the driver's global parameters from every global group, in name
    // order. Once per frame.
    void ApplyGlobalParams();

    // The matched group's name, empty when none (null texts match nothing).
    std::string FindGroupName(const char* sourceKey, const char* materialName) const;
    void BuildGroupIndex();

    // IMaterialParamBinder
    void AttachMaterialUpdater(vertix::video::CMaterial& material, const char* sourceKey,
                               const CParamBlock* creator) override;
    void AppendCompileOptions(std::string& source, const char* sourceKey,
                              const char* materialName) override;

    // IMaterialSetterRegistry
    void RegisterSetter(const std::string& name, MaterialSetterFn function, void* user) override;
    SMaterialSetter FindSetter(const std::string& name) const override;

    // Applies the material's group to it (the updater's update function).
    static void UpdateMaterial(CCustomMaterialUpdater& updater, vertix::video::CMaterial& material);
    // Applies one value of a block to parameter `index` of the material.
    void ApplyValue(vertix::video::CMaterial& material, uint16_t index, const CParamBlock& block,
                    int32_t offset) const;

    CParamGroupSet& MaterialGroups() { return mMaterialGroups; }
    CParamGroupSet& GlobalGroups() { return mGlobalGroups; }
    const std::map<std::string, GroupIndexEntry>& GroupIndex() const { return mGroupIndex; }
    IRenderTargetProvider* RenderTargets() const { return mRenderTargets; }
    // Writers outside the frame thread's own calls (game code setting
    // run-time globals) hold this while they write a table.
    std::unique_lock<std::shared_mutex> WriteLock() {
        return std::unique_lock<std::shared_mutex>(mTablesLock);
    }

private:
    std::string FindGroupNameLocked(const char* sourceKey, const char* materialName) const;
    void WarnUnresolvedSetter(const CParamBlock& block, int32_t offset) const;

    vertix::video::IVideoDriver* mDriver = nullptr;
    CParamGroupSet mMaterialGroups;
    CParamGroupSet mGlobalGroups;
    std::map<std::string, GroupIndexEntry> mGroupIndex;
    std::map<std::string, SMaterialSetter> mSetters;
    IRenderTargetProvider* mRenderTargets = nullptr;
    mutable std::shared_mutex mTablesLock;
    // Guards the setter table and the names already warned about.
    mutable std::mutex mSettersLock;
    mutable std::set<std::string> mWarnedSetters;
    bool mInitialised = false;
    bool mSetupFinished = false;
};

// Attaches the binder's updater to every material of every node under `root`
// (the root included), with `sourceKey` (the model's file name) as the
// source matched against the groups' "bdae" patterns. For models built
// outside the game's scene-node factory, which does this as it builds.
// Answers the number of materials.
int AttachModelMaterialUpdaters(IMaterialParamBinder& binder, vertix::scene::ISceneNode* root,
                                const char* sourceKey);
