// The engine device's collection of loaded visibility data (precomputed
// potentially-visible sets of a static world). The device owns the collection
// outright; the world loads entries into it by name.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "kqf/lock.h"
#include "vertix/io/file_system.h"
#include "vertix/ref_counted.h"

namespace vertix::scene {

// One loaded set of visibility data. Counted; the collection holds one reference.
class CPVSData : public IRefCounted {
public:
    explicit CPVSData(const char* name) : name_(name ? name : "") {}
    const std::string& getName() const { return name_; }

private:
    std::string name_;
};

class CPVSDataCollection {
public:
    // Keeps a reference to the file system the data is read through.
    explicit CPVSDataCollection(io::CFileSystem* fileSystem);
    ~CPVSDataCollection();
    CPVSDataCollection(const CPVSDataCollection&) = delete;
    CPVSDataCollection& operator=(const CPVSDataCollection&) = delete;

    // Registers `data` under its name; false when the name is taken or data is null.
    bool add(CPVSData* data);
    // A new reference to the entry, or empty.
    Ref<CPVSData> get(const char* name);
    // Drops the collection's reference when nobody else holds the entry.
    bool removeIfUnused(const char* name);
    uint32_t getCount();

    io::CFileSystem* getFileSystem() const { return fileSystem_.get(); }

private:
    Ref<io::CFileSystem> fileSystem_;
    kqf::Mutex mutex_;
    std::map<std::string, Ref<CPVSData>> entries_;
};

}  // namespace vertix::scene
