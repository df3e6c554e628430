// The single owner of the engine's named textures: the registry by name and
// by 16-bit id, with the source file name of each entry. The video driver
// creates the manager and keeps it for its whole life.
//
// Textures come from files (found through the file system, decoded by the
// first image reader that knows the file's signature, else its extension),
// from images, and from bare descriptions, always under a name no other
// registered texture has. Two families of 1 x 1 default textures (texture
// not found, texture bind failed) stand in for textures that are missing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "kqf/lock.h"
#include "vertix/core/dimension2d.h"
#include "vertix/core/ided_collection.h"
#include "vertix/ref_counted.h"
#include "vertix/video/texture.h"
#include "vertix/video/texture_loading.h"

namespace vertix::io {
class CFileSystem;
class IReadFile;
}  // namespace vertix::io

namespace vertix::video {

class CImage;
class IImageReader;
class IImageWriter;
class IVideoDriver;
class ITextureMemoryPolicy;
class ITexturePolicyProvider;

namespace detail::texturemanager {
struct STextureProperties {
    struct SEntry {
        // The full name of the file the texture was read from; empty for
        // textures not read from a file.
        std::string fileName;
        // Kept with the entry; the manager neither sets nor reads it.
        std::string extra;
    };
    struct SCollection {};
};
}  // namespace detail::texturemanager

using CTextureRegistry =
    core::detail::SIDedCollection<boost::intrusive_ptr<ITexture>, unsigned short, false,
                                  detail::texturemanager::STextureProperties,
                                  core::detail::sidedcollection::SValueTraits, 2>;

// Creation flags beside those of the loading road (E_TEXTURE_CREATION_FLAG).
// Registry keys are the file system's absolute path of a requested path.
inline constexpr uint32_t ETCF_KEY_ABSOLUTE_PATH = 0x04;
// Registry keys are the name of the file as opened (wins over 0x04).
inline constexpr uint32_t ETCF_KEY_OPENED_NAME = 0x08;
// Mapping a texture without data reloads it from its source first.
inline constexpr uint32_t ETCF_RELOAD_ON_MAP = 0x100;

// Kinds of default texture.
enum E_DEFAULT_TEXTURE : uint32_t {
    EDT_NOT_FOUND = 0,
    EDT_BIND_FAILED = 1,
};

class CTextureManager {
public:
    // `driver` may be null (a registry without textures of its own). The
    // file system comes from the driver's device when there is one.
    explicit CTextureManager(IVideoDriver* driver);
    ~CTextureManager();
    CTextureManager(const CTextureManager&) = delete;
    CTextureManager& operator=(const CTextureManager&) = delete;

    // ---- Lookup and loading ----

    // The texture registered under `name` (or under the key derived from
    // `path` when `name` is null), loaded from `path` when absent. Null,
    // after a logged reason, when the file is missing or cannot be decoded.
    boost::intrusive_ptr<ITexture> getTexture(const char* path, const char* name);
    // The same for a file already open at the texture's first byte; without
    // a name the key is the file's name.
    boost::intrusive_ptr<ITexture> getTextureFromFile(io::IReadFile* file, const char* name);
    // Decodes one file from its current position and registers the result
    // (re-initialising `existing` when given).
    boost::intrusive_ptr<ITexture> loadTextureFromFile(io::IReadFile* file, const char* key,
                                                       ITexture* existing, ITexture* existingAlpha);
    // The reader's road for one file: reader choice, header, texture, data.
    // Does not register.
    boost::intrusive_ptr<ITexture> loadFromReader(io::IReadFile* file, const char* fileName,
                                                  int64_t offset, const char* registryName,
                                                  ITexture* existing);
    // Loads the texture's data from `file` (at `offset`) into the texture:
    // the loading road's entry.
    bool loadTexture(const boost::intrusive_ptr<ITexture>& texture, io::IReadFile* file,
                     const char* fileName, int64_t offset);

    // The first reader that knows the file by its signature (the position is
    // put back after every test), else by `fileName`'s extension; null when
    // none does.
    IImageReader* findReader(io::IReadFile* file, const char* fileName) const;

    // ---- Registration and creation ----

    // Inserts `texture` under its own name, records `fileName` as its source
    // and writes the id into the texture. With `existing` registered, its id
    // is reused (the entry then holds the new texture). Answers the id, or
    // kInvalidTextureId when the name is taken by another texture, every id
    // is in use or the texture is registered already.
    uint16_t registerTexture(ITexture* texture, const char* fileName, ITexture* existing = nullptr);

    // `name` when no texture is registered under it. When one is: with
    // `reuse` that texture (in `existing`, logged); otherwise the name with
    // the first free letter suffix A..Z, AA.. (in `newName`), or, when no
    // suffix fits, the taken texture in `existing` (logged). True when
    // `newName` holds a usable name.
    bool makeUniqueName(const char* name, bool reuse, std::string& newName,
                        boost::intrusive_ptr<ITexture>& existing);

