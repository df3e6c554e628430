/*
 * Keeps a registry of textures by id and by name, and turns files and images into entries of it. A
 * request goes from a name lookup to choosing a reader and checking the header's size against
 * limits and budget; the pixels are then streamed into a driver texture or decoded to an image and
 * converted. A new texture is registered after it has been made, and on removal it loses its id
 * and manager before the registry's reference is released. Changes to the shared registry, tracked
 * list and default textures happen under the recursive lock_, so locked methods can call each
 * other.
 */
#include "vertix/video/texture_manager.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

#include "kqf/app.h"
#include "vertix/idevice.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"
#include "vertix/io/write_file.h"
#include "vertix/logger.h"
#include "vertix/timer.h"
#include "vertix/video/image.h"
#include "vertix/video/image_reader.h"
#include "vertix/video/image_writer.h"
#include "vertix/video/pixel_conversion.h"
#include "vertix/video/pixel_format_desc.h"
#include "vertix/video/texture_container.h"
#include "vertix/video/texture_loading.h"
#include "vertix/video/texture_memory_budget.h"
#include "vertix/video/video_driver.h"

namespace vertix::video {

namespace {

// Creation flags as this file reads them. Uploads drop the client data
// unless kKeepClientData is set.
constexpr uint32_t kKeepClientData = 0x01;
constexpr uint32_t kUploadNow = 0x02;
constexpr uint32_t kDynamicUsage = 0x10;
// Without this flag, mip levels stored in a file or image are left out and level 0 alone is taken.
constexpr uint32_t kAllowMipmaps = 0x20;
constexpr uint32_t kTextureContainers = 0x40;
constexpr uint32_t kDeferredLoading = 0x80;

// The unique-name search builds its candidates in a buffer of this size.
constexpr size_t kUniqueNameCapacity = 1016;
// RGBA bytes of the default textures.
constexpr uint8_t kDefaultColors[2][4] = {{255, 0, 128, 255}, {55, 215, 55, 255}};
// Indexed by kind like kDefaultColors, so both tables must keep the same order. getDefaultTexture
// appends the texture type's name to the prefix.
constexpr const char* kDefaultPrefixes[2] = {"vertix.texture-not-found",
                                             "vertix.texture-bind-failed"};

// Raises the logger's level for a scope (the default textures are made
// quietly).
class CScopedLogLevel {
public:
    // The old level is read into saved_ before the new one is set, so the destructor can put it
    // back on early returns too.
    explicit CScopedLogLevel(int32_t level) : saved_(getLogLevel()) { setLogLevel(level); }
    ~CScopedLogLevel() { setLogLevel(saved_); }

private:
    int32_t saved_;
};

// 255 means that no layout override was given; it is caught here, before the name lookup.
const char* layoutNameOrUnknown(uint32_t layout) {
    return layout == 255 ? "unknown" : getTextureLayoutName(layout);
}

const char* formatNameOrUnknown(uint32_t format) {
    return format >= EPF_UNKNOWN ? "unknown" : getPixelFormatName(format);
}

// Both ends belong to the range. The bounds are plain numbers, so they must stay in step with the
// pixel format enum.
bool isPvrtcFormat(uint32_t format) {
    return format >= 28 && format <= 39;
}

// 1 gives 0, 256 gives 8 and 300 also gives 8. Zero is handled apart, since countl_zero(0) is 32
// and 31 - 32 would wrap.
uint32_t floorLog2(uint32_t value) {
    return value == 0 ? 0 : 31u - uint32_t(std::countl_zero(value));
}

// Works in 64 bits because a value above 2^31 rounds up to 2^32, which 32 bits cannot hold. 96
// becomes 128, 128 stays and 0 becomes 1.
uint64_t ceilPowerOfTwo(uint32_t value) {
    return std::bit_ceil(std::max<uint64_t>(value, 1));
}

// The pixel of the key colour: the one at (x, y), clamped into the image.
template <class TPixel>
TPixel keyPixelAt(const uint8_t* data, uint32_t width, uint32_t height, uint32_t pitch, int32_t x,
                  int32_t y) {
    // Negative coordinates become 0 before the cast, which would otherwise turn -1 into a huge
    // number and pick the last column. On an image 256 wide, x = 900 reads column 255. The image
    // must have at least one pixel.
    const uint32_t px = std::min(uint32_t(std::max(x, 0)), width - 1);
    const uint32_t py = std::min(uint32_t(std::max(y, 0)), height - 1);
    TPixel key;
    std::memcpy(&key, data + py * pitch + px * sizeof(TPixel), sizeof(TPixel));
    return key;
}

// Makes every pixel opaque (sets the `alpha` bits) and clears those that
// then equal the opaque key colour.
template <class TPixel>
void clearKeyedPixels(uint8_t* data, uint32_t height, uint32_t pitch, TPixel key, TPixel alpha) {
    // The pixels have their alpha bits set by the time they are compared, so the key needs them
    // too; a key with clear alpha would match nothing.
    key |= alpha;
    for (uint32_t row = 0; row < height; ++row) {
        // Runs over the whole pitch, so padding pixels at the end of a row are rewritten as well.
        // The condition stops before a last piece smaller than one pixel.
        for (uint32_t offset = 0; offset + sizeof(TPixel) <= pitch; offset += sizeof(TPixel)) {
            TPixel pixel;
            std::memcpy(&pixel, data + row * pitch + offset, sizeof(TPixel));
            pixel |= alpha;
            // A match loses its colour as well as its alpha. With alpha 0x8000 and key 0x221F, a
            // pixel 0x221F turns into 0xA21F, matches and becomes 0, while 0x0001 stays as 0x8001.
            pixel = pixel == key ? 0 : pixel;
            std::memcpy(data + row * pitch + offset, &pixel, sizeof(TPixel));
        }
    }
}

}  // namespace

// A null driver or device is accepted: fileSystem_ then stays empty until setFileSystem supplies
// one, and without a driver makeTexture returns nothing.
CTextureManager::CTextureManager(IVideoDriver* driver)
    : driver_(driver),
      memoryPolicy_(new CTextureMemoryBudgetPolicy(
          std::make_unique<CTextureMemoryBudget>(kDefaultTextureMemoryBudget, this))) {
    if (driver_ != nullptr && driver_->getDevice() != nullptr) {
        fileSystem_ = driver_->getDevice()->getFileSystem();
    }
    // Signature tests run in this order; the first reader that knows a file
    // wins.
    readers_ = {
        Ref<IImageReader>(createImageReaderPVR()), Ref<IImageReader>(createImageReaderDDS()),
        Ref<IImageReader>(createImageReaderKTX()), Ref<IImageReader>(createImageReaderBMP()),
        Ref<IImageReader>(createImageReaderJPG()), Ref<IImageReader>(createImageReaderTGA()),
        Ref<IImageReader>(createImageReaderPNG())};
    writers_ = {
        Ref<IImageWriter>(createImageWriterJPG()), Ref<IImageWriter>(createImageWriterTGA()),
        Ref<IImageWriter>(createImageWriterPNG()), Ref<IImageWriter>(createImageWriterDDS()),
        Ref<IImageWriter>(createImageWriterPVR())};
    // Comes after the reader list is filled, because the loader is handed that list right away.
    loader_ = std::make_unique<CTextureLoader>(driver_, fileSystem_.get(), memoryPolicy_);
    loader_->setReaders(readers_);
}

// The references in defaults_ go first, then the registry's. removeAllTextures also clears
// manager_ in the textures it takes out, so one that is still held elsewhere does not point to a
// destroyed manager.
CTextureManager::~CTextureManager() {
    releaseDefaultTextures();
    removeAllTextures();
}

void CTextureManager::setFileSystem(io::CFileSystem* fileSystem) {
    kqf::ScopedLock<kqf::Mutex> guard(lock_);
    fileSystem_ = fileSystem;
    // The loader reopens sources through the file system it was made with.
    loader_ = std::make_unique<CTextureLoader>(driver_, fileSystem_.get(), memoryPolicy_);
    // A new loader knows nothing of earlier settings, so they are handed over again. A setting
    // added to the loader has to be repeated here, or it is lost when the file system changes.
    loader_->setReaders(readers_);
    loader_->setReduce(reduce_);
    loader_->setPolicyProvider(policyProvider_.get());
}

void CTextureManager::setPolicyProvider(std::unique_ptr<ITexturePolicyProvider> provider) {
    kqf::ScopedLock<kqf::Mutex> guard(lock_);
    // The loader is switched first, because the move below destroys the old provider and the
    // loader must not be left pointing at it.
    loader_->setPolicyProvider(provider.get());
    // Textures served by the old provider hold their own counted policies.
    // Loading threads ask the provider without the lock, so it is replaced
    // at start-up, before textures load.
    policyProvider_ = std::move(provider);
}

void CTextureManager::setReduceFlag(bool reduce) {
    // Kept here as well as in the loader, because setFileSystem replaces the loader and reads the
    // flag back from reduce_.
    reduce_ = reduce;
    loader_->setReduce(reduce);
}

uint32_t CTextureManager::getCurrentFrame() {
    return CTimer::getFrameCount();
}

// ---- Registry ----

uint16_t CTextureManager::registerTexture(ITexture* texture, const char* fileName,
                                          ITexture* existing) {
    // There are two ways in: with a registered `existing` of this manager the new texture takes
    // over its id, otherwise it gets a fresh id under its own name. kInvalidTextureId reports a
    // refusal, which leaves the texture's own id and manager as they were.
    if (texture == nullptr) {
        return kInvalidTextureId;
    }
    // Declared before the guard and so destroyed after it: the replaced texture's reference is
    // given up once this scope has let go of the lock.
    boost::intrusive_ptr<ITexture> replaced;
    kqf::ScopedLock<kqf::Mutex> guard(lock_);
    if (texture->id_ != kInvalidTextureId) {
        return kInvalidTextureId;
    }
    const boost::intrusive_ptr<ITexture> value(texture);
    const char* name = texture->getName().c_str();
    uint16_t id = kInvalidTextureId;
    // An `existing` that is the texture itself, belongs to another manager or has no id is not
    // replaced; the call falls through to the plain insert.
    if (existing != nullptr && existing != texture && existing->manager_ == this &&
        existing->id_ != kInvalidTextureId) {
        const uint16_t existingId = existing->id_;
        // The old texture is detached before its reference goes, so that
        // its release does not look for it here again.
        if (registry_.get(existingId).get() != existing) {
            return kInvalidTextureId;
        }
        existing->id_ = kInvalidTextureId;
        existing->manager_ = nullptr;
        if (!registry_.replace(existingId, name, value, false, replaced)) {
            // The registry refused, so the old texture is still the registered one and gets back
            // the id and manager cleared above. Without them detach would no longer recognise it.
            existing->id_ = existingId;
            existing->manager_ = this;
            return kInvalidTextureId;
        }
        untrack(existing);
        id = existingId;
    } else {
        // Names are unique, so a second texture of the same name is refused. addTexture and
        // addTextureFromImage ask makeUniqueName beforehand for this reason.
        if (registry_.getId(name) != kInvalidTextureId) {
            return kInvalidTextureId;
        }
        id = registry_.insert(name, value, false);
        if (id == kInvalidTextureId) {
            return kInvalidTextureId;
        }
    }
    if (auto* properties = registry_.getProperties(id)) {
        properties->fileName = fileName ? fileName : "";
    }
    // Set last, once the entry exists, because detach and the callers of getId() take these fields
    // as proof of registration.
    texture->id_ = id;
    texture->manager_ = this;
    return id;
}

// The result points into the registry's entry and outlives the guard, so it holds only until that
// entry is changed or removed. An unknown id and an entry without a file name both give null.
const char* CTextureManager::getRegisteredName(uint16_t id) const {
    kqf::ScopedLock<kqf::Mutex> guard(lock_);
    const auto* properties = registry_.getProperties(id);
    if (properties == nullptr || properties->fileName.empty()) {
        return nullptr;
    }
    return properties->fileName.c_str();
}

boost::intrusive_ptr<ITexture> CTextureManager::getTextureById(uint16_t id) const {
    return registry_.get(id);
}

boost::intrusive_ptr<ITexture> CTextureManager::findTextureByName(const char* name) const {
    // Held over both steps, so that the id found for the name still belongs to the same texture
    // when it is resolved.
    kqf::ScopedLock<kqf::Mutex> guard(lock_);
    const uint16_t id = registry_.getId(name ? name : "");
    return id == kInvalidTextureId ? boost::intrusive_ptr<ITexture>() : registry_.get(id);
}

uint32_t CTextureManager::getTextureCount() const {
    return registry_.getEntryCount();
}

// Hands out a copy, so the caller can walk it without the lock. The pointers carry no reference
// and keep no texture alive.
std::vector<ITexture*> CTextureManager::getTrackedTextures() const {
    kqf::ScopedLock<kqf::Mutex> guard(lock_);
    return tracked_;
}

// The caller holds lock_. A texture is listed once however often it is tracked, so a single
// untrack takes it off.
void CTextureManager::track(ITexture* texture) {
    if (std::find(tracked_.begin(), tracked_.end(), texture) == tracked_.end()) {
        tracked_.push_back(texture);
    }
}

void CTextureManager::untrack(ITexture* texture) {
    auto found = std::find(tracked_.begin(), tracked_.end(), texture);
    if (found != tracked_.end()) {
        tracked_.erase(found);
    }
}

// Hands the registry's reference to the caller, who decides when it is released and must hold
// lock_ during the call. An empty result means that the texture was not registered here or the
// registry declined, and then nothing has changed.
boost::intrusive_ptr<ITexture> CTextureManager::detach(ITexture* texture, bool force) {
    boost::intrusive_ptr<ITexture> taken;
    const uint16_t id = texture->id_;
    if (texture->manager_ != this || id == kInvalidTextureId) {
        return taken;
    }
    // The id and the manager are cleared while the registry still holds its
    // reference: the release of that reference must not find the texture
    // registered. The count is tested under the registry's lock, so a lookup
    // cannot hand the texture out in between.
    const bool removed =
        registry_.removeIf(id, force, &taken, [&](const boost::intrusive_ptr<ITexture>& value) {
            // The id alone is no proof: if it now stands for another texture, that entry stays.
            if (value.get() != texture) {
                return false;
            }
            return true;
        });
    if (!removed) {
        return taken;
    }
    texture->id_ = kInvalidTextureId;
    texture->manager_ = nullptr;
    untrack(texture);
    // A default texture also sits in a cell here. The cell is emptied so that getDefaultTexture
    // looks for or makes one again instead of returning a texture that has left the registry.
    for (auto& row : defaults_) {
        for (auto& cell : row) {
            if (cell.get() == texture) {
                // The cell's reference goes with the registry's: the caller
                // releases both outside the lock.
                cell.detach();
                texture->drop();
            }
        }
    }
    return taken;
}

bool CTextureManager::removeTextureIfUnreferenced(ITexture* texture) {
    if (texture == nullptr) {
        return false;
    }
    // Lives outside the locked block, so the registry's reference is given up on return, after the
    // guard is gone.
    boost::intrusive_ptr<ITexture> removed;
    {
        kqf::ScopedLock<kqf::Mutex> guard(lock_);
        removed = detach(texture, false);
        if (!removed) {
            return false;
        }
        // The caller still holds its own reference, so this release only
        // lowers the count.
    }
    return true;
}

// Empties the caller's pointer whether or not the texture left the registry; the result tells
// which of the two happened.
bool CTextureManager::removeTexture(boost::intrusive_ptr<ITexture>& texture) {
    if (!texture) {
        return false;
    }
    ITexture* raw = texture.get();
    bool removed = false;
    {
        kqf::ScopedLock<kqf::Mutex> guard(lock_);
        boost::intrusive_ptr<ITexture> taken = detach(raw, false);
        removed = taken != nullptr;
        if (removed) {
            // Released under the lock: the caller's reference keeps it alive.
            taken.reset();
        }
    }
    texture.reset();
    return removed;
}

void CTextureManager::releaseDefaultTextures() {
    boost::intrusive_ptr<ITexture> released[2][ETT_COUNT];
    kqf::ScopedLock<kqf::Mutex> guard(lock_);
    for (int kind = 0; kind < 2; ++kind) {
        for (uint32_t type = 0; type < ETT_COUNT; ++type) {
            // The swap leaves empty cells behind, which getDefaultTexture fills again on demand.
            released[kind][type].swap(defaults_[kind][type]);
        }
    }
    // Released here, still under the recursive lock: a default texture
    // whose last holder this was leaves the registry through its release.
}

uint32_t CTextureManager::removeUnreferencedTextures() {
    // The cells of defaults_ are holders too, so they are emptied first; otherwise default
    // textures that nothing else uses would be kept.
    releaseDefaultTextures();
    uint32_t removed = 0;
    kqf::ScopedLock<kqf::Mutex> guard(lock_);
    for (uint16_t id : registry_.getIds()) {
        // Held while it is looked at: the registry's reference and this one
        // are the only ones when the texture is unreferenced.
        boost::intrusive_ptr<ITexture> texture = registry_.get(id);
        // An id from the list can be gone by now, for example that of an alpha texture that left
        // with its owner earlier in the loop.
        if (!texture) {
            continue;
        }
        // The alpha texture's pointer and id are noted now, as the owner cannot be asked once it
        // is released.
        ITexture* alpha = texture->hasState() ? texture->getState().alphaTexture.get() : nullptr;
        const uint16_t alphaId = alpha ? alpha->getId() : kInvalidTextureId;
        boost::intrusive_ptr<ITexture> taken = detach(texture.get(), false);
        if (!taken) {
            continue;
        }
        ++removed;
        // Both references must go before the test below, because the owner's end is what releases
        // its alpha texture. An owner and an alpha texture held by it alone add 2 to the count.
        taken.reset();
        texture.reset();
        // A linked alpha texture that only this texture held leaves with it
        // (through its own release); the pointer is only compared.
        if (alphaId != kInvalidTextureId && registry_.get(alphaId).get() != alpha) {
            ++removed;
        }
    }
    return removed;
}

void CTextureManager::removeAllTextures() {
    // Entries are detached one by one so that a texture's release never finds
    // itself registered with a manager that is clearing; the releases run
    // outside the lock.
    std::vector<boost::intrusive_ptr<ITexture>> detached;
    {
        kqf::ScopedLock<kqf::Mutex> guard(lock_);
        for (uint16_t id : registry_.getIds()) {
            boost::intrusive_ptr<ITexture> taken;
            // Forced, and with a test that accepts whatever is stored, so entries leave even while
            // others hold them. Those holders keep their texture, now without id and manager.
            if (registry_.removeIf(id, true, &taken,
                                   [](const boost::intrusive_ptr<ITexture>&) { return true; }) &&
                taken) {
                taken->id_ = kInvalidTextureId;
                taken->manager_ = nullptr;
                detached.push_back(std::move(taken));
            }
        }
        // The list holds bare pointers, so it is emptied before the references in `detached` are
        // released.
        tracked_.clear();
    }
}

// The textures stay registered with their ids and names and are just asked to unbind. The counted
// pointer keeps each one alive during the call.
void CTextureManager::unloadAllFromGpu() {
    kqf::ScopedLock<kqf::Mutex> guard(lock_);
    for (uint16_t id : registry_.getIds()) {
        if (boost::intrusive_ptr<ITexture> texture = registry_.get(id)) {
            texture->unbind(6, 0);
        }
    }
}

// ---- Lookup and loading ----

std::string CTextureManager::deriveKey(const char* path) {
    // Two flags choose the key, and the opened file's own name wins over the absolute path at the
    // cost of an extra open. If the file cannot be opened or there is no file system, the path as
    // given is the key; a null path gives an empty key.
    if (path == nullptr) {
        return {};
    }
    if ((creationFlags_ & ETCF_KEY_OPENED_NAME) != 0) {
        if (fileSystem_) {
            if (Ref<io::IReadFile> file = fileSystem_->createAndOpenFile(path)) {
                return file->getFileName();
            }
        }
        return path;
    }
    if ((creationFlags_ & ETCF_KEY_ABSOLUTE_PATH) != 0 && fileSystem_) {
        return fileSystem_->getAbsolutePath(path);
    }
    return path;
}

boost::intrusive_ptr<ITexture> CTextureManager::getTexture(const char* path, const char* name) {
    const std::string key = name ? std::string(name) : deriveKey(path);
    {
        kqf::ScopedLock<kqf::Mutex> guard(lock_);
        if (boost::intrusive_ptr<ITexture> found = registry_.find(key.c_str())) {
            return found;
        }
    }
    // Held for the whole load, so that two threads asking for one texture
    // load it once.
    kqf::ScopedLock<kqf::Mutex> guard(lock_);
    // The lock was free between the two blocks, so another thread may have loaded the texture
    // meanwhile; hence the second lookup.
    if (boost::intrusive_ptr<ITexture> found = registry_.find(key.c_str())) {
        return found;
    }
    Ref<io::IReadFile> file;
    if (path != nullptr && fileSystem_) {
        file = fileSystem_->createAndOpenFile(path);
    }
    if (!file) {
        logWithHint("Could not find texture file", path ? path : "", ELL_ERROR);
        return {};
    }
    boost::intrusive_ptr<ITexture> texture =
        loadTextureFromFile(file.get(), key.c_str(), nullptr, nullptr);
    // A texture whose registration was refused has no id and so no entry to update. Otherwise the
    // entry ends up with the opened file's name, even if a container part was enrolled under
    // another one.
    if (texture && texture->getId() != kInvalidTextureId) {
        if (auto* properties = registry_.getProperties(texture->getId())) {
            properties->fileName = file->getFileName();
        }
    }
    return texture;
}

// The file is read from its current position. Without a name the file's own name is the key, and a
// texture already registered under it is returned without reading the file.
boost::intrusive_ptr<ITexture> CTextureManager::getTextureFromFile(io::IReadFile* file,
                                                                   const char* name) {
    if (file == nullptr) {
        return {};
    }
    const std::string key = name ? std::string(name) : std::string(file->getFileName());
    kqf::ScopedLock<kqf::Mutex> guard(lock_);
    if (boost::intrusive_ptr<ITexture> found = registry_.find(key.c_str())) {
        return found;
    }
    return loadTextureFromFile(file, key.c_str(), nullptr, nullptr);
}

// Tries the file as a container first if the flags ask for it, then as a single texture. The
// container code gets three callbacks: decode turns one part into a texture, enroll registers it
// and find looks up a name, the last two under the lock.
boost::intrusive_ptr<ITexture> CTextureManager::loadTextureFromFile(io::IReadFile* file,
                                                                    const char* key,
                                                                    ITexture* existing,
                                                                    ITexture* existingAlpha) {
    if (file == nullptr) {
        return {};
    }
    // Taken before the container test can read from the file; loadFromReader gets it as the start
    // of the texture's data.
    const int64_t offset = file->getPos();
    const char* outerName = file->getFileName();
    if ((creationFlags_ & kTextureContainers) != 0) {
        STextureContainerRoad road;
        road.decode = [this](io::IReadFile* part, const char* partName, int64_t partOffset,
                             const char* partKey, ITexture* partExisting) {
            return loadFromReader(part, partName, partOffset, partKey, partExisting);
        };
        road.enroll = [this](ITexture* texture, const char* fileName, ITexture* replaced) {
            kqf::ScopedLock<kqf::Mutex> guard(lock_);
            if (texture != nullptr && texture->getId() == kInvalidTextureId) {
                registerTexture(texture, fileName, replaced);
            }
        };
        road.find = [this](const char* name) {
            kqf::ScopedLock<kqf::Mutex> guard(lock_);
            return registry_.find(name);
        };
        boost::intrusive_ptr<ITexture> result;
        switch (decodeTextureContainer(file, key, creationFlags_, existing, existingAlpha, road,
                                       result)) {
            case ETextureContainerResult::kLoaded:
                return result;
            case ETextureContainerResult::kFailed:
                return {};
            // The one result that goes on to the plain readers; a container that fails to decode
            // ends the load.
            case ETextureContainerResult::kNotContainer:
                break;
        }
    }
    boost::intrusive_ptr<ITexture> texture = loadFromReader(file, outerName, offset, key, existing);
    if (!texture) {
        logf(ELL_ERROR, "Could not load texture: %s%s%s", outerName, "", "");
        return {};
    }
    logf(ELL_INFORMATION, "Loaded texture: %s%s%s", outerName, "", "");
    kqf::ScopedLock<kqf::Mutex> guard(lock_);
    // A texture that was reset in place comes back with the id it had, and registerTexture would
    // refuse it.
    if (texture->getId() == kInvalidTextureId) {
        registerTexture(texture.get(), outerName, existing);
    }
    return texture;
}

// Content decides before the name, so a PNG file called .jpg still finds the PNG reader.
// Extensions are compared when no signature fits.
IImageReader* CTextureManager::findReader(io::IReadFile* file, const char* fileName) const {
    if (file != nullptr) {
        const int64_t position = file->getPos();
        for (const Ref<IImageReader>& reader : readers_) {
            const bool accepted = reader->acceptsSignature(file);
            // Back to where the file stood and not to 0, since the texture may start inside a
            // larger file. The next reader and the caller both count on this position.
            file->seek(position);
            if (accepted) {
                return reader.get();
            }
        }
    }
    if (fileName != nullptr) {
        for (const Ref<IImageReader>& reader : readers_) {
            if (reader->acceptsExtension(fileName)) {
                return reader.get();
            }
        }
    }
    return nullptr;
}

boost::intrusive_ptr<ITexture> CTextureManager::loadFromReader(io::IReadFile* file,
                                                               const char* fileName, int64_t offset,
                                                               const char* registryName,
                                                               ITexture* existing) {
    fileName = fileName ? fileName : "";
    IImageReader* reader = findReader(file, fileName);
    if (reader == nullptr) {
        logf(ELL_ERROR, "loading %s: no available loader", fileName);
        return {};
    }
    const bool allowMipmaps = (creationFlags_ & kAllowMipmaps) != 0;
    // Readers that fill a texture themselves, or cannot produce a CImage, take this road. The
    // others decode to an image at the end of the method.
    if (reader->loadsTexturesDirectly() || !reader->canLoadImage()) {
        STextureDescription description;
        // Preset so that fields the reader leaves alone still have values: a single linear texel
        // without mipmaps.
        description.type = ETT_2D;
        description.pixelFormat = EPF_A8R8G8B8;
        description.layout = ETL_LINEAR;
        description.usage = 0;
        description.width = description.height = description.depth = 1;
        description.mipmaps = 0;
        const int64_t position = file->getPos();
        const bool header = reader->readHeader(file, description);
        file->seek(position);
        if (!header) {
            logf(ELL_ERROR, "loading %s: corrupt header", fileName);
            return {};
        }
        // A picture the driver takes only at another size goes the image
        // road, which resamples it (createTextureFromImage).
        const core::dimension2d<uint32_t> fitted =
            getDriverPictureSize(description.pixelFormat, description.width, description.height);
        // Compressed formats keep their size in getDriverPictureSize, so they stay on the direct
        // road.
        const bool resampled =
            description.type == ETT_2D && reader->canLoadImage() &&
            (fitted.width != description.width || fitted.height != description.height);
        // From the header alone, before any pixel is decoded or stored.
        if (!acceptsImageSize(fileName, description, resampled)) {
            return {};
        }
        if (resampled) {
            return createTextureFromFileImage(reader, file, fileName, registryName, existing);
        }
        // Levels come from the file when it has them and the flags allow it. From here on
        // `mipmaps` is a plain switch, 1 or 0.
        const bool mipmapsFromFile = description.mipmaps != 0 && allowMipmaps;
        description.mipmaps = mipmapsFromFile ? 1 : 0;
        boost::intrusive_ptr<ITexture> texture =
            makeTexture(registryName ? registryName : fileName, description, existing);
        if (!texture) {
            return {};
        }
        texture->setData(nullptr, true, !mipmapsFromFile);
        // A deferred texture goes out without pixels. It carries the file name, offset and size
        // needed to load them later, and the reload flag and deferredData mark it as waiting.
        if ((creationFlags_ & kDeferredLoading) != 0) {
            texture->setSourceInfo(fileName, offset, file->getSize());
            texture->getState().dirtyFlags |= ETD_RELOAD;
            getTextureResidency(texture.get())->deferredData.store(true);
            return texture;
        }
        if (!loadTexture(texture, file, fileName, offset)) {
            return {};
        }
        return texture;
    }
    // Size and budget are checked from the header, before loadImage spends memory on the decoded
    // pixels.
    if (!acceptsImageFile(reader, file)) {
        return {};
    }
    return createTextureFromFileImage(reader, file, fileName, registryName, existing);
}

boost::intrusive_ptr<ITexture> CTextureManager::createTextureFromFileImage(IImageReader* reader,
                                                                           io::IReadFile* file,
                                                                           const char* fileName,
                                                                           const char* registryName,
                                                                           ITexture* existing) {
    Ref<CImage> image(reader->loadImage(file), false);
    if (!image) {
        return {};
    }
    // 255 asks for no layout override.
    return createTextureFromImage(registryName ? registryName : fileName, image.get(), 255,
                                  existing);
}

// An unchanged size means that no resampling is needed, which is how both callers read it. That is
// also the answer without a driver, for unknown or compressed formats, for an empty picture and
// when the fitted size would pass kMaxTextureSide. Where the driver wants powers of two, 300x200
// becomes 512x256, and 512x512 if it wants squares as well.
core::dimension2d<uint32_t> CTextureManager::getDriverPictureSize(uint32_t format, uint32_t width,
                                                                  uint32_t height) const {
    const core::dimension2d<uint32_t> size(width, height);
    if (driver_ == nullptr || format >= EPF_UNKNOWN || pixel_format::isCompressed(format) ||
        width == 0 || height == 0) {
        return size;
    }
    uint64_t fittedWidth = width;
    uint64_t fittedHeight = height;
    if (!driver_->queryFeature(EDF_TEXTURE_NPOT_LIMITED)) {
        fittedWidth = ceilPowerOfTwo(width);
        fittedHeight = ceilPowerOfTwo(height);
    }
    if (!driver_->queryFeature(EDF_TEXTURE_NON_SQUARE)) {
        fittedWidth = fittedHeight = std::max(fittedWidth, fittedHeight);
    }
    if (fittedWidth > kMaxTextureSide || fittedHeight > kMaxTextureSide) {
        return size;
    }
    return core::dimension2d<uint32_t>(uint32_t(fittedWidth), uint32_t(fittedHeight));
}

bool CTextureManager::loadTexture(const boost::intrusive_ptr<ITexture>& texture,
                                  io::IReadFile* file, const char* fileName, int64_t offset) {
    if (!texture || !texture->hasState()) {
        return false;
    }
    return loader_->loadTexture(texture.get(), file, fileName, offset, creationFlags_);
}

// ---- Creation ----

bool CTextureManager::isTextureSizeAllowed(const STextureDescription& d) {
    // The sides are tested before anything is multiplied, and the chain is then summed in 64 bits,
    // as a 32-bit sum could wrap to a small number and pass.
    if (d.width > kMaxTextureSide || d.height > kMaxTextureSide || d.depth > kMaxTextureSide ||
        d.pixelFormat >= EPF_UNKNOWN) {
        return false;
    }
    uint32_t levels = 1;
    if (d.mipmaps != 0) {
        // The longest side sets the number of levels: 256x64 goes 256, 128 and so on down to 1,
        // which makes 9.
        for (uint32_t side = std::max({d.width, d.height, d.depth}); side > 1; side >>= 1) {
            ++levels;
        }
    }
    const uint32_t faces = d.type == ETT_CUBE_MAP ? 6 : 1;
    return pixel_format::computeChainSize64(d.pixelFormat, d.width, d.height, d.depth, levels,
                                            faces) <= pixel_format::kMaxImageBytes;
}

boost::intrusive_ptr<ITexture> CTextureManager::makeTexture(const char* name,
                                                            const STextureDescription& description,
                                                            ITexture* existing) {
    if (driver_ == nullptr) {
        return {};
    }
    // Unknown formats bypass the size test, which would refuse them, and are left to the driver.
    if (description.pixelFormat < EPF_UNKNOWN && !isTextureSizeAllowed(description)) {
        logf(ELL_ERROR, "adding texture %s: size %ux%ux%u is beyond the largest texture",
             name ? name : "", description.width, description.height, description.depth);
        return {};
    }
    // An existing texture is reset in place, so its holders keep the same pointer; `name` plays no
    // part then.
    if (existing != nullptr) {
        if (!driver_->resetTexture(existing, description)) {
            return {};
        }
        return boost::intrusive_ptr<ITexture>(existing);
    }
    return driver_->createTexture(name, description);
}

// True means create a texture under newName. False means take `existing`, either because `reuse`
// asks for it or because no free name was found. The caller must keep lock_ until the name is
// registered, as addTexture does, or another thread could take it.
bool CTextureManager::makeUniqueName(const char* name, bool reuse, std::string& newName,
                                     boost::intrusive_ptr<ITexture>& existing) {
    existing.reset();
    if (name == nullptr) {
        newName.clear();
        return true;
    }
    kqf::ScopedLock<kqf::Mutex> guard(lock_);
    boost::intrusive_ptr<ITexture> taken = registry_.find(name);
    if (!taken) {
        newName = name;
        return true;
    }
    if (reuse) {
        logf(ELL_INFORMATION, "adding texture %s: name exists already", name);
        existing = taken;
        return false;
    }
    const size_t length = std::strlen(name);
    // The name, one suffix letter and the terminator must fit.
    if (length + 2 <= kUniqueNameCapacity) {
        std::string candidate(name);
        candidate += 'A';
        // For a taken name "wood" the candidates are woodA to woodZ, then woodAA, woodAB and so
        // on, until one is free or the next would not fit.
        for (;;) {
            if (registry_.getId(candidate.c_str()) == kInvalidTextureId) {
                newName = candidate;
                return true;
            }
            // Count up in base 26 over the suffix, the last letter fastest;
            // when every letter is Z the suffix grows by one letter.
            size_t i = candidate.size();
            while (i > length && candidate[i - 1] == 'Z') {
                candidate[i - 1] = 'A';
                --i;
            }
            if (i > length) {
                ++candidate[i - 1];
            } else {
                // One more letter and the terminator must fit, so the longest candidate has 1015
                // characters. The break leads to the failure below, which hands back the texture
                // that owns the name.
                if (candidate.size() + 2 > kUniqueNameCapacity) {
                    break;
                }
                candidate += 'A';
            }
        }
    }
    logf(ELL_ERROR, "adding texture %s: Could not generate a unique name", name);
    existing = taken;
    return false;
}

// The lock is held from the name search to the registration, so the chosen name stays free.
// `created` tells a new texture from a reused one, which the pointer alone cannot;
// getDefaultTexture needs it to paint just the new ones.
boost::intrusive_ptr<ITexture> CTextureManager::addTexture(const char* name,
                                                           const STextureDescription& description,
                                                           bool reuse, bool* created) {
    if (created != nullptr) {
        *created = false;
    }
    kqf::ScopedLock<kqf::Mutex> guard(lock_);
    std::string uniqueName;
    boost::intrusive_ptr<ITexture> existing;
    if (!makeUniqueName(name, reuse, uniqueName, existing)) {
        return existing;
    }
    boost::intrusive_ptr<ITexture> texture = makeTexture(uniqueName.c_str(), description, nullptr);
    if (!texture) {
        return {};
    }
    registerTexture(texture.get(), nullptr);
    if (description.tracked != 0) {
        track(texture.get());
    }
    if (created != nullptr) {
        *created = true;
    }
    return texture;
}

// With `reuse`, a texture already registered under this name comes back as it is, whatever its
// size and format.
boost::intrusive_ptr<ITexture> CTextureManager::createEmptyTexture(
    const core::dimension2d<uint32_t>& size, const char* name, uint32_t pixelFormat, bool reuse) {
    STextureDescription description;
    description.type = ETT_2D;
    description.pixelFormat = pixelFormat;
    description.layout = ETL_LINEAR;
    description.usage = (creationFlags_ & kDynamicUsage) != 0 ? 3 : 0;
    description.width = size.width;
    description.height = size.height;
    description.depth = 1;
    description.mipmaps = 0;
    return addTexture(name, description, reuse);
}

boost::intrusive_ptr<ITexture> CTextureManager::addTextureFromImage(const char* name, CImage* image,
                                                                    bool reuse,
                                                                    uint32_t layoutOverride) {
    if (image == nullptr) {
        return {};
    }
    kqf::ScopedLock<kqf::Mutex> guard(lock_);
    std::string uniqueName;
    boost::intrusive_ptr<ITexture> existing;
    if (!makeUniqueName(name, reuse, uniqueName, existing)) {
        return existing;
    }
    boost::intrusive_ptr<ITexture> texture =
        createTextureFromImage(uniqueName.c_str(), image, layoutOverride, nullptr);
    // Registered after the pixels are in place, so a failed conversion leaves no entry behind.
    if (texture) {
        registerTexture(texture.get(), nullptr);
    }
    return texture;
}

boost::intrusive_ptr<ITexture> CTextureManager::createTextureFromImage(const char* name,
                                                                       CImage* image,
                                                                       uint32_t layoutOverride,
                                                                       ITexture* existing) {
    if (image == nullptr) {
        return {};
    }
    name = name ? name : "";
    const uint32_t imageFormat = image->getPixelFormat();
    // A driver without textures of any size (OpenGL ES 1.1 without its
    // extensions) refuses a picture of 256 x 96: it is resampled to the size
    // the driver takes, so that whatever draws the texture over its whole
    // extent still shows the whole picture. Its own levels are of the old
    // size and are left out.
    Ref<CImage> resampled;
    const core::dimension2d<uint32_t> fitted = getDriverPictureSize(
        imageFormat, image->getDimension().width, image->getDimension().height);
    if (fitted != image->getDimension()) {
        logf(ELL_INFORMATION, "adding texture %s: resampling %ux%u to %ux%u for the driver", name,
             image->getDimension().width, image->getDimension().height, fitted.width,
             fitted.height);
        resampled = Ref<CImage>(new CImage(imageFormat, fitted));
        if (resampled->getData() == nullptr) {
            return {};
        }
        image->copyToScaling(resampled.get());
        // `resampled` owns the new picture until the method ends, and the code below works on it
        // as if it had been passed in.
        image = resampled.get();
    }
    const uint32_t width = image->getDimension().width;
    const uint32_t height = image->getDimension().height;
    const bool imageHasLevels = image->hasMipMaps() && image->getMipLevelCount() > 0;
    const bool allowMipmaps = (creationFlags_ & kAllowMipmaps) != 0;
    STextureDescription description;
    description.type = ETT_2D;
    description.pixelFormat = imageFormat;
    description.layout = ETL_LINEAR;
    description.usage = (creationFlags_ & kDynamicUsage) != 0 ? 3 : 0;
    description.width = width;
    description.height = height;
    description.depth = 1;
    description.mipmaps = allowMipmaps && imageHasLevels ? 1 : 0;

    // The order of the cases matters. A uniform pitch is taken first, and only for images without
    // levels. After that PVRTC formats end up swizzled, with a warning unless swizzled was asked
    // for. Other overrides, apart from 0 and 255, are logged and the layout stays linear.
    if (layoutOverride == ETL_LINEAR_UNIFORM_PITCH) {
        if (!imageHasLevels) {
            description.layout = ETL_LINEAR_UNIFORM_PITCH;
        } else {
            logf(ELL_WARNING,
                 "adding texture %s: ignoring layout override %s (not supported when creating "
                 "textures from images with mipmaps)",
                 name, layoutNameOrUnknown(layoutOverride));
        }
    } else if (layoutOverride != ETL_SWIZZLED && isPvrtcFormat(imageFormat)) {
        logf(ELL_WARNING,
             "adding texture %s: ignore layout override %s (not supported when creating textures "
             "from images in some PVRTC format)",
             name, layoutNameOrUnknown(layoutOverride == 255 ? ETL_LINEAR : layoutOverride));
        description.layout = ETL_SWIZZLED;
    } else if (layoutOverride == ETL_SWIZZLED && isPvrtcFormat(imageFormat)) {
        description.layout = ETL_SWIZZLED;
    } else if (layoutOverride != 0 && layoutOverride != 255) {
        logf(ELL_WARNING,
             "adding texture %s: ignoring layout override %s (not supported when creating "
             "textures from images)",
             name, layoutNameOrUnknown(layoutOverride));
    }

    boost::intrusive_ptr<ITexture> texture = makeTexture(name, description, existing);
    if (!texture || !texture->hasState()) {
        return {};
    }
    const uint32_t levelCount = texture->getLevelCount();
    // The image's level count leaves out level 0, hence the + 1 below. 256x64 needs 8 further
    // levels to reach 1x1: with exactly 8 the texture takes min(levelCount, 9) levels, with
    // another count level 0 alone, so a partial chain is not copied.
    const bool allLevels =
        allowMipmaps && imageHasLevels &&
        image->getMipLevelCount() == std::max(floorLog2(width), floorLog2(height));
    const uint32_t takenLevels =
        allLevels ? std::min(levelCount, image->getMipLevelCount() + 1) : 1;
    const uint32_t textureFormat = texture->getPixelFormat();
    // The pixels are always copied: the image stays the caller's, and the
    // texture may keep its client data past the upload.
    {
        // These branches only write to the log. Equal and different formats both go through
        // convert below, which is given the pitch of both sides.
        if (textureFormat != imageFormat) {
            logf(ELL_INFORMATION,
                 "adding texture %s: slow path pixel format conversion from %s to %s",
                 getLoggedTextureName(name).c_str(), formatNameOrUnknown(imageFormat),
                 formatNameOrUnknown(textureFormat));
        } else if ((creationFlags_ & kKeepClientData) == 0 &&
                   (texture->getPitch() != image->getPitch() ||
                    (levelCount >= 2 && texture->getClientDataSize() != image->getDataSize()))) {
            logf(ELL_WARNING, "adding texture %s: repacking", name);
        }
        const bool onlyLevel0 = takenLevels == 1;
        texture->setData(nullptr, true, onlyLevel0);
        const uint32_t faceSize =
            onlyLevel0 ? texture->getLevelSize(0) : texture->getClientDataSize();
        // Zeroed, and at least one byte long. Nothing here deletes the block, as setData hands it
        // to the texture; it must be in place before map can give out level addresses.
        texture->setData(new uint8_t[std::max(faceSize, 1u)](), true, onlyLevel0);
        for (uint32_t level = 0; level < takenLevels; ++level) {
            const uint8_t* source = image->getLevelData(level);
            uint8_t* destination = static_cast<uint8_t*>(texture->map(2, 0, level));
            // Sides stop at 1: level 7 of 256x64 is 2x1, since 64 >> 7 is 0.
            const uint32_t levelWidth = std::max(width >> level, 1u);
            const uint32_t levelHeight = std::max(height >> level, 1u);
            const bool converted =
                source != nullptr && destination != nullptr &&
                pixel_format::convert(imageFormat, source,
                                      pixel_format::computePitch(imageFormat, levelWidth),
                                      textureFormat, destination, texture->getLevelPitch(level),
                                      levelWidth, levelHeight, false, 0);
            // Unmapped before the result is looked at, so that the early return below does not
            // leave the texture mapped.
            if (destination != nullptr) {
                texture->unmap();
            }
            if (!converted) {
                return {};
            }
        }
    }
    // Comes after the last level is written, because this bind can drop the client data that the
    // loop filled.
    if ((creationFlags_ & kUploadNow) != 0) {
        uint32_t mode = ETBF_STAMP;
        if ((creationFlags_ & kKeepClientData) == 0) {
            mode |= ETBF_DROP_CLIENT_DATA;
        }
        texture->bind(mode, 0);
    }
    texture->getState().lastUsedFrame = getCurrentFrame();
    texture->getState().stateFlags |= ETXS_STAMPED;
    return texture;
}

// Made on the first request and kept in defaults_, so later calls return the same texture. `kind`
// and `type` are used as array indices, hence the range test first.
boost::intrusive_ptr<ITexture> CTextureManager::getDefaultTexture(uint32_t kind, uint32_t type) {
    if (kind > EDT_BIND_FAILED || type >= ETT_COUNT) {
        return {};
    }
    kqf::ScopedLock<kqf::Mutex> guard(lock_);
    if (defaults_[kind][type]) {
        return defaults_[kind][type];
    }
    CScopedLogLevel quiet(4);
    char name[64];
    std::snprintf(name, sizeof name, "%s-%s", kDefaultPrefixes[kind], getTextureTypeName(type));
    for (char* p = name; *p != '\0'; ++p) {
        *p = *p == ' ' ? '-' : char(std::tolower(static_cast<unsigned char>(*p)));
    }
    STextureDescription description;
    description.type = type;
    description.pixelFormat = EPF_R8G8B8A8;
    description.width = description.height = description.depth = 1;
    bool created = false;
    boost::intrusive_ptr<ITexture> texture = addTexture(name, description, true, &created);
    // A reused texture keeps its pixels. That happens when releaseDefaultTextures emptied the cell
    // while someone still held the texture, so its name stayed registered.
    if (texture && created && texture->hasState()) {
        const uint32_t faces = type == ETT_CUBE_MAP ? 6 : 1;
        const uint32_t stride = texture->getFaceStride();
        const uint32_t size = texture->getClientDataSize();
        // The last face starts at stride * (faces - 1) and takes 4 bytes, so the buffer is at
        // least that long even if the reported size is smaller. With a stride of 4 a cube needs 4
        // * 5 + 4 = 24 bytes.
        auto* pixels = new uint8_t[std::max(size, stride * (faces - 1) + 4)]();
        for (uint32_t face = 0; face < faces; ++face) {
            std::memcpy(pixels + face * stride, kDefaultColors[kind], 4);
        }
        texture->setData(pixels, true, false);
        texture->setMinFilter(ETFT_NEAREST);
        texture->setMagFilter(ETFT_NEAREST);
    }
    // A failed creation stores an empty pointer, so the next request tries again.
    defaults_[kind][type] = texture;
    return texture;
}

// ---- Images ----

Ref<CImage> CTextureManager::readImageFile(const char* path) {
    Ref<io::IReadFile> file;
    if (path != nullptr && fileSystem_) {
        file = fileSystem_->createAndOpenFile(path);
    }
    if (!file) {
        logWithHint("Could not open file of image", path ? path : "", ELL_WARNING);
        return {};
    }
    return readImageFile(file.get());
}

Ref<CImage> CTextureManager::readImageFile(io::IReadFile* file) {
    if (file == nullptr) {
        return {};
    }
    // Decodes to a plain image and registers nothing. Readers that cannot produce an image are
    // refused, and the header check precedes loadImage so that an oversized picture is not
    // decoded.
    IImageReader* reader = findReader(file, file->getFileName());
    if (reader == nullptr || !reader->canLoadImage() || !acceptsImageFile(reader, file)) {
        return {};
    }
    return Ref<CImage>(reader->loadImage(file), false);
}

// Tests the sides against the driver's limit, then the bytes against the whole budget, then
// against what the registered textures leave of it. The first failure is logged and refuses the
// picture.
bool CTextureManager::acceptsImageSize(const char* fileName, const STextureDescription& d,
                                       bool decodedWhole) const {
    fileName = fileName != nullptr ? fileName : "";
    core::dimension2d<uint32_t> largest(kMaxTextureSide, kMaxTextureSide);
    if (driver_ != nullptr) {
        const core::dimension2d<uint32_t> limit = driver_->getLimits().maxTextureSize;
        // A driver limit of 0 counts as not given; taken literally it would refuse every picture
        // that has a pixel. Larger limits are capped at kMaxTextureSide.
        largest.width = limit.width != 0 ? std::min(limit.width, kMaxTextureSide) : kMaxTextureSide;
        largest.height =
            limit.height != 0 ? std::min(limit.height, kMaxTextureSide) : kMaxTextureSide;
    }
    if (d.width > largest.width || d.height > largest.height) {
        logf(ELL_ERROR,
             "loading %s: image of %ux%u is larger than this device's largest texture, "
             "%ux%u; not loaded",
             fileName, d.width, d.height, largest.width, largest.height);
        return false;
    }
    // Formats the reader leaves unknown are sized as 32-bit pixels, what
    // the decoders give them; so is every image decoded whole, which the
    // decoders expand (grey to colour, compressed blocks to pixels).
    const uint32_t depth = std::max(d.depth, 1u);
    const uint32_t format = d.pixelFormat < EPF_UNKNOWN ? d.pixelFormat : EPF_A8R8G8B8;
    uint64_t bytes = pixel_format::computeImageSize64(format, d.width, d.height, depth);
    if (decodedWhole) {
        // The maximum keeps formats wider than 32 bits at their larger size. A 1024x1024 picture
        // stored at half a byte per pixel takes 512 KiB, but counts as 4 MiB when decoded whole.
        bytes = std::max(bytes,
                         pixel_format::computeImageSize64(EPF_A8R8G8B8, d.width, d.height, depth));
    }
    bytes *= d.type == ETT_CUBE_MAP ? 6 : 1;
    if (bytes > imageByteLimit_) {
        logf(ELL_ERROR,
             "loading %s: image of %ux%u takes %llu bytes decoded, more than the "
             "texture budget of %llu; not loaded",
             fileName, d.width, d.height, static_cast<unsigned long long>(bytes),
             static_cast<unsigned long long>(imageByteLimit_));
        return false;
    }
    // Each picture within the budget is not enough: a bundle of pictures
    // each just under it would take the budget many times over. What the
    // textures already made hold is taken off first.
    const uint64_t used = registeredTextureBytes();
    // Clamped at 0, as the unsigned difference would wrap to a huge number once the textures
    // exceed the limit. With a limit of 100 MB and 70 MB in use, a 40 MB picture passes the test
    // above and fails here.
    const uint64_t left = used < imageByteLimit_ ? imageByteLimit_ - used : 0;
    if (bytes > left) {
        logf(ELL_ERROR,
             "loading %s: image of %ux%u takes %llu bytes decoded, more than the %llu the "
             "texture budget of %llu has left; not loaded",
             fileName, d.width, d.height, static_cast<unsigned long long>(bytes),
             static_cast<unsigned long long>(left),
             static_cast<unsigned long long>(imageByteLimit_));
        return false;
    }
    return true;
}

// Adds up the registry anew on each call, so no running total has to be kept in step with loads
// and evictions.
uint64_t CTextureManager::registeredTextureBytes() const {
    kqf::ScopedLock<kqf::Mutex> guard(lock_);
    uint64_t total = 0;
    for (uint16_t id : registry_.getIds()) {
        // Render targets follow the screen, not the files: a screen larger
        // than the budget must not leave no room for any picture.
        boost::intrusive_ptr<ITexture> texture = registry_.get(id);
        if (!texture || (texture->hasState() && texture->isRenderTarget())) {
            continue;
        }
        // A streamed texture holds its chain only while its data is resident
        // or on its way; one with only its header read, or evicted, holds
        // nothing, and the residency policy makes room by evicting.
        const std::shared_ptr<STextureResidency> residency = findTextureResidency(texture.get());
        // Both flags must be clear for a texture to be left out: one that is still loading counts
        // already, since its memory is about to be used. A texture without a residency record is
        // counted too.
        if (residency && !residency->dataPresent.load(std::memory_order_acquire) &&
            !residency->loading.load(std::memory_order_acquire)) {
            continue;
        }
        total += CTextureMemoryBudget::getCountedSize(texture.get());
    }
    return total;
}

// Meant for pictures that will be decoded whole, hence the `true` passed to acceptsImageSize. The
// file returns to its old position even if the header is corrupt, so that loadImage can start from
// there.
bool CTextureManager::acceptsImageFile(IImageReader* reader, io::IReadFile* file) const {
    if (reader == nullptr || file == nullptr) {
        return false;
    }
    STextureDescription description;
    description.type = ETT_2D;
    description.pixelFormat = EPF_A8R8G8B8;
    description.layout = ETL_LINEAR;
    description.width = description.height = description.depth = 1;
    const int64_t position = file->getPos();
    const bool header = reader->readHeader(file, description);
    file->seek(position);
    if (!header) {
        logf(ELL_ERROR, "loading %s: corrupt header", file->getFileName());
        return false;
    }
    return acceptsImageSize(file->getFileName(), description, true);
}

// Writers are chosen by the path's extension. If opening or writing fails, the next writer that
// takes the extension gets a newly opened file; false means that none succeeded.
bool CTextureManager::writeImageFile(CImage* image, const char* path, uint32_t parameter) {
    if (image == nullptr || path == nullptr || !fileSystem_) {
        return false;
    }
    for (const Ref<IImageWriter>& writer : writers_) {
        if (!writer->acceptsWriteExtension(path)) {
            continue;
        }
        Ref<io::IWriteFile> file = fileSystem_->createWriteFile(path, false, false);
        if (file && writer->writeImage(file.get(), image, parameter)) {
            return true;
        }
    }
    return false;
}

// ---- Colour key ----

void CTextureManager::applyColorKey(ITexture* texture, uint32_t color) {
    // The low byte of `color` is red, then come green and blue; the top byte is ignored.
    applyKey(texture, false, color, 0, 0);
}

void CTextureManager::applyColorKeyFromPixel(ITexture* texture,
                                             const core::dimension2d<int32_t>& position) {
    // The dimension serves as a point here: width is x and height is y.
    applyKey(texture, true, 0, position.width, position.height);
}

void CTextureManager::applyKey(ITexture* texture, bool fromPixel, uint32_t color, int32_t x,
                               int32_t y) {
    if (texture == nullptr || !texture->hasState()) {
        return;
    }
    const uint32_t format = texture->getPixelFormat();
    // The key building below has the bit layouts of these two formats built in, so a further
    // format needs its own branch there.
    if (format != EPF_A1R5G5B5 && format != EPF_A8R8G8B8) {
        log("Error: Unsupported texture color format for making color key channel.", ELL_ERROR);
        return;
    }
    auto* data = static_cast<uint8_t*>(texture->map(2, 0, 0));
    if (data == nullptr) {
        log("Could not lock texture for making color key channel.", ELL_ERROR);
        return;
    }
    const uint32_t pitch = texture->getPitch();
    const uint32_t height = texture->getHeight();
    const uint32_t width = texture->getWidth();
    if (format == EPF_A1R5G5B5) {
        uint16_t key = 0;
        if (fromPixel) {
            // Read before clearKeyedPixels starts, as that pass overwrites the pixel the key comes
            // from.
            key = keyPixelAt<uint16_t>(data, width, height, pitch, x, y);
        } else {
            const uint32_t r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
            // Each channel loses its low 3 bits, so near colours share a key: red 0x40 and 0x47
            // both give 8. Color 0xFF8040 gives 8 << 10 | 16 << 5 | 31 = 0x221F, and
            // clearKeyedPixels adds the alpha bit.
            key = uint16_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
        }
        clearKeyedPixels<uint16_t>(data, height, pitch, key, 0x8000);
    } else {
        // Alpha is the lowest byte here, so the colour moves up by 8 bits and its own top byte
        // falls out: 0xFF8040 becomes 0xFF8040FF.
        const uint32_t key = fromPixel ? keyPixelAt<uint32_t>(data, width, height, pitch, x, y)
                                       : (color << 8) | 0xFF;
        clearKeyedPixels<uint32_t>(data, height, pitch, key, 0xFF);
    }
    texture->unmap();
}

}  // namespace vertix::video
