/*
 * Maps the names the engine asks for to the files the game ships, and sets up the archives they
 * are found in. Every request is cut to its base name; shader texts then go through a locked
 * cache, archive and texture names are tried with several extensions, and other names go to the
 * base class as they are. The factory makes this file system and the scene manager for the engine,
 * and MountGameArchives adds the folders and packs.
 */
#include "game_file_system.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "vertix/scene/scene_culler.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/logger.h"
#include "vertix/scene/scene_culler.h"

using vertix::Ref;
using vertix::io::IReadFile;

namespace {

// The text after the last '/' or '\'.
std::string baseNameOf(const char* name) {
    const char* slash = std::strrchr(name, '/');
    const char* backslash = std::strrchr(name, '\\');
    // The later separator wins, so a path that mixes both kinds, such as data/gfx\tree.tga, still
    // gives tree.tga.
    const char* last = std::max(slash, backslash);
    return last ? std::string(last + 1) : std::string(name);
}

// The base name without the text from its last '.' on.
std::string stemOf(const std::string& baseName) {
    // Only the last extension goes: a.b.png becomes a.b, and a name without a dot stays whole.
    const size_t dot = baseName.rfind('.');
    return dot == std::string::npos ? baseName : baseName.substr(0, dot);
}

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

CGameFileSystem::CGameFileSystem(kqf::FileSystem* frameworkFileSystem)
    : vertix::io::CFileSystem(frameworkFileSystem) {}

CGameFileSystem::~CGameFileSystem() {
    kqf::ScopedLock<kqf::Mutex> hold(cacheLock_);
    shaderCache_.clear();
}

Ref<IReadFile> CGameFileSystem::createAndOpenFile(const char* name) {
    if (name == nullptr || name[0] == '\0') {
        return nullptr;
    }
    const std::string baseName = baseNameOf(name);
    // The search covers the whole path and is case-sensitive, so a folder name containing .glsl
    // also sends the file through the shader cache.
    if (std::strstr(name, ".glsl") != nullptr) {
        return openShader(baseName);
    }
    return openCandidate(baseName);
}

Ref<IReadFile> CGameFileSystem::openCandidate(const std::string& baseName) {
    if (contains(baseName, ".zip")) {
        return openArchiveVariant(stemOf(baseName));
    }
    // The lowered copy serves the comparison only; the stem keeps its case, so Tree.TGA is looked
    // up as Tree.pvr first. The .zip test above does distinguish case.
    std::string lowered = baseName;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* extension : {".tga", ".png", ".pvr", ".pvx", ".dds", ".and"}) {
        // The extension may stand anywhere in the name: a.png.bak counts as a texture with the
        // stem a.png.
        if (contains(lowered, extension)) {
            return openTextureVariant(stemOf(baseName));
        }
    }
    return vertix::io::CFileSystem::createAndOpenFile(baseName.c_str());
}

Ref<IReadFile> CGameFileSystem::openWithExtension(const std::string& stem, const char* extension) {
    // Candidates are assembled in a 1024-byte buffer, cut to 1023 characters.
    char candidate[1024];
    std::snprintf(candidate, sizeof candidate, "%s%s", stem.c_str(), extension);
    // The qualified call goes straight to the base class; this class's own override would map the
    // name once more.
    return vertix::io::CFileSystem::createAndOpenFile(candidate);
}

Ref<IReadFile> CGameFileSystem::openArchiveVariant(const std::string& stem) {
    if (Ref<IReadFile> file = openWithExtension(stem, ".zip")) {
        return file;
    }
    return openWithExtension(stem, ".pak");
}

// The extension asked for plays no part in the choice: a request for wall.png gets wall.pvr when
// that exists. A form that exists but fails to open gives way to the next.
Ref<IReadFile> CGameFileSystem::openTextureVariant(const std::string& stem) {
    // Most textures exist in one of the forms only: the others are expected
    // to be missing, so they are looked up before they are opened, and a miss
    // is a detail for the debug log rather than an error.
    for (const char* extension : {".pvr", ".tga", ".png"}) {
        char candidate[1024];
        std::snprintf(candidate, sizeof candidate, "%s%s", stem.c_str(), extension);
        if (!fileExists(candidate)) {
            vertix::logf(vertix::ELL_DEBUG, "texture probe: no %s", candidate);
            continue;
        }
        if (Ref<IReadFile> file = openWithExtension(stem, extension)) {
            return file;
        }
    }
    return nullptr;
}

