// The engine's texture as the rest of the engine holds it: a named,
// reference-counted object that the texture manager may register under a
// 16-bit id. Drivers derive their own texture classes from it and add the
// GPU side.
//
// Textures are held through `boost::intrusive_ptr<ITexture>`. The release
// rule differs from other engine objects: when the count is 2 and the
// texture is registered, the only other holder is the manager, so the
// releasing holder removes the texture from the manager first; the last
// holder besides the manager thereby takes the texture out of the registry.
//
// A texture made by a driver carries a shared state record: its description
// packed into the sampler words, the host copy of its pixels (the client
// data) with one dirty bit per face and level, and the sampling parameters
// with one dirty bit each. The driver's class sends what is dirty at the
// next bind.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "vertix/video/pixel_format.h"

namespace vertix::io {
class IAttributes;
}

namespace vertix::video {

class CTextureManager;
class IVideoDriver;
class ITexture;
struct STextureResidency;

void intrusive_ptr_add_ref(const ITexture* texture);
void intrusive_ptr_release(const ITexture* texture);

inline constexpr uint16_t kInvalidTextureId = 0xFFFF;

enum E_TEXTURE_TYPE : uint32_t {
    ETT_1D = 0,
    ETT_2D = 1,
    ETT_3D = 2,
    ETT_CUBE_MAP = 3,
    ETT_RECTANGLE = 4,
    ETT_SHADOW_2D = 5,
    ETT_SHADOW_CUBE = 6,
    ETT_PROJECTION = 7,
    ETT_COUNT = 8,
};

enum E_TEXTURE_LAYOUT : uint32_t {
    ETL_LINEAR = 0,
    ETL_LINEAR_UNIFORM_PITCH = 1,
    ETL_TILED_32 = 2,
    ETL_SWIZZLED = 3,
    ETL_PSP2_RAW = 4,
};

enum E_TEXTURE_FILTER : uint32_t {
    ETFT_NEAREST = 0,
    ETFT_LINEAR = 1,
    ETFT_NEAREST_MIPMAP_NEAREST = 2,
    ETFT_LINEAR_MIPMAP_NEAREST = 3,
    ETFT_NEAREST_MIPMAP_LINEAR = 4,
    ETFT_LINEAR_MIPMAP_LINEAR = 5,
};

enum E_TEXTURE_WRAP : uint32_t {
    ETW_REPEAT = 0,
    ETW_CLAMP = 1,
    ETW_CLAMP_TO_EDGE = 2,
    ETW_CLAMP_TO_BORDER = 3,
    ETW_MIRROR = 4,
};

// Bind flags of ITexture::bind.
enum E_TEXTURE_BIND_FLAG : uint32_t {
    ETBF_DROP_CLIENT_DATA = 0x1,
    ETBF_WAIT = 0x2,
    ETBF_STAMP = 0x4,
    ETBF_NO_WARM_UP = 0x8,
};

// Dirty flags of the state record.
enum E_TEXTURE_DIRTY : uint16_t {
    ETD_DATA = 0x0002,
    ETD_RELOAD = 0x0004,
    ETD_DROP_AFTER_UPLOAD = 0x0008,
    ETD_STAMP = 0x0010,
    ETD_MIN_FILTER = 0x0020,
    ETD_MAG_FILTER = 0x0040,
    ETD_WRAP_S = 0x0080,
    ETD_WRAP_T = 0x0100,
    ETD_WRAP_R = 0x0200,
    ETD_ANISOTROPY = 0x0400,
    ETD_LOD_BIAS = 0x0800,
    ETD_MIN_LOD = 0x1000,
    ETD_MAX_LOD = 0x2000,
    ETD_COMPARE_MODE = 0x4000,
    ETD_COMPARE_FUNC = 0x8000,
    ETD_SAMPLER = 0xFFE0,
};

// State flags of the state record.
enum E_TEXTURE_STATE : uint8_t {
    ETXS_OWNS_DATA = 0x01,
    ETXS_LEVEL0_ONLY = 0x02,
    ETXS_RENDER_TARGET = 0x04,
    ETXS_BOUND = 0x08,
    ETXS_FAILED = 0x10,
    ETXS_API_MAPPED = 0x20,
    ETXS_LEVEL0_MAPPED = 0x40,
    ETXS_STAMPED = 0x80,
};

// What a driver is asked to create.
struct STextureDescription {
    uint32_t type = ETT_2D;
    uint32_t pixelFormat = EPF_UNKNOWN;
    uint32_t layout = ETL_LINEAR;
    // E_BUFFER_USAGE; 9 (none) keeps no usage bits.
    uint32_t usage = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 1;
    uint8_t mipmaps = 0;
    uint8_t renderTarget = 0;
    // The texture manager keeps the texture in its list of tracked textures.
    uint8_t tracked = 0;
    // Bit 0 chooses the driver's memory counter that the texture counts in.
    uint8_t memoryCategory = 0;
};
using STextureDesc = STextureDescription;

const char* getTextureTypeName(uint32_t type);
const char* getTextureLayoutName(uint32_t layout);
const char* getTextureFilterName(uint32_t filter);
const char* getTextureWrapName(uint32_t wrap);
// A texture's name as the log prints it: the address a runtime texture's
// name ends with ("swf_<label>_0x<address>") is left out, so that the lines
// of two runs read alike.
std::string getLoggedTextureName(const char* name);
inline bool isMipmapFilter(uint32_t filter) {
    return filter >= ETFT_NEAREST_MIPMAP_NEAREST;
}

class ITexture {
public:
    // The state a texture shares with the driver's upload code.
    struct SState {
        std::string source;
        int64_t sourceValue0 = 0;
        int64_t sourceValue1 = -1;
        uint8_t* clientData = nullptr;
        // levelCount + 1 offsets inside one face, then the level-dirty words.
        uint32_t* levelTable = nullptr;
        IVideoDriver* driver = nullptr;
        boost::intrusive_ptr<ITexture> alphaTexture;
        uint32_t samplerWord = 0;
        uint32_t secondWord = 0;
        uint16_t dirtyFlags = 0;
        uint8_t stateFlags = 0;
        uint8_t mapState = 0;
        uint8_t mappedLevel = 0;
        uint8_t levelCount = 1;
        float anisotropy = 1.0f;
        float lodBias = 0.0f;
        float minLOD = 0.0f;
        float maxLOD = 0.0f;
        uint32_t creationStamp = 0;
        uint32_t frameStamp = 0;
        uint32_t lastUsedFrame = 0;
        // The loading road's record (texture_loading.h), made on first use.
        std::shared_ptr<STextureResidency> residency;
    };

