/*
 * Keeps a texture's description, sampling state and optional client-side pixel block, and moves
 * them through mapping, binding, resetting and release. Sampler settings are packed into bit
 * fields, and changing one sets a dirty flag so that a later bind knows what to send. Pixel data
 * is either a block held here or, for a bound texture without one, reached through the derived
 * class's map functions. One allocated table holds both the level offsets and the per-level dirty
 * bits, so the level count and the table must agree. Reference counting cooperates with the
 * texture manager, which holds a reference of its own.
 */
#include "vertix/video/texture.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>

#include "kqf/thread.h"
#include "vertix/io/attributes.h"
#include "vertix/logger.h"
#include "vertix/video/buffer.h"
#include "vertix/video/pixel_format_desc.h"
#include "vertix/video/texture_manager.h"
#include "vertix/video/video_driver.h"

namespace vertix::video {

namespace {

// Entries are indexed by the enum value, so their order has to follow the enum; the literal lists
// below repeat the same order for reading and writing attributes.
constexpr const char* kTextureTypeNames[ETT_COUNT] = {
    "1D", "2D", "3D", "Cube Map", "Rectangle", "Shadow 2D", "Shadow Cube", "Projection"};
constexpr const char* kTextureLayoutNames[5] = {"Linear", "Linear Uniform Pitch", "Tiled 32",
                                                "Swizzled", "PSP2 Raw"};
constexpr const char* kTextureFilterNames[6] = {"Nearest",
                                                "Linear",
                                                "Nearest Mipmap Nearest",
                                                "Linear Mipmap Nearest",
                                                "Nearest Mipmap Linear",
                                                "Linear Mipmap Linear"};
constexpr const char* kTextureWrapNames[5] = {"Repeat", "Clamp", "Clamp to Edge", "Clamp to Border",
                                              "Mirror"};
constexpr uint32_t kFaceAlignment = 128;
// Null-terminated literal lists for the attribute dump.
constexpr const char* kTypeLiterals[] = {
    "1D", "2D", "3D", "Cube Map", "Rectangle", "Shadow 2D", "Shadow Cube", "Projection", nullptr};
constexpr const char* kLayoutLiterals[] = {
    "Linear", "Linear Uniform Pitch", "Tiled 32", "Swizzled", "PSP2 Raw", nullptr};
constexpr const char* kFilterLiterals[] = {"Nearest",
                                           "Linear",
                                           "Nearest Mipmap Nearest",
                                           "Linear Mipmap Nearest",
                                           "Nearest Mipmap Linear",
                                           "Linear Mipmap Linear",
                                           nullptr};
constexpr const char* kWrapLiterals[] = {"Repeat",          "Clamp",  "Clamp to Edge",
                                         "Clamp to Border", "Mirror", nullptr};
constexpr const char* kCompareLiterals[] = {"never",    "less",   "equal",  "lequal", "greater",
                                            "notequal", "gequal", "always", nullptr};

// Zero passes as well, because 0 - 1 wraps to all ones and the AND gives 0. For 6 the test is 6 &
// 5 = 4, so it fails.
bool isPowerOfTwoOrZero(uint32_t v) {
    return (v & (v - 1)) == 0;
}

// Rounds up to a multiple of 128: 130 becomes 256, while 128 stays 128. The mask trick needs the
// alignment to be a power of two.
uint32_t alignFace(uint32_t size) {
    return (size + kFaceAlignment - 1) & ~(kFaceAlignment - 1);
}

bool driverHas(const IVideoDriver* driver, uint32_t feature) {
    return driver != nullptr && driver->queryFeature(feature);
}

}  // namespace

const char* getTextureTypeName(uint32_t type) {
    return type < ETT_COUNT ? kTextureTypeNames[type] : "unknown";
}
const char* getTextureLayoutName(uint32_t layout) {
    return layout < 5 ? kTextureLayoutNames[layout] : "unknown";
}
const char* getTextureFilterName(uint32_t filter) {
    return filter < 6 ? kTextureFilterNames[filter] : "unknown";
}
const char* getTextureWrapName(uint32_t wrap) {
    return wrap < 5 ? kTextureWrapNames[wrap] : "unknown";
}

// Strips a trailing "_0x" suffix made of hex digits, so "brick_0x3fa0" is logged as "brick". The
// name is returned whole if nothing follows the marker or if any later character is neither a hex
// digit nor an x, as in "brick_0xzz".
std::string getLoggedTextureName(const char* name) {
    std::string text = name != nullptr ? name : "";
    const size_t at = text.rfind("_0x");
    if (at == std::string::npos || at + 3 == text.size()) {
        return text;
    }
    for (size_t i = at + 3; i < text.size(); ++i) {
        const char c = text[i];
        if (!std::isxdigit(static_cast<unsigned char>(c)) && c != 'x') {
            return text;
        }
    }
    text.resize(at);
    return text;
}

ITexture::ITexture(const char* name, IVideoDriver* driver, const STextureDescription& description,
                   uint32_t requestedFormat, uint32_t requestedLayout)
    : name_(name ? name : "") {
    state_ = new SState;
    state_->driver = driver;
    initialize(description, requestedFormat, requestedLayout);
}

ITexture::~ITexture() {
    if (state_ != nullptr) {
        freeStorage();
        delete state_;
        state_ = nullptr;
    }
}

void ITexture::setAtlasRegion(ITexture* atlas, float offsetU, float offsetV, float scaleU,
                              float scaleV) {
    // A texture holding itself would keep itself alive for ever.
    if (atlas == this) {
        atlas = nullptr;
    }
    atlas_ = atlas;
    // Without an atlas the region becomes the identity, offset 0 and scale 1, whatever the caller
    // passed.
    if (atlas == nullptr) {
        offsetU = offsetV = 0.0f;
        scaleU = scaleV = 1.0f;
    }
    atlasRegion_[0] = offsetU;
    atlasRegion_[1] = offsetV;
    atlasRegion_[2] = scaleU;
    atlasRegion_[3] = scaleV;
}

// Releases the client block first and the level table last. The table pointer is null afterwards,
// so initialize has to run before anything reads level offsets again.
void ITexture::freeStorage() {
    setData(nullptr, true, false);
    onStorageReleased();
    delete[] state_->levelTable;
    state_->levelTable = nullptr;
}

// Serves both construction and reset. The order matters: the dimensions come before the
// power-of-two test, and the sampler word is filled before setWrap changes fields in it and before
// the level sizes are computed from the pixel format.
void ITexture::initialize(const STextureDescription& description, uint32_t requestedFormat,
                          uint32_t requestedLayout) {
    SState& s = *state_;
    IVideoDriver* driver = s.driver;
    width_ = description.width;
    height_ = description.height;
    depth_ = description.type == ETT_3D ? description.depth : 1;
    bool mipmaps = description.mipmaps != 0;
    if (mipmaps && !isPowerOfTwo() && !driverHas(driver, EDF_TEXTURE_NPOT)) {
        logf(ELL_ERROR,
             "initializing texture %s: disabling mipmaps because driver does not support NPOT "
             "mipmaps",
             name_.c_str());
        mipmaps = false;
    }
    // The value 3 at bit 13 is what setAlphaTexture stores when there is no alpha texture.
    s.secondWord = (requestedFormat & 0x7Fu) | (requestedLayout & 7u) << 7 | 3u << 13 |
                   uint32_t(description.memoryCategory) << 16;
    s.clientData = nullptr;
    s.samplerWord = 0;
    id_ = kInvalidTextureId;
    s.dirtyFlags = 0xFFE2;
    s.stateFlags = description.renderTarget ? ETXS_RENDER_TARGET : 0;
    s.mapState = 0;
    s.mappedLevel = 0;
    uint32_t levels = 1;
    if (mipmaps) {
        // Counts the halvings of the largest dimension down to 1, plus level 0: for 256 x 64 that
        // is 1 + (31 - 23) = 9 levels. The 1 in the list keeps the argument of countl_zero above
        // zero when all sizes are zero.
        const uint32_t largest = std::max({width_, height_, depth_, 1u});
        levels = 1 + (31 - std::countl_zero(largest));
    }
    s.levelCount = static_cast<uint8_t>(levels);
    s.anisotropy = 1.0f;
    s.lodBias = 0.0f;
    s.minLOD = 0.0f;
    // Usage 9 is stored as 0; reset applies the same mapping when it compares descriptions,
    // otherwise such a texture would look changed each time.
    const uint32_t usage = description.usage == 9 ? 0 : (description.usage & 0xFu);
    const uint32_t minFilter = mipmaps ? ETFT_LINEAR_MIPMAP_NEAREST : ETFT_LINEAR;
    s.samplerWord = (description.type & 7u) | (description.layout & 7u) << 3 | usage << 13 |
                    (description.pixelFormat & 0x7Fu) << 6 | minFilter << 17 | ETFT_LINEAR << 20 |
                    ETW_CLAMP_TO_EDGE << 23 | ETW_CLAMP_TO_EDGE << 26 | ETW_CLAMP_TO_EDGE << 29;
    // Clamp to edge is written directly as the starting value because setWrap may refuse repeat
    // for sizes that are not powers of two. In that case the clamp simply stays.
    if (description.type != ETT_CUBE_MAP) {
        for (uint32_t axis = 0; axis < 3; ++axis) {
            setWrap(axis, ETW_REPEAT);
        }
    }
    s.maxLOD = float(levels - 1);
    // Offsets of the levels inside one face, then the level-dirty words.
    const uint32_t faces = getFaceCount();
    const uint32_t dirtyWords = (faces * levels + 31) / 32;
    delete[] s.levelTable;
    // The table has one offset per level, one closing offset with the total, and then the dirty
    // words, all zeroed. A cube map with 9 levels has 54 dirty bits, hence 2 words and 9 + 1 + 2 =
    // 12 entries.
    s.levelTable = new uint32_t[levels + 1 + dirtyWords]();
    uint32_t offset = 0;
    for (uint32_t level = 0; level < levels; ++level) {
        s.levelTable[level] = offset;
        offset +=
            pixel_format::computeLevelSize(getPixelFormat(), width_, height_, depth_, level, false);
    }
    s.levelTable[levels] = offset;
    // Forced, because there is no client block yet and markDataDirty would otherwise return
    // without marking anything.
    markDataDirty(true);
}

// Bits are laid out face by face. With 9 levels, face 4 level 2 is bit 38, which is bit 6 of word
// 1; the words begin right after the closing offset.
bool ITexture::isLevelDirty(uint32_t face, uint32_t level) const {
    const uint32_t bit = face * state_->levelCount + level;
    const uint32_t* words = state_->levelTable + state_->levelCount + 1;
    return ((words[bit / 32] >> (bit % 32)) & 1u) != 0;
}

// Distance between the starts of two faces in the client block. Full chains are padded to the face
// alignment, while level 0 only data is packed without padding.
uint32_t ITexture::getFaceStride() const {
    return isLevel0Only() ? getLevelSize(0) : alignFace(state_->levelTable[state_->levelCount]);
}

void ITexture::markDataDirty(bool force) {
    SState& s = *state_;
    if (s.clientData == nullptr && !force) {
        return;
    }
    s.dirtyFlags |= ETD_DATA;
    uint32_t* words = s.levelTable + s.levelCount + 1;
    const uint32_t faces = getFaceCount();
    // With only level 0 supplied, one bit per face is set, since the block has no bytes for the
    // smaller levels.
    if (isLevel0Only()) {
        for (uint32_t face = 0; face < faces; ++face) {
            const uint32_t bit = face * s.levelCount;
            words[bit / 32] |= 1u << (bit % 32);
        }
    } else {
        const uint32_t bits = faces * s.levelCount;
        for (uint32_t bit = 0; bit < bits; ++bit) {
            words[bit / 32] |= 1u << (bit % 32);
        }
    }
}

// Replaces the client block. With ownership the block is later freed with delete[] as uint8_t, so
// it must come from a matching new[]; without it the caller has to keep the memory alive until it
// is replaced. Passing the current pointer again frees nothing and marks nothing dirty, and only
// updates the flags.
void ITexture::setData(void* data, bool takeOwnership, bool level0Only) {
    if (state_ == nullptr) {
        return;
    }
    SState& s = *state_;
    uint8_t* block = static_cast<uint8_t*>(data);
    const bool changed = block != s.clientData;
    if (changed) {
        if ((s.stateFlags & ETXS_OWNS_DATA) != 0) {
            delete[] s.clientData;
        }
        s.clientData = block;
    }
    // The request is ignored for a texture with a single level, where level 0 already is the whole
    // chain.
    const bool level0 = level0Only && s.levelCount >= 2;
    if (block != nullptr) {
        s.stateFlags =
            takeOwnership ? (s.stateFlags | ETXS_OWNS_DATA) : (s.stateFlags & ~ETXS_OWNS_DATA);
        if (level0) {
            // Dirty bits left from a full chain are cleared on the switch, so that no smaller
            // level stays marked when the new block does not contain it.
            if (!isLevel0Only()) {
                const uint32_t words = (getFaceCount() * s.levelCount + 31) / 32;
                std::memset(s.levelTable + s.levelCount + 1, 0, words * sizeof(uint32_t));
            }
            s.stateFlags |= ETXS_LEVEL0_ONLY;
        } else {
            s.stateFlags &= ~ETXS_LEVEL0_ONLY;
        }
        if (changed) {
            markDataDirty(false);
        }
    } else {
        s.stateFlags |= ETXS_OWNS_DATA;
        // A bound texture that loses its block has nothing left to upload, so the data flag is
        // dropped. An unbound one keeps it.
        if (isBound()) {
            s.dirtyFlags &= ~ETD_DATA;
        }
        s.stateFlags =
            level0 ? (s.stateFlags | ETXS_LEVEL0_ONLY) : (s.stateFlags & ~ETXS_LEVEL0_ONLY);
    }
    // Level 0 only data relies on the driver to generate the other levels. The checks go from the
    // general feature to the compressed and sRGB ones, and a null reason means generation is
    // available.
    if ((s.dirtyFlags & ETD_DATA) != 0 && isLevel0Only()) {
        const uint32_t format = getPixelFormat();
        const char* reason = nullptr;
        if (!driverHas(s.driver, EDF_GENERATE_MIPMAP)) {
            reason = "";
        } else if (pixel_format::isCompressed(format) &&
                   !driverHas(s.driver, EDF_GENERATE_MIPMAP_COMPRESSED)) {
            reason = "compressed pixel format ";
        } else if ((pixel_format::getDesc(format).Flags & EPFF_SRGB) != 0 &&
                   !driverHas(s.driver, EDF_GENERATE_MIPMAP_SRGB)) {
            reason = "sRGB pixel format ";
        }
        if (reason != nullptr) {
            logf(ELL_ERROR,
                 "texture %s: disabling mipmaps for texture with level 0 only data because "
                 "%smipmap generation is not supported",
                 name_.c_str(), reason);
            s.levelCount = 1;
            s.stateFlags &= ~ETXS_LEVEL0_ONLY;
            if (getMinFilter() != ETFT_NEAREST) {
                s.samplerWord = (s.samplerWord & ~(7u << 17)) | ETFT_NEAREST << 17;
                s.dirtyFlags |= ETD_MIN_FILTER;
            }
        }
    }
}

uint32_t ITexture::getLevelSize(uint32_t level) const {
    if (state_ == nullptr || level >= state_->levelCount) {
        return 0;
    }
    // The closing offset in the table makes this work for the last level too, with no special
    // case.
    return state_->levelTable[level + 1] - state_->levelTable[level];
}

uint32_t ITexture::getFaceDataSize() const {
    return isLevel0Only() ? getLevelSize(0) : state_->levelTable[state_->levelCount];
}

uint32_t ITexture::getClientDataSize() const {
    const uint32_t face = getFaceDataSize();
    // In a cube map the first five faces take their aligned size and the last only its own bytes:
    // with 200 bytes per face that is 5 * 256 + 200 = 1480.
    return getType() == ETT_CUBE_MAP ? face + 5 * alignFace(face) : face;
}

// Reports zero unless the texture both holds a client block and carries the stamped flag, which
// bind sets.
uint32_t ITexture::getClientMemorySize() const {
    if (state_ == nullptr || state_->clientData == nullptr ||
        (state_->stateFlags & ETXS_STAMPED) == 0) {
        return 0;
    }
    return getClientDataSize();
}

uint32_t ITexture::getDataSize(bool currentFormat, bool /*withCompanion*/) const {
    if (state_ == nullptr || !isBound()) {
        return 0;
    }
    const uint32_t format = currentFormat ? getPixelFormat() : getRequestedPixelFormat();
    // Computed from the format rather than read from the level table, because the table describes
    // the current format only and the requested one may differ.
    return getFaceCount() * pixel_format::computeChainSize(format, width_, height_, depth_,
                                                           state_->levelCount, false);
}

uint32_t ITexture::getPitch() const {
    return pixel_format::computePitch(getPixelFormat(), width_);
}

uint32_t ITexture::getLevelPitch(uint32_t level) const {
    // In this layout the rows of smaller levels are spaced like those of level 0, so the level
    // width plays no part.
    if (getLayout() == ETL_LINEAR_UNIFORM_PITCH) {
        return getPitch();
    }
    return pixel_format::computePitch(getPixelFormat(), std::max(1u, width_ >> level));
}

uint32_t ITexture::getSlicePitch() const {
    return height_ * getPitch();
}

uint32_t ITexture::getLevelSlicePitch(uint32_t level) const {
    return std::max(1u, height_ >> level) * getLevelPitch(level);
}

void* ITexture::getLevelData(uint32_t level) const {
    if (state_ == nullptr || state_->clientData == nullptr || level >= state_->levelCount) {
        return nullptr;
    }
    return state_->clientData + state_->levelTable[level];
}

// Adds the face stride to the offset inside one face. Null comes back for a missing block as well
// as for a face or level out of range.
void* ITexture::getFaceLevelData(uint32_t face, uint32_t level) const {
    if (state_ == nullptr || state_->clientData == nullptr || level >= state_->levelCount ||
        face >= getFaceCount()) {
        return nullptr;
    }
    return state_->clientData + face * getFaceStride() + state_->levelTable[level];
}

// The low five bits of mapState count nested maps and the upper three hold the access of the first
// one. A nested map must name the same face and level, otherwise it gets null; its own access
// value is ignored. Each successful map needs its own unmap.
void* ITexture::map(uint32_t access, uint32_t face, uint32_t level) {
    if (state_ == nullptr || face >= getFaceCount() || level >= state_->levelCount) {
        return nullptr;
    }
    SState& s = *state_;
    const uint32_t count = s.mapState & 0x1Fu;
    if (count != 0) {
        // A count of 31 fills its field, and one more would carry into the access bits.
        if (face != (s.mappedLevel & 7u) || level != (s.mappedLevel >> 3u) || count == 0x1Fu) {
            return nullptr;
        }
        ++s.mapState;
        return (s.stateFlags & ETXS_API_MAPPED) != 0 ? getApiMappedData()
                                                     : getFaceLevelData(face, level);
    }
    // With no client block the pixels of a bound texture live only in the API object, so the
    // derived class maps that directly.
    if (s.clientData == nullptr && isBound()) {
        return mapImpl(access, face, level);
    }
    return mapClientBlock(access, face, level);
}

void ITexture::reloadForMap() {
    // The reload maps the texture to fill it; those inner maps take the
    // zeroed block below instead of reloading again.
    static thread_local bool reloading = false;
    CTextureManager* manager = manager_.load(std::memory_order_acquire);
    // Reloading needs a manager with a loader, the creation flag for it and a recorded source; if
    // any of these is missing the caller falls back to a zeroed block.
    if (reloading || manager == nullptr || manager->getLoader() == nullptr ||
        (manager->getCreationFlags() & ETCF_RELOAD_ON_MAP) == 0 || state_->source.empty()) {
        return;
    }
    reloading = true;
    manager->getLoader()->reloadTextureDirectly(this);
    reloading = false;
}

void* ITexture::mapClientBlock(uint32_t access, uint32_t face, uint32_t level, const char* who) {
    SState& s = *state_;
    if (s.clientData == nullptr) {
        // Must run before mapState is written below: the inner maps of the reload expect an
        // unmapped texture, and their unmap resets mapState to zero.
        reloadForMap();
    }
    if (s.clientData == nullptr) {
        // Nothing to reload from: the block starts zeroed, so a level the
        // caller leaves untouched uploads black rather than stale heap bytes.
        const uint32_t size = getClientDataSize();
        setData(new uint8_t[size](), true, isLevel0Only());
        if (who != nullptr) {
            // The other levels of a bound texture now upload that block.
            logWithHint(who, "reallocating client data", ELL_WARNING);
        }
    }
    // Access 2 on face 2, level 3 gives a mapState of 1 | 64 = 65 and a mappedLevel of 2 | 24 =
    // 26, the fields that map and unmap take apart again.
    s.mapState = uint8_t(1u | (access & 7u) << 5);
    s.mappedLevel = uint8_t((face & 7u) | level << 3);
    if (face == 0 && level == 0) {
        s.stateFlags |= ETXS_LEVEL0_MAPPED;
    }
    if (s.clientData != nullptr) {
        // The level is marked dirty at map time, before the caller has written anything, because
        // unmap does not mark it.
        s.dirtyFlags |= ETD_DATA;
        const uint32_t bit = face * s.levelCount + level;
        s.levelTable[s.levelCount + 1 + bit / 32] |= 1u << (bit % 32);
    }
    return getFaceLevelData(face, level);
}

void ITexture::unmap() {
    if (state_ == nullptr) {
        return;
    }
    SState& s = *state_;
    // Inner unmaps only lower the count; the pointer stays valid until the outermost one reaches
    // the code below.
    if ((s.mapState & 0x1Fu) >= 2) {
        --s.mapState;
        return;
    }
    if ((s.stateFlags & ETXS_API_MAPPED) != 0) {
        unmapImpl();
    }
    s.mappedLevel = 0;
    s.mapState = 0;
    s.stateFlags &= ~ETXS_LEVEL0_MAPPED;
}

void ITexture::bind(uint32_t flags, uint32_t timeout) {
    if (state_ == nullptr) {
        return;
    }
    SState& s = *state_;
    // A bound texture with only these three flags pending has nothing to send, so the call ends
    // here without looking at the flags argument.
    if (isBound() && (s.dirtyFlags & ~(ETD_RELOAD | ETD_DROP_AFTER_UPLOAD | ETD_STAMP)) == 0) {
        return;
    }
    // On failure the dirty flags remain untouched here, so the next bind tries again.
    if (!bindImpl(flags, timeout)) {
        return;
    }
    if ((flags & ETBF_STAMP) != 0 || (s.dirtyFlags & ETD_STAMP) != 0) {
        s.stateFlags |= ETXS_STAMPED;
    }
    s.dirtyFlags &= ~(ETD_DROP_AFTER_UPLOAD | ETD_STAMP);
    // One draw with a freshly uploaded texture lets the GL finish its own
    // preparation now rather than in the middle of a frame.
    IVideoDriver* driver = s.driver;
    if (driver == nullptr || !driver->queryFeature(EDF_START_OPTION_128)) {
        return;
    }
    if ((flags & ETBF_NO_WARM_UP) != 0 ||
        ((driver->getFlags() & EDFL_COMMITTING) != 0 && kqf::Thread::IsMainThread())) {
        return;
    }
    // The smart pointer takes a reference of its own for the call, so the texture has to be held
    // by someone else already; otherwise releasing it would destroy the object.
    driver->warmUpTexture(boost::intrusive_ptr<ITexture>(this));
}

bool ITexture::unbind(uint32_t reason, uint32_t extra) {
    if (state_ == nullptr || !isBound()) {
        return false;
    }
    const bool released = unbindImpl(reason, extra);
    // The stamp goes only if the release succeeded and the reason contains bit 4. The reason 6
    // used by reset contains it, which is why reset clears the stamp itself.
    if (released && (reason & 0x4u) != 0) {
        state_->stateFlags &= ~ETXS_STAMPED;
    }
    return released;
}

// Gives the texture new storage while its id and sampling state carry over. The API object is
// released only if the texture is bound and one of the compared properties differs; otherwise it
// stays bound.
void ITexture::reset(const STextureDescription& description, uint32_t requestedFormat,
                     uint32_t requestedLayout) {
    if (state_ == nullptr) {
        return;
    }
    STextureDescription current;
    getDescription(current);
    if (isBound() &&
        (current.pixelFormat != description.pixelFormat || current.layout != description.layout ||
         current.usage != (description.usage == 9 ? 0 : (description.usage & 0xFu)) ||
         current.width != description.width || current.height != description.height ||
         current.depth != (description.type == ETT_3D ? description.depth : 1) ||
         current.mipmaps != description.mipmaps) &&
        unbindImpl(6, 0)) {
        state_->stateFlags &= ~ETXS_STAMPED;
    }
    // Everything initialize overwrites is saved first. The bound flag is read only now, after the
    // possible release, so it reflects that outcome.
    const uint16_t id = id_;
    const uint32_t minFilter = getMinFilter(), magFilter = getMagFilter();
    const uint32_t wraps[3] = {getWrap(0), getWrap(1), getWrap(2)};
    const float anisotropy = state_->anisotropy, lodBias = state_->lodBias;
    const float minLOD = state_->minLOD, maxLOD = state_->maxLOD;
    const uint32_t compare = state_->secondWord & (0xFu << 10 | 1u << 15);
    const uint8_t bound = state_->stateFlags & ETXS_BOUND;
    freeStorage();
    initialize(description, requestedFormat, requestedLayout);
    state_->stateFlags |= bound;
    id_ = id;
    // The sampling state survives the new storage, within what it allows.
    setMinFilter(minFilter);
    setMagFilter(magFilter);
    for (uint32_t axis = 0; axis < 3; ++axis) {
        setWrap(axis, wraps[axis]);
    }
    setAnisotropy(anisotropy);
    state_->lodBias = lodBias;
    state_->minLOD = minLOD;
    // The old limit may exceed the new chain: going from 10 levels to 4 lowers a maximum of 9 to
    // 3.
    setMaxLOD(std::min(maxLOD, float(state_->levelCount - 1)));
    state_->secondWord = (state_->secondWord & ~(0xFu << 10 | 1u << 15)) | compare;
}

void ITexture::getDescription(STextureDescription& out) const {
    out.type = getType();
    out.pixelFormat = getPixelFormat();
    out.layout = getLayout();
    out.usage = (state_->samplerWord >> 13) & 0xFu;
    out.width = width_;
    out.height = height_;
    out.depth = depth_;
    out.mipmaps = state_->levelCount > 1;
    out.renderTarget = isRenderTarget();
}

bool ITexture::isPowerOfTwo() const {
    return isPowerOfTwoOrZero(width_) && isPowerOfTwoOrZero(height_) && isPowerOfTwoOrZero(depth_);
}

void ITexture::setMinFilter(uint32_t filter) {
    // A mipmap filter is silently ignored on a texture with one level, so the current filter
    // stays.
    if (filter == getMinFilter() || (isMipmapFilter(filter) && state_->levelCount < 2)) {
        return;
    }
    state_->samplerWord = (state_->samplerWord & ~(7u << 17)) | (filter & 7u) << 17;
    state_->dirtyFlags |= ETD_MIN_FILTER;
}

void ITexture::setMagFilter(uint32_t filter) {
    if (filter == getMagFilter()) {
        return;
    }
    state_->samplerWord = (state_->samplerWord & ~(7u << 20)) | (filter & 7u) << 20;
    state_->dirtyFlags |= ETD_MAG_FILTER;
}

// Changes one axis, 0 to 2 for S, T and R. Repeat and mirror need power-of-two sizes or the
// driver's NPOT wrap feature, and mirror needs mirrored repeat support too. A refused mode is
// logged and the old one stays.
void ITexture::setWrap(uint32_t axis, uint32_t mode) {
    if (axis > 2 || mode == getWrap(axis)) {
        return;
    }
    const IVideoDriver* driver = state_->driver;
    bool allowed = mode <= ETW_MIRROR;
    if (mode == ETW_REPEAT || mode == ETW_MIRROR) {
        allowed = isPowerOfTwo() || driverHas(driver, EDF_TEXTURE_NPOT_WRAP);
        if (mode == ETW_MIRROR && !driverHas(driver, EDF_TEXTURE_MIRRORED_REPEAT)) {
            allowed = false;
        }
    }
    if (!allowed) {
        logf(ELL_INFORMATION, "set wrap mode %s failed",
             mode == 255 ? "unknown" : getTextureWrapName(mode));
        return;
    }
    // Each axis has three bits starting at bit 23, so R (axis 2) sits at bit 29.
    const uint32_t shift = 23 + 3 * axis;
    state_->samplerWord = (state_->samplerWord & ~(7u << shift)) | (mode & 7u) << shift;
    // The shift relies on the three wrap flags being consecutive bits in S, T, R order.
    state_->dirtyFlags |= uint16_t(ETD_WRAP_S << axis);
}

void ITexture::setAnisotropy(float value) {
    // Values below 1 are raised to 1 before the comparison, so setting 0 on a texture already at 1
    // marks nothing dirty.
    value = std::max(value, 1.0f);
    if (value != state_->anisotropy) {
        state_->anisotropy = value;
        state_->dirtyFlags |= ETD_ANISOTROPY;
    }
}

void ITexture::setMaxLOD(float value) {
    if (value != state_->maxLOD) {
        state_->maxLOD = value;
        state_->dirtyFlags |= ETD_MAX_LOD;
    }
}

// Goes through the setters where they exist, so this texture's own limits still apply: a mipmap
// filter, for example, is not taken over by a single-level texture.
void ITexture::copySamplingState(const ITexture& other) {
    setAnisotropy(other.state_->anisotropy);
    if (other.state_->lodBias != state_->lodBias) {
        state_->lodBias = other.state_->lodBias;
        state_->dirtyFlags |= ETD_LOD_BIAS;
    }
    if (other.state_->minLOD != state_->minLOD) {
        state_->minLOD = other.state_->minLOD;
        state_->dirtyFlags |= ETD_MIN_LOD;
    }
    setMaxLOD(other.state_->maxLOD);
    setMinFilter(other.getMinFilter());
    setMagFilter(other.getMagFilter());
    setWrap(0, other.getWrap(0));
    setWrap(1, other.getWrap(1));
}

bool ITexture::setAlphaTexture(ITexture* texture, uint32_t channel) {
    // The alpha texture must have the same type as this one. A channel above 3 is refused even
    // when the texture is null.
    if (channel > 3 || (texture != nullptr && texture->getType() != getType())) {
        return false;
    }
    state_->alphaTexture = texture;
    const uint32_t bits = texture != nullptr ? channel : 3u;
    state_->secondWord = (state_->secondWord & ~(3u << 13)) | bits << 13;
    return true;
}

void ITexture::serializeAttributes(io::IAttributes* out) const {
    if (out == nullptr || state_ == nullptr) {
        return;
    }
    const SState& s = *state_;
    out->addString("Name", name_.c_str(), true);
    out->addInt("Id", id_, true);
    out->addEnum("Type", int32_t(getType()), kTypeLiterals, true);
    out->addEnum("Layout", int32_t(getLayout()), kLayoutLiterals, true);
    out->addString("Usage", getBufferUsageName((s.samplerWord >> 13) & 0xFu).c_str(), true);
    out->addString("Pixel Format", getPixelFormatName(getPixelFormat()), true);
    out->addInt("Width", int32_t(width_), true);
    out->addInt("Height", int32_t(height_), true);
    out->addInt("Depth", int32_t(depth_), true);
    // Derived from the level table, so this is the size a client block needs even if none is
    // allocated.
    out->addInt("Size", int32_t(getClientDataSize()), true);
    out->addInt("Pitch", int32_t(getPitch()), true);
    out->addInt("Slice Pitch", int32_t(getSlicePitch()), true);
    out->addInt("Mipmap Count", s.levelCount, true);
    out->addBool("Has Only Client Level 0", isLevel0Only(), true);
    out->addBool("Is Render Target", isRenderTarget(), true);
    out->addString("Bind Status", isBound() ? "bound" : (hasFailed() ? "failed" : "not bound"),
                   true);
    out->beginGroup("Sampling State");
    out->addEnum("Min Filter", int32_t(getMinFilter()), kFilterLiterals, false);
    // This label holds the magnification filter; deserializeAttributes looks for the same label,
    // so the two must change together.
    out->addEnum("Max Filter", int32_t(getMagFilter()), kFilterLiterals, false);
    out->addEnum("Wrap S", int32_t(getWrap(0)), kWrapLiterals, false);
    out->addEnum("Wrap T", int32_t(getWrap(1)), kWrapLiterals, false);
    out->addEnum("Wrap R", int32_t(getWrap(2)), kWrapLiterals, false);
    out->addBool("Compare R To Texture", (s.secondWord & (1u << 15)) != 0, false);
    out->addEnum("Compare Mode", int32_t((s.secondWord >> 10) & 7u), kCompareLiterals, false);
    out->addFloat("Anisotropy", s.anisotropy, false);
    out->addFloat("LOD Bias", s.lodBias, false);
    out->addFloat("Min LOD", s.minLOD, false);
    out->addFloat("Max LOD", s.maxLOD, false);
    out->endGroup();
}

// Restores only the sampling group. Filters, wraps and anisotropy pass through the setters and
// their checks, while the compare fields and LOD values are written directly and get their dirty
// flag only if they really change.
void ITexture::deserializeAttributes(io::IAttributes* in) {
    if (in == nullptr || state_ == nullptr) {
        return;
    }
    SState& s = *state_;
    in->beginGroup("Sampling State");
    // A missing or unknown entry keeps the current value.
    auto enumValue = [in](const char* name, const char* const* literals) -> int32_t {
        return in->findAttribute(name) >= 0 ? in->getEnumIndex(name, literals) : -1;
    };
    auto floatValue = [in](const char* name, float& value, uint16_t bit, uint16_t& dirty) {
        if (in->findAttribute(name) >= 0) {
            const float v = in->getFloat(name);
            if (v != value) {
                value = v;
                dirty |= bit;
            }
        }
    };
    if (const int32_t f = enumValue("Min Filter", kFilterLiterals); f >= 0) {
        setMinFilter(uint32_t(f));
    }
    if (const int32_t f = enumValue("Max Filter", kFilterLiterals); f >= 0) {
        setMagFilter(uint32_t(f));
    }
    const char* wrapNames[3] = {"Wrap S", "Wrap T", "Wrap R"};
    for (uint32_t axis = 0; axis < 3; ++axis) {
        if (const int32_t w = enumValue(wrapNames[axis], kWrapLiterals); w >= 0) {
            setWrap(axis, uint32_t(w));
        }
    }
    if (in->findAttribute("Compare R To Texture") >= 0) {
        const uint32_t on = in->getBool("Compare R To Texture") ? 1u : 0u;
        if (((s.secondWord >> 15) & 1u) != on) {
            s.secondWord = (s.secondWord & ~(1u << 15)) | on << 15;
            s.dirtyFlags |= ETD_COMPARE_MODE;
        }
    }
    if (const int32_t c = enumValue("Compare Mode", kCompareLiterals); c >= 0) {
        if (((s.secondWord >> 10) & 7u) != uint32_t(c)) {
            s.secondWord = (s.secondWord & ~(7u << 10)) | uint32_t(c) << 10;
            s.dirtyFlags |= ETD_COMPARE_FUNC;
        }
    }
    if (in->findAttribute("Anisotropy") >= 0) {
        setAnisotropy(in->getFloat("Anisotropy"));
    }
    floatValue("LOD Bias", s.lodBias, ETD_LOD_BIAS, s.dirtyFlags);
    floatValue("Min LOD", s.minLOD, ETD_MIN_LOD, s.dirtyFlags);
    floatValue("Max LOD", s.maxLOD, ETD_MAX_LOD, s.dirtyFlags);
    in->endGroup();
}

void ITexture::setSourceInfo(const char* text, int64_t value0, int64_t value1) {
    state_->source = text ? text : "";
    state_->sourceValue0 = value0;
    state_->sourceValue1 = value1;
}

bool ITexture::tryGrab() const {
    int32_t count = refCount_.load(std::memory_order_acquire);
    // A count of zero means destruction has begun, so it must never be raised again. A failed
    // exchange reloads count, and the loop then repeats the test for zero.
    while (count > 0) {
        if (refCount_.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel)) {
            return true;
        }
    }
    return false;
}