// The lock covers the lookup and the insertion but not the reading between them, so a slow file
// does not hold up other threads. Failures are not cached, and the next request tries again.
Ref<IReadFile> CGameFileSystem::openShader(const std::string& baseName) {
    {
        kqf::ScopedLock<kqf::Mutex> hold(cacheLock_);
        auto it = shaderCache_.find(baseName);
        if (it != shaderCache_.end()) {
            return it->second->clone(false);
        }
    }
    Ref<IReadFile> file = openCandidate(baseName);
    if (!file) {
        return nullptr;
    }
    const int64_t size = file->getSize();
    if (size < 0 || size > INT32_MAX) {
        return nullptr;
    }
    // The extra byte keeps the allocation above zero for an empty file and is not counted in the
    // text's length. A failed allocation gives null and ends like a missing file.
    uint8_t* bytes = new (std::nothrow) uint8_t[static_cast<size_t>(size) + 1];
    if (bytes == nullptr) {
        return nullptr;
    }
    // A short read keeps what arrived; the cached text is what the file gave.
    int64_t got = 0;
    // One read may deliver only a part: for 1000 bytes it may return 600 and then 400. Zero or a
    // negative result ends the loop.
    while (got < size) {
        const int32_t n = file->read(bytes + got, static_cast<uint32_t>(size - got));
        if (n <= 0) {
            break;
        }
        got += n;
    }
    // The name is copied while the file is still held, because the next line lets it go.
    const std::string fileName = file->getFileName();
    file = nullptr;
    Ref<IReadFile> memory = vertix::io::createMemoryReadFile(bytes, got, fileName.c_str(), true);
    if (!memory) {
        return nullptr;
    }
    kqf::ScopedLock<kqf::Mutex> hold(cacheLock_);
    // Another thread may have stored the same shader during the read. emplace then keeps the
    // earlier entry, and this caller gets a clone of it instead of its own copy.
    auto [it, inserted] = shaderCache_.emplace(baseName, memory);
    return inserted ? memory : it->second->clone(false);
}

size_t CGameFileSystem::getShaderCacheSize() {
    kqf::ScopedLock<kqf::Mutex> hold(cacheLock_);
    return shaderCache_.size();
}

Ref<vertix::io::CFileSystem> CGameEngineObjectFactory::createFileSystem(
    kqf::FileSystem* frameworkFileSystem) {
    return Ref<vertix::io::CFileSystem>(new CGameFileSystem(frameworkFileSystem));
}

Ref<vertix::scene::CSceneManager> CGameEngineObjectFactory::createSceneManager(
    vertix::video::IVideoDriver* driver, vertix::io::CFileSystem* fileSystem) {
    // This reference keeps the culler alive until the manager has been made, whichever branch
    // makes it.
    Ref<vertix::scene::ISceneGraphCuller> culler(
        new vertix::scene::CSceneGraphTraversalBasedCuller());
    // A maker that has been set replaces the plain scene manager and receives the same driver,
    // file system and culler.
    if (mMaker != nullptr) {
        return mMaker(driver, fileSystem, culler.get());
    }
    return Ref<vertix::scene::CSceneManager>(
        new vertix::scene::CSceneManager(driver, fileSystem, culler.get()));
}

std::span<const char* const> GamePakArchives() {
    // MountGameArchives adds the packs in this order. The array is static, so the returned span
    // stays valid after the call.
    static constexpr const char* kPacks[] = {
        "NApng.pak",
        "textures_level_atlas.pak",
        "textures_level_lm.pak",
        "textures_level_far_lm.pak",
        "textures.pak",
        "textures_vehicle.pak",
        "meshes.pak",
        "effects.pak",
        "automat.pak",
        "gamedata.pak",
        "levels.pak",
        "text.pak",
        "subtext.pak",
    };
    return kPacks;
}

// Folders are added before the packs, and the graphics pack of the device class comes last. The
// comparisons keep a documents folder equal to the working folder, or a cache folder equal to the
// documents folder, from being added twice.
void MountGameArchives(vertix::io::CFileSystem& fileSystem, const SGameArchiveRoots& roots) {
    fileSystem.addFolderArchive("./", true, true);
    if (roots.documentsFolder != "./") {
        fileSystem.addFolderArchive(roots.documentsFolder.c_str(), true, true);
    }
    if (roots.cacheFolder != roots.documentsFolder) {
        fileSystem.addFolderArchive(roots.cacheFolder.c_str(), true, true);
    }
    for (const char* pack : GamePakArchives()) {
        fileSystem.addZipArchive(pack, true, true, 1);
    }
    char graphics[128];
    // A device class of _hd would give gfx_hd.pak and an empty one gfx.pak; names are cut at 127
    // characters.
    std::snprintf(graphics, sizeof graphics, "gfx%s.pak", roots.deviceClass.c_str());
    fileSystem.addZipArchive(graphics, true, true, 1);
}