    // A bare registry entry without pixel state (tests, placeholders).
    explicit ITexture(const char* name) : name_(name ? name : "") {}
    // A driver texture: builds the state from the description.
    ITexture(const char* name, IVideoDriver* driver, const STextureDescription& description,
             uint32_t requestedFormat, uint32_t requestedLayout);
    ITexture(const ITexture&) = delete;
    ITexture& operator=(const ITexture&) = delete;

    void grab() const { refCount_.fetch_add(1, std::memory_order_relaxed); }
    // Takes a reference unless the count has reached zero (the texture is
    // being destroyed); true when one was taken. For holders of plain
    // pointers, such as the memory budget, that must not revive a dying
    // texture.
    bool tryGrab() const;
    // Releases one reference (see the header comment). Answers true when
    // the texture was destroyed.
    bool drop() const;
    int32_t getReferenceCount() const { return refCount_.load(std::memory_order_relaxed); }

    const std::string& getName() const { return name_; }
    // The registry id, kInvalidTextureId when not registered.
    uint16_t getId() const { return id_.load(std::memory_order_relaxed); }

    // How texture coordinates must be scaled and offset to address this
    // texture's image (an atlas or split texture answers its own part).
    virtual void getTextureCoordinateScaleOffset(float scale[3], float offset[2]) const {
        scale[0] = scale[1] = scale[2] = 1.0f;
        offset[0] = offset[1] = 0.0f;
    }