// Returns true when this call destroyed the texture. A count of 2 on a registered texture means
// that perhaps only the caller and the manager are left, so the manager is asked to let go first.
bool ITexture::drop() const {
    for (;;) {
        int32_t count = refCount_.load(std::memory_order_acquire);
        // Read once: the manager may detach the texture (and clear the
        // pointer) while this release runs.
        CTextureManager* manager = manager_.load(std::memory_order_acquire);
        if (count == 2 && manager != nullptr && id_.load() != kInvalidTextureId) {
            // The manager's reference goes with the entry; the loop then
            // sees the count that the removal left.
            if (manager->removeTextureIfUnreferenced(const_cast<ITexture*>(this))) {
                continue;
            }
            // The manager refused, so the count may have changed in the meantime and the value
            // read earlier can no longer be used.
            count = refCount_.load(std::memory_order_acquire);
        }
        if (count == 1) {
            // Exchanged, not stored: a tryGrab between the load and here
            // keeps the texture alive.
            if (!refCount_.compare_exchange_weak(count, 0, std::memory_order_acq_rel)) {
                continue;
            }
            delete this;
            return true;
        }
        // A failed exchange starts over from the top, because another thread's change may have
        // brought the count to 2 or 1, which need the handling above.
        if (refCount_.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel)) {
            return false;
        }
    }
}

}  // namespace vertix::video
