// The manager of loaded binary scene files: the one process-wide owner of
// every loaded file. It loads each file once under its normalised path,
// hands out shared references, finds loaded files, unloads files nobody else
// holds, and prepares a primary file right after loading it (channel
// handlers, material-to-effect links across files, links to controllers in
// other files, node links, read-ahead of on-demand data).
//
// The engine device creates one, which becomes the process-wide manager
// until it is destroyed, and tells it once the driver is known whether the
// renderer is the fixed-function one (such drivers prefer quantized files).
//
// Every map change, load, preparation and unload runs under the manager's
// write lock, which its writer may take again: reading a primary file loads
// its dependency through `load`, and preparation opens further files, all on
// the thread that holds the first load's write lock.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "kqf/lock.h"
#include "vertix/collada/binary_resource_file.h"
#include "vertix/ref_counted.h"

namespace vertix {
class IDevice;
}
namespace vertix::io {
class CFileSystem;
class IReadFile;
}  // namespace vertix::io

namespace vertix::collada {

class CColladaDatabase;

// What preparation and release ask of the parts of the engine that own the
// records (geometry, controllers, animation). A null entry does nothing; a
// null track handler is stored for every channel.
struct SBinaryFileHooks {
    // The track handler of a channel record (stored in its handler slot);
    // the database lets it check the channel against the image first.
    void* (*trackHandler)(const CColladaDatabase& database, const uint8_t* channel) = nullptr;
    // Read-ahead of a plain geometry record's on-demand blocks.
    void (*readGeometry)(const CColladaDatabase& database, uint8_t* geometry,
                         io::IReadFile* reader) = nullptr;
    // Read-ahead of a controller record (`flags`: the manager's load flags;
    // skins with kLoadSkinData, morphs with kLoadMorphData).
    void (*readController)(const CColladaDatabase& database, uint8_t* controller,
                           io::IReadFile* reader, uint32_t flags) = nullptr;
    // Frees what a geometry or controller record holds at run time, when its
    // blocks are not in use (a file is being destroyed).
    void (*releaseGeometry)(const CColladaDatabase& database, uint8_t* geometry) = nullptr;
    void (*releaseController)(const CColladaDatabase& database, uint8_t* controller) = nullptr;
    // Removes a file's entries from the animation streaming manager.
    void (*releaseAnimation)(CBinaryResourceFile* file) = nullptr;
};

// The node links files register at preparation: the process-wide list the
// scene manager reads, guarded by its own mutex.
struct SRegisteredNodeLink {
    std::string first;
    std::string second;
    bool flag = false;
    float value = 0.0f;
};
void registerNodeLink(const char* first, const char* second, bool flag, float value);
std::vector<SRegisteredNodeLink> getNodeLinks();
void clearNodeLinks();

class CBinaryResourceFileManager : public IRefCounted {
public:
    // Results of unload.
    enum EUnloadResult : int32_t {
        kUnloaded = 0,
        kUnloadedWhileHeld = 1,
        kStillHeld = 2,
        kNotLoaded = 3,
    };

    explicit CBinaryResourceFileManager(IDevice* device);
    ~CBinaryResourceFileManager() override;

    // The process-wide manager, or null.
    static CBinaryResourceFileManager* getInstance();

    IDevice* getDevice() const { return device_; }
    // The file system paths are resolved with: the one set here, else the
    // device's.
    io::CFileSystem* getFileSystem() const;
    void setFileSystem(io::CFileSystem* fileSystem) { fileSystem_ = fileSystem; }

    // The prefer-quantized switch: set by the device for fixed-function drivers.
    bool isFixedFunction() const { return fixedFunction_; }
    void setFixedFunction(bool fixedFunction) { fixedFunction_ = fixedFunction; }

    // Loads `path` once under its normalised path (`flags`: ELoadFlag).
    Ref<CBinaryResourceFile> load(const char* path, uint32_t flags);
    // Loads an open file under the absolute path of its name.
    Ref<CBinaryResourceFile> loadFromFile(io::IReadFile* file, uint32_t flags);
    // `load` of `path` next to the database's file first, then as given.
    Ref<CBinaryResourceFile> loadRelative(const CColladaDatabase& database, const char* path,
                                          uint32_t flags);
    // The loaded file of that exact name, made the registered image of its
    // block; null when it is not loaded.
    Ref<CBinaryResourceFile> find(const char* name);
    // Removes the file of that exact name from the map (EUnloadResult).
    int32_t unload(const char* name, bool force);

    // The post-load preparation of a primary file; runs once per image.
    void prepare(CBinaryResourceFile* file, uint32_t flags, io::IReadFile* openFile);

    size_t getFileCount();

    static void setHooks(const SBinaryFileHooks& hooks);
    static SBinaryFileHooks getHooks();

    // The lock, for tests that check it is released.
    kqf::ReadWriteLock& getLock() { return lock_; }

private:
    Ref<CBinaryResourceFile> findLocked(const std::string& name);
    // `quiet`: a file that cannot be opened is not reported (a first try).
    Ref<CBinaryResourceFile> loadLocked(const std::string& normalised, uint32_t flags,
                                        bool quiet = false);
    Ref<CBinaryResourceFile> createFile(const std::string& name, io::IReadFile* file);
    static void loadDependency(const char* path, void* user);

    IDevice* device_;
    io::CFileSystem* fileSystem_ = nullptr;
    bool fixedFunction_ = false;
    kqf::ReadWriteLock lock_;
    std::map<std::string, Ref<CBinaryResourceFile>> files_;
};

}  // namespace vertix::collada