    // A texture that is one region of a larger atlas texture: the atlas that
    // holds it (null for an ordinary texture) and the region's place in the
    // atlas's coordinates. Whoever packs the atlas records the part once,
    // before the texture is drawn; drawing code binds the atlas in its place
    // and moves the part's coordinates into the region. The part holds a
    // reference to its atlas, which the release rule above does not tell
    // from any other holder's.
    ITexture* getAtlas() const { return atlas_.get(); }
    void getAtlasRegion(float& offsetU, float& offsetV, float& scaleU, float& scaleV) const {
        offsetU = atlasRegion_[0];
        offsetV = atlasRegion_[1];
        scaleU = atlasRegion_[2];
        scaleV = atlasRegion_[3];
    }
    // Null `atlas` makes the texture an ordinary one again (region 0, 0, 1, 1).
    void setAtlasRegion(ITexture* atlas, float offsetU, float offsetV, float scaleU, float scaleV);

    // ---- Description and sizes (driver textures only) ----

    bool hasState() const { return state_ != nullptr; }
    SState& getState() { return *state_; }
    const SState& getState() const { return *state_; }
    uint32_t getType() const { return state_ ? (state_->samplerWord & 7u) : ETT_2D; }
    uint32_t getLayout() const { return (state_->samplerWord >> 3) & 7u; }
    uint32_t getPixelFormat() const { return (state_->samplerWord >> 6) & 0x7Fu; }
    uint32_t getRequestedPixelFormat() const { return state_->secondWord & 0x7Fu; }
    uint32_t getWidth() const { return width_; }
    uint32_t getHeight() const { return height_; }
    uint32_t getDepth() const { return depth_; }
    uint32_t getLevelCount() const { return state_->levelCount; }
    uint32_t getFaceCount() const { return getType() == ETT_CUBE_MAP ? 6u : 1u; }
    bool isBound() const { return (state_->stateFlags & ETXS_BOUND) != 0; }
    bool hasFailed() const { return (state_->stateFlags & ETXS_FAILED) != 0; }
    bool isLevel0Only() const { return (state_->stateFlags & ETXS_LEVEL0_ONLY) != 0; }
    bool isRenderTarget() const { return (state_->stateFlags & ETXS_RENDER_TARGET) != 0; }
    // Data or sampling parameters wait for the next bind.
    bool hasPendingChanges() const { return (state_->dirtyFlags & (ETD_DATA | ETD_SAMPLER)) != 0; }
    uint32_t getMemoryCategory() const { return (state_->secondWord >> 16) & 0xFFu; }
    IVideoDriver* getDriver() const { return state_ ? state_->driver : nullptr; }
    uint32_t getMinFilter() const { return (state_->samplerWord >> 17) & 7u; }
    uint32_t getMagFilter() const { return (state_->samplerWord >> 20) & 7u; }
    uint32_t getWrap(uint32_t axis) const { return (state_->samplerWord >> (23 + 3 * axis)) & 7u; }
    float getAnisotropy() const { return state_->anisotropy; }
    float getMaxLOD() const { return state_->maxLOD; }
    // True when the level-dirty bit of (face, level) is set.
    bool isLevelDirty(uint32_t face, uint32_t level) const;
    // Bytes between two faces of the client data.
    uint32_t getFaceStride() const;

    void getDescription(STextureDescription& out) const;
    void getDescriptor(STextureDescription& out) const { getDescription(out); }
    bool isPowerOfTwo() const;

    virtual void setData(void* data, bool takeOwnership, bool level0Only);
    virtual uint32_t getClientMemorySize() const;
    virtual uint32_t getDataSize(bool currentFormat, bool withCompanion) const;
    virtual uint32_t getClientDataSize() const;
    virtual uint32_t getFaceDataSize() const;
    virtual uint32_t getLevelSize(uint32_t level) const;
    virtual uint32_t getPitch() const;
    virtual uint32_t getLevelPitch(uint32_t level) const;
    virtual uint32_t getSlicePitch() const;
    virtual uint32_t getLevelSlicePitch(uint32_t level) const;
    virtual void* map(uint32_t access, uint32_t face, uint32_t level);
    virtual void* getData() const { return state_ ? state_->clientData : nullptr; }
    virtual void* getLevelData(uint32_t level) const;
    virtual void* getFaceLevelData(uint32_t face, uint32_t level) const;
    // The API's own handle where the API has one besides the name; none here.
    virtual uint64_t getApiHandle() const { return 0; }