    // An empty texture made from the description under `name` (or a unique
    // variant), registered. With `reuse` a texture already under that name
    // is answered instead; `created` tells which.
    boost::intrusive_ptr<ITexture> addTexture(const char* name,
                                              const STextureDescription& description, bool reuse,
                                              bool* created = nullptr);
    boost::intrusive_ptr<ITexture> createEmptyTexture(const core::dimension2d<uint32_t>& size,
                                                      const char* name, uint32_t pixelFormat,
                                                      bool reuse);
    // A texture holding the image's pixels (converted to the texture's
    // format when the driver stores another), registered. `layoutOverride`
    // is a texture layout or 255 for none.
    boost::intrusive_ptr<ITexture> addTextureFromImage(const char* name, CImage* image, bool reuse,
                                                       uint32_t layoutOverride = 255);
    // The same without the name check and the registration; re-initialises
    // `existing` when given.
    boost::intrusive_ptr<ITexture> createTextureFromImage(const char* name, CImage* image,
                                                          uint32_t layoutOverride,
                                                          ITexture* existing);

    // The 1 x 1 stand-in of the kind (E_DEFAULT_TEXTURE) for a texture type:
    // magenta for not found, green for bind failed.
    boost::intrusive_ptr<ITexture> getDefaultTexture(uint32_t kind, uint32_t type);
    // What a draw samples in place of a texture reference that is null
    // (kind EDT_NOT_FOUND) or whose GPU object could not be made
    // (EDT_BIND_FAILED): the default texture of the sampler type (0 to 4:
    // 1D, 2D, 3D, cube map, rectangle); null for another sampler type.
    boost::intrusive_ptr<ITexture> getPlaceholderTexture(uint32_t kind, uint32_t samplerType) {
        return samplerType <= ETT_RECTANGLE ? getDefaultTexture(kind, samplerType)
                                            : boost::intrusive_ptr<ITexture>();
    }

    // ---- Removal ----

    // Removes a registered texture that only the manager and one other
    // holder keep; true when removed.
    bool removeTextureIfUnreferenced(ITexture* texture);
    // The caller gives up `texture` (the reference is cleared); true when
    // nobody else held it, so that it left the registry and was destroyed.
    bool removeTexture(boost::intrusive_ptr<ITexture>& texture);
    // Drops the default textures, then removes every texture nobody else
    // holds; answers how many went.
    uint32_t removeUnreferencedTextures();
    // Unregisters every texture and drops the manager's references.
    void removeAllTextures();
    // Asks every registered texture to release its GPU storage.
    void unloadAllFromGpu();

    // ---- Queries ----

    // The source file name recorded for the id; null when the id is free or
    // the name is empty. The text stays valid while the entry exists.
    const char* getRegisteredName(uint16_t id) const;
    const char* getTextureFileName(uint16_t id) const { return getRegisteredName(id); }
    // The texture registered under the id, null when free.
    boost::intrusive_ptr<ITexture> getTextureById(uint16_t id) const;
    // The texture registered under `name`, null when none is; never loads
    // and never logs.
    boost::intrusive_ptr<ITexture> findTextureByName(const char* name) const;
    uint32_t getTextureCount() const;
    IVideoDriver* getDriver() const { return driver_; }
    io::CFileSystem* getFileSystem() const { return fileSystem_.get(); }
    // Replaces the file system files are opened through (tests, tools).
    void setFileSystem(io::CFileSystem* fileSystem);
    const std::vector<Ref<IImageReader>>& getReaders() const { return readers_; }
    const std::vector<Ref<IImageWriter>>& getWriters() const { return writers_; }
    uint32_t getCreationFlags() const { return creationFlags_; }
    void setCreationFlags(uint32_t flags) { creationFlags_ = flags; }
    bool getReduceFlag() const { return reduce_; }
    void setReduceFlag(bool reduce);
    // The loading road: residency policies, proxies and loading jobs.
    CTextureLoader* getLoader() const { return loader_.get(); }
    // Textures made from descriptions with the tracked flag (no references).
    std::vector<ITexture*> getTrackedTextures() const;
    // The lock around lookups with their loads, registry changes and the
    // tracked list; recursive.
    kqf::Mutex& getLock() const { return lock_; }
    // The frame number textures are stamped with.
    static uint32_t getCurrentFrame();
    // The policy that keeps loaded textures within the texture memory
    // budget (256 MiB).
    ITextureMemoryPolicy* getMemoryPolicy() const { return memoryPolicy_.get(); }
    // Replaces the source of per-texture policies (null returns to the
    // default policy). The manager owns the provider and keeps it past every
    // loading job; textures loaded before keep the policy they were given.
    void setPolicyProvider(std::unique_ptr<ITexturePolicyProvider> provider);
    ITexturePolicyProvider* getPolicyProvider() const { return policyProvider_.get(); }

    // ---- Images ----

