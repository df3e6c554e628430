// The game's particle effects: every effect of the pack "effects.bin" as a
// template, cloned for each use. CEffectPackFile reads the pack (its header,
// name table and data stream); CParticleEffectLibrary owns the templates.
// Both are process-wide objects, published while they live: the library
// creates the pack reader when none exists, and the game's tear-down
// destroys each.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "particle_effect.h"
#include "vertix/ref_counted.h"

class MemStream;
namespace vertix {
class CDeviceBase;
namespace collada {
class CColladaFactory;
}
namespace scene {
class CSceneManager;
}
}  // namespace vertix

class CEffectPackFile {
public:
    CEffectPackFile();
    ~CEffectPackFile();
    CEffectPackFile(const CEffectPackFile&) = delete;
    CEffectPackFile& operator=(const CEffectPackFile&) = delete;
    static CEffectPackFile* GetInstance() { return sInstance; }

    // Reads the pack's header, name table and data block through the scene
    // manager's file system: 0, or -1 when the file cannot be opened, its
    // version is outside 0x20006..0x20015 or its table or data do not fit
    // the file (then the previous pack's contents are gone).
    int Open(const char* fileName);

    MemStream* GetStream() const { return mStream.get(); }
    // The device's scene manager: its file system opens the pack and its root
    // receives loaded effects.
    void SetDevice(vertix::CDeviceBase* device);
    void SetSceneManager(vertix::scene::CSceneManager* scene);
    vertix::scene::CSceneManager* GetSceneManager() const { return mScene.get(); }
    uint32_t GetVersion() const { return mVersion; }
    int32_t GetCount() const { return static_cast<int32_t>(mNames.size()); }
    const std::vector<std::string>& GetNames() const { return mNames; }
    const std::vector<int32_t>& GetOffsets() const { return mOffsets; }

private:
    void Reset();

    static inline CEffectPackFile* sInstance = nullptr;
    std::vector<int32_t> mOffsets;
    std::vector<std::string> mNames;
    std::unique_ptr<MemStream> mStream;
    vertix::Ref<vertix::scene::CSceneManager> mScene;
    uint32_t mVersion = 0x20015;
};

class CParticleEffectLibrary {
public:
    CParticleEffectLibrary();
    ~CParticleEffectLibrary();
    CParticleEffectLibrary(const CParticleEffectLibrary&) = delete;
    CParticleEffectLibrary& operator=(const CParticleEffectLibrary&) = delete;
    static CParticleEffectLibrary* GetInstance() { return sInstance; }

    void Clear();
    void SetDevice(vertix::CDeviceBase* device);
    void SetSceneManager(vertix::scene::CSceneManager* scene);
    // Loads every effect of the pack as a hidden template (detached from the
    // scene when `detach`); systems above the detail level are dropped. 0, or
    // -1 when the pack cannot be opened or its data is refused; the library
    // is then empty.
    int LoadPack(const char* fileName, vertix::collada::CColladaFactory* factory, bool detach,
                 int32_t detail);
    // A fresh, visible copy of the named template; empty for an unknown name.
    std::shared_ptr<CParticleEffect> CreateEffect(const std::string& name) const;

    bool Contains(const std::string& name) const { return mEffects.count(name) != 0; }
    size_t GetEffectCount() const { return mEffects.size(); }
    std::shared_ptr<CParticleEffect> GetTemplate(const std::string& name) const;

private:
    static inline CParticleEffectLibrary* sInstance = nullptr;
    std::map<std::string, std::shared_ptr<CParticleEffect>> mEffects;
};