    void markDataDirty(bool force);
    void unmap();
    // Uploads when needed (E_TEXTURE_BIND_FLAG); see the driver's class.
    void bind(uint32_t flags, uint32_t timeout);
    bool unbind(uint32_t reason, uint32_t extra);
    // New storage for a changed description, keeping the id and sampling.
    void reset(const STextureDescription& description, uint32_t requestedFormat,
               uint32_t requestedLayout);

    void setMinFilter(uint32_t filter);
    void setMagFilter(uint32_t filter);
    void setWrap(uint32_t axis, uint32_t mode);
    void setAnisotropy(float value);
    void setMaxLOD(float value);
    void setLODBias(float value) {
        if (value != state_->lodBias) {
            state_->lodBias = value;
            state_->dirtyFlags |= ETD_LOD_BIAS;
        }
    }
    void setMinLOD(float value) {
        if (value != state_->minLOD) {
            state_->minLOD = value;
            state_->dirtyFlags |= ETD_MIN_LOD;
        }
    }
    float getLODBias() const { return state_->lodBias; }
    float getMinLOD() const { return state_->minLOD; }
    // The frame of the last load or upload, and whether the data is present.
    uint32_t getLastUseStamp() const { return state_->lastUsedFrame; }
    bool isDataPresent() const { return (state_->stateFlags & ETXS_STAMPED) != 0; }
    // The client data (the copy of all levels and faces): `keepMipmaps`
    // holds only level 0 of a chain, for the GPU to build the rest.
    void setClientData(void* data, bool takeOwnership, bool keepMipmaps) {
        setData(data, takeOwnership, keepMipmaps);
    }
    // The driver upload (E_TEXTURE_BIND_FLAG mode) and the release of the
    // GPU storage.
    void upload(uint32_t mode) { bind(mode, 0); }
    bool releaseGpu(uint32_t mode) { return unbind(mode, 0); }
    void copySamplingState(const ITexture& other);
    bool setAlphaTexture(ITexture* texture, uint32_t channel);
    void setSourceInfo(const char* text, int64_t value0, int64_t value1);
    // The state dump (description, sizes, bind status, then the group
    // "Sampling State"), and the sampling state read back from such a dump.
    void serializeAttributes(io::IAttributes* attributes) const;
    void deserializeAttributes(io::IAttributes* attributes);
    // Lets the driver's upload generate the chain after level 0 arrived.
    void generateMipmapsNow() { generateMipmapsImpl(); }

protected:
    virtual ~ITexture();

    void initialize(const STextureDescription& description, uint32_t requestedFormat,
                    uint32_t requestedLayout);

    // Maps (face, level) of the client data, allocating a zeroed block when
    // there is none and nothing to reload from; with `who`, that allocation
    // is logged as a warning under that name ("reallocating client data").
    void* mapClientBlock(uint32_t access, uint32_t face, uint32_t level, const char* who = nullptr);
    // A registered texture without data reloads it from its recorded source
    // when its manager asks for that (reload on map).
    void reloadForMap();

    // The driver's side. Textures without one answer neutrally.
    virtual bool bindImpl(uint32_t /*flags*/, uint32_t /*timeout*/) { return false; }
    virtual bool unbindImpl(uint32_t /*reason*/, uint32_t /*extra*/) { return true; }
    virtual void* mapImpl(uint32_t /*access*/, uint32_t /*face*/, uint32_t /*level*/) {
        return nullptr;
    }
    virtual void unmapImpl() {}
    virtual void* getApiMappedData() const { return nullptr; }
    virtual void generateMipmapsImpl() {}
    virtual void onStorageReleased() {}
    virtual void onUploaded() {}

    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t depth_ = 1;
    SState* state_ = nullptr;

private:
    friend class CTextureManager;

    void freeStorage();

    mutable std::atomic<int32_t> refCount_{0};
    std::string name_;
    boost::intrusive_ptr<ITexture> atlas_;
    float atlasRegion_[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    // Written by the manager under its lock. A release reads them without
    // it (the manager checks again under the lock), while another thread
    // may clear them, hence atomics.
    std::atomic<uint16_t> id_{kInvalidTextureId};
    std::atomic<CTextureManager*> manager_{nullptr};
};

inline void intrusive_ptr_add_ref(const ITexture* texture) {
    texture->grab();
}
inline void intrusive_ptr_release(const ITexture* texture) {
    texture->drop();
}

}  // namespace vertix::video
