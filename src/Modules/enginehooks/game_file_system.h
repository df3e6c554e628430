// The game's engine file system and engine object factory. The game ships a
// flat set of files: every request is reduced to its base name, textures are
// found under whichever of three image formats exists, archives under ".zip"
// or ".pak", and shader sources are kept in memory after their first read.
#pragma once

#include <map>
#include <span>
#include <string>

#include "kqf/lock.h"
#include "vertix/io/file_system.h"
#include "vertix/object_factory.h"

namespace vertix::scene {
class ISceneGraphCuller;
}

class CGameFileSystem : public vertix::io::CFileSystem {
public:
    explicit CGameFileSystem(kqf::FileSystem* frameworkFileSystem);
    ~CGameFileSystem() override;

    vertix::Ref<vertix::io::IReadFile> createAndOpenFile(const char* name) override;

    // stem + ".zip", else stem + ".pak".
    vertix::Ref<vertix::io::IReadFile> openArchiveVariant(const std::string& stem);
    // stem + ".pvr", else ".tga", else ".png".
    vertix::Ref<vertix::io::IReadFile> openTextureVariant(const std::string& stem);

    // Shader sources held in memory (for tests and diagnostics).
    size_t getShaderCacheSize();

private:
    vertix::Ref<vertix::io::IReadFile> openCandidate(const std::string& baseName);
    vertix::Ref<vertix::io::IReadFile> openWithExtension(const std::string& stem,
                                                         const char* extension);
    vertix::Ref<vertix::io::IReadFile> openShader(const std::string& baseName);

    std::map<std::string, vertix::Ref<vertix::io::IReadFile>> shaderCache_;
    kqf::Mutex cacheLock_;
};

// The game's replacement of the engine's object factory. The program holds one
// instance from static initialisation on; constructing it makes it current.
class CGameEngineObjectFactory : public vertix::CObjectFactory {
public:
    // Makes the game's scene manager over the culler; the game's render
    // library gives it (MakeGameSceneManager), as it lies above this one.
    using SceneManagerMaker = vertix::Ref<vertix::scene::CSceneManager> (*)(
        vertix::video::IVideoDriver* driver, vertix::io::CFileSystem* fileSystem,
        vertix::scene::ISceneGraphCuller* culler);
    explicit CGameEngineObjectFactory(SceneManagerMaker maker = nullptr) : mMaker(maker) {}

    // A CGameFileSystem over the framework's file system.
    vertix::Ref<vertix::io::CFileSystem> createFileSystem(
        kqf::FileSystem* frameworkFileSystem) override;
    // The maker's scene manager (the engine's without one) over a new
    // scene-graph traversal culler.
    vertix::Ref<vertix::scene::CSceneManager> createSceneManager(
        vertix::video::IVideoDriver* driver, vertix::io::CFileSystem* fileSystem) override;

private:
    SceneManagerMaker mMaker;
};

// The folders and data packs the game mounts at start-up, in this order:
// "./", the documents folder (unless it is "./"), the cache folder (unless it
// equals the documents folder), then the data packs and the device-class
// graphics pack "gfx%s.pak". A missing pack is skipped.
struct SGameArchiveRoots {
    std::string documentsFolder;
    std::string cacheFolder;
    // "Iphone5", "Iphone4" or "Ipad".
    std::string deviceClass;
};
void MountGameArchives(vertix::io::CFileSystem& fileSystem, const SGameArchiveRoots& roots);

// The game's data packs, in the order they are searched.
std::span<const char* const> GamePakArchives();