    // The most one image read from a file may take decoded: the device's
    // texture budget (the game sets its texture policy's). A picture of a
    // megabyte may claim gigabytes of pixels; it is refused from its header.
    void setImageByteLimit(uint64_t bytes) { imageByteLimit_ = bytes; }
    uint64_t getImageByteLimit() const { return imageByteLimit_; }
    // True when an image the size `description` gives fits this device: no
    // side past the driver's largest texture (kMaxTextureSide when the
    // driver names none) and its pixels within the image byte limit, in the
    // description's format or, `decodedWhole`, in at least 32 bits a pixel
    // (what a decoded image holds). Logs the refusal with `fileName`.
    bool acceptsImageSize(const char* fileName, const STextureDescription& description,
                          bool decodedWhole = false) const;
    // The same for a file, from the header `reader` reads (the position is
    // put back), before anything is decoded. Every road that decodes a file
    // whole asks this first; false too for a header the reader refuses.
    bool acceptsImageFile(IImageReader* reader, io::IReadFile* file) const;
    // What the registered textures take, their whole chains counted: the
    // part of the image byte limit the next picture cannot have. A streamed
    // texture counts while its data is resident or loading, not while only
    // its header is (or after it was evicted).
    uint64_t registeredTextureBytes() const;

    // The file decoded whole by the first reader that knows it; null when
    // it cannot be opened (logged), no reader knows it, the reader makes no
    // images or the image does not fit the device (acceptsImageFile).
    Ref<CImage> readImageFile(const char* path);
    Ref<CImage> readImageFile(io::IReadFile* file);
    // Writes through the first writer that knows the extension and succeeds.
    bool writeImageFile(CImage* image, const char* path, uint32_t parameter);

    // ---- Colour key ----

    // Pixels of the colour (red in bits 0-7, green 8-15, blue 16-23) become
    // fully transparent, every other pixel opaque. A1R5G5B5 and A8R8G8B8
    // textures only.
    void applyColorKey(ITexture* texture, uint32_t color);
    // The same with the colour of the texel at `position`.
    void applyColorKeyFromPixel(ITexture* texture, const core::dimension2d<int32_t>& position);

    static constexpr uint32_t kDefaultTextureMemoryBudget = 0x10000000;
    // The largest texture the manager makes: a side of at most this many
    // texels, and every face with its chain within pixel_format::
    // kMaxImageBytes. Sizes come from file headers; beyond these the texture
    // is refused before any storage exists. (A GPU that takes less refuses
    // the upload on its own.)
    static constexpr uint32_t kMaxTextureSide = 32768;
    static bool isTextureSizeAllowed(const STextureDescription& description);
    static constexpr uint32_t kDefaultCreationFlags = 0x22;
    // The size a 2D picture of `width` x `height` pixels in `format` takes as
    // a texture of this manager's driver: a driver without textures of any
    // size gets the next powers of two (and a square without non-square
    // ones); compressed pictures and sides past kMaxTextureSide keep theirs.
    core::dimension2d<uint32_t> getDriverPictureSize(uint32_t format, uint32_t width,
                                                     uint32_t height) const;

private:
    // The key `getTexture` registers a path under.
    std::string deriveKey(const char* path);
    // Creates (or re-initialises `existing`) through the driver.
    boost::intrusive_ptr<ITexture> makeTexture(const char* name,
                                               const STextureDescription& description,
                                               ITexture* existing);
    // The image road of loadFromReader: the reader decodes the whole file.
    boost::intrusive_ptr<ITexture> createTextureFromFileImage(IImageReader* reader,
                                                              io::IReadFile* file,
                                                              const char* fileName,
                                                              const char* registryName,
                                                              ITexture* existing);
    // Takes a registered texture out of the registry without releasing the
    // manager's reference; the caller lets it go outside the lock.
    boost::intrusive_ptr<ITexture> detach(ITexture* texture, bool force);
    void track(ITexture* texture);
    void untrack(ITexture* texture);
    void releaseDefaultTextures();
    void applyKey(ITexture* texture, bool fromPixel, uint32_t color, int32_t x, int32_t y);

    IVideoDriver* driver_;
    mutable kqf::Mutex lock_{kqf::Mutex::kRecursive};
    CTextureRegistry registry_;
    Ref<io::CFileSystem> fileSystem_;
    std::vector<Ref<IImageReader>> readers_;
    std::vector<Ref<IImageWriter>> writers_;
    boost::intrusive_ptr<ITexture> defaults_[2][ETT_COUNT];
    std::vector<ITexture*> tracked_;
    uint32_t creationFlags_ = kDefaultCreationFlags;
    uint64_t imageByteLimit_ = kDefaultTextureMemoryBudget;
    Ref<ITextureMemoryPolicy> memoryPolicy_;
    // Declared before the loader, so that it outlives the loader's jobs.
    std::unique_ptr<ITexturePolicyProvider> policyProvider_;
    std::unique_ptr<CTextureLoader> loader_;
    bool reduce_ = false;
};

}  // namespace vertix::video
