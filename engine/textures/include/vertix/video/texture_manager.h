// The single owner of the engine's named textures: the registry by name and
// by 16-bit id, with the source file name of each entry. The video driver
// creates the manager and keeps it for its whole life.
//
// Loading textures from files (image readers, the loading road, residency
// policies) belongs to the texture system; until that is in place a name
// that is not registered is reported as a missing file.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "kqf/lock.h"
#include "vertix/ref_counted.h"
#include "vertix/video/texture.h"

namespace vertix::video {

class IVideoDriver;
class ITextureMemoryPolicy;

class CTextureManager {
public:
    explicit CTextureManager(IVideoDriver* driver);
    ~CTextureManager();
    CTextureManager(const CTextureManager&) = delete;
    CTextureManager& operator=(const CTextureManager&) = delete;

    // The texture registered under `name` (or under `path` when `name` is
    // null); null, with the log line "Could not find texture file", when
    // there is none and no file can be loaded for it.
    boost::intrusive_ptr<ITexture> getTexture(const char* path, const char* name);

    // Inserts `texture` under its own name, records `fileName` as its source
    // and writes the id into the texture. With `existing` registered, its id
    // is reused (the entry then holds the new texture). Answers the id, or
    // kInvalidTextureId when the name is taken by another texture, every id
    // is in use or the texture is registered already.
    uint16_t registerTexture(ITexture* texture, const char* fileName, ITexture* existing = nullptr);

    // The source file name recorded for the id; null when the id is free or
    // the name is empty. The text stays valid while the entry exists.
    const char* getRegisteredName(uint16_t id) const;

    // Removes a registered texture that only the manager and one other
    // holder keep; true when removed.
    bool removeTextureIfUnreferenced(ITexture* texture);

    uint32_t getTextureCount() const;
    // Unregisters every texture and drops the manager's references.
    void removeAllTextures();
    IVideoDriver* getDriver() const { return driver_; }
    // The policy that keeps loaded textures within the texture memory
    // budget (256 MiB).
    ITextureMemoryPolicy* getMemoryPolicy() const { return memoryPolicy_.get(); }

    static constexpr uint32_t kDefaultTextureMemoryBudget = 0x10000000;

private:
    struct Entry {
        boost::intrusive_ptr<ITexture> texture;
        std::string fileName;
    };

    boost::intrusive_ptr<ITexture> find(const std::string& key) const;

    IVideoDriver* driver_;
    mutable kqf::Mutex lock_{kqf::Mutex::kRecursive};
    std::vector<Entry> entries_;
    std::unordered_map<std::string, uint16_t> byName_;
    Ref<ITextureMemoryPolicy> memoryPolicy_;
};

}  // namespace vertix::video
