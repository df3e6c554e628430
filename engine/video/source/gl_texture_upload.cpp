// Moving texture state to GL: the texture-unit cache, the sampling
// parameters, storage allocation and level uploads, and the GL error report.
#include <algorithm>
#include <cmath>

#include "kqf/thread.h"
#include "vertix/logger.h"
#include "vertix/video/gl_driver_base.h"
#include "vertix/video/gl_functions.h"
#include "vertix/video/gl_texture.h"
#include "vertix/video/pixel_format_desc.h"

namespace vertix::video {

namespace {

// Indexed directly by the value of getMinFilter() and getMagFilter(), so the order must follow the
// engine's filter enum and an index must stay below 8. Entries 6 and 7 repeat GL_LINEAR, which
// gives those two values a valid GL filter as well.
constexpr GLint kGLFilters[8] = {GL_NEAREST,
                                 GL_LINEAR,
                                 GL_NEAREST_MIPMAP_NEAREST,
                                 GL_LINEAR_MIPMAP_NEAREST,
                                 GL_NEAREST_MIPMAP_LINEAR,
                                 GL_LINEAR_MIPMAP_LINEAR,
                                 GL_LINEAR,
                                 GL_LINEAR};
// The clamp modes OpenGL ES lacks become clamp to edge.
constexpr GLint kGLWraps[8] = {GL_REPEAT,        GL_CLAMP_TO_EDGE,   GL_CLAMP_TO_EDGE,
                               GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT, GL_REPEAT,
                               GL_REPEAT,        GL_REPEAT};
constexpr uint32_t kMaxAnisotropyExt = 0x84FE;
constexpr uint32_t kMaxLevelApple = 0x813D;

uint32_t textureTarget(const ITexture* texture) {
    return getGLTextureTarget(texture->getType());
}

}  // namespace

// Clamped to at least 1 and at most kTextureUnitCacheSize. bindTextureToUnit checks its unit
// against this count before it indexes boundTextures, so a driver limit above the cache size is
// cut here; a limit of 0 gives 1.
uint32_t CCommonGLDriverBase::getTextureUnitCount() const {
    const uint32_t units = limits.textureUnits;
    return std::clamp(units, 1u, kTextureUnitCacheSize);
}

// The active unit is GL context state and is mirrored in activeTextureUnit to skip repeated calls.
// Code that calls glActiveTexture on its own must update the mirror too, or later binds land on
// the wrong unit.
void CCommonGLDriverBase::setActiveTextureUnit(uint32_t unit) {
    if (unit != activeTextureUnit) {
        gl().glActiveTexture(GL_TEXTURE0 + unit);
        activeTextureUnit = unit;
    }
}

// Clears the cache entries of all types and units but makes no GL call. The cache compares plain
// pointers, so an entry left behind for a destroyed texture would match a new texture that gets
// the same address. Returns whether at least one entry was cleared.
bool CCommonGLDriverBase::forgetBoundTextureEntries(ITexture* texture) {
    bool held = false;
    for (auto& units : boundTextures) {
        for (ITexture*& entry : units) {
            if (entry == texture) {
                entry = nullptr;
                held = true;
            }
        }
    }
    return held;
}

// Returns false just for a unit or type out of range. True does not promise a GL binding: it is
// also the answer for a null texture, one without state, and one whose own bind produced no GL
// name.
bool CCommonGLDriverBase::bindTextureToUnit(uint32_t unit, ITexture* texture, uint32_t type) {
    if (unit >= getTextureUnitCount() || type >= kTextureTypeCount) {
        return false;
    }
    CTexture* glTexture = static_cast<CTexture*>(texture);
    // The frame is stamped before the cache check, so a texture that stays bound for many frames
    // still counts as used.
    if (texture != nullptr && texture->hasState()) {
        texture->getState().lastUsedFrame = getFrameCounter(0);
    }
    // The cache is kept by type and then by unit because GL has a separate binding point per
    // target on each unit: unit 3 can hold a 2D and a cube texture at once.
    ITexture*& entry = boundTextures[type][unit];
    // A matching pointer is not enough: a stale texture is bound again although the entry already
    // names it.
    if (entry != texture || (glTexture != nullptr && glTexture->isCacheStale())) {
        entry = texture;
        // Here the entry is recorded but GL is left alone, so the previous texture stays bound in
        // GL on this unit.
        if (texture == nullptr || !texture->hasState()) {
            return true;
        }
        // glBindTexture, glTexParameter and the upload calls all work on the active unit and a
        // target, not on a texture name. The unit therefore has to be selected before the bind,
        // and the bind has to come before sampler state and data.
        setActiveTextureUnit(unit);
        if (glTexture->getGLName() != 0) {
            gl().glBindTexture(getGLTextureTarget(type), glTexture->getGLName());
            ITexture::SState& s = texture->getState();
            if ((s.dirtyFlags & ETD_SAMPLER) != 0) {
                applySamplerState(texture);
            }
            if ((s.dirtyFlags & ETD_DATA) != 0) {
                uploadTexture(texture, false);
            }
            glTexture->setCacheStale(false);
        } else {
            // The texture's own bind makes and uploads it on the last unit;
            // the entry stays empty meanwhile, or that bind would believe the
            // texture current here already and upload into whatever GL has
            // bound. It is then bound where it was asked for.
            entry = nullptr;
            texture->bind(ETBF_WAIT | ETBF_STAMP, 0);
            // Without a GL name the entry stays null, so the next call for this unit misses the
            // cache and tries again.
            if (glTexture->getGLName() != 0) {
                // The nested bind may have moved the active unit, so it is selected once more.
                setActiveTextureUnit(unit);
                gl().glBindTexture(getGLTextureTarget(type), glTexture->getGLName());
                glTexture->setCacheStale(false);
                entry = texture;
            }
        }
        return true;
    }
    // On a cache hit nothing is bound again, but changes made to the texture since then are still
    // sent. The unit is selected only when something is dirty; a clean repeat costs no GL call.
    if (texture != nullptr && texture->hasState()) {
        ITexture::SState& s = texture->getState();
        if ((s.dirtyFlags & (ETD_DATA | ETD_SAMPLER)) != 0) {
            setActiveTextureUnit(unit);
            if ((s.dirtyFlags & ETD_SAMPLER) != 0) {
                applySamplerState(texture);
            }
            if ((s.dirtyFlags & ETD_DATA) != 0) {
                uploadTexture(texture, false);
            }
        }
    }
    return true;
}

// Sends the parameters whose dirty bits are set. The texture must already be bound on the active
// unit, since glTexParameter changes whatever is bound to the target there.
void CCommonGLDriverBase::applySamplerState(ITexture* texture) {
    ITexture::SState& s = texture->getState();
    const uint32_t target = textureTarget(texture);
    const uint16_t dirty = s.dirtyFlags;
    if ((dirty & ETD_MIN_FILTER) != 0) {
        gl().glTexParameteri(target, GL_TEXTURE_MIN_FILTER, kGLFilters[texture->getMinFilter()]);
    }
    if ((dirty & ETD_MAG_FILTER) != 0) {
        gl().glTexParameteri(target, GL_TEXTURE_MAG_FILTER, kGLFilters[texture->getMagFilter()]);
    }
    if ((dirty & ETD_WRAP_S) != 0) {
        gl().glTexParameteri(target, GL_TEXTURE_WRAP_S, kGLWraps[texture->getWrap(0)]);
    }
    if ((dirty & ETD_WRAP_T) != 0) {
        gl().glTexParameteri(target, GL_TEXTURE_WRAP_T, kGLWraps[texture->getWrap(1)]);
    }
    if ((dirty & ETD_WRAP_R) != 0 && queryFeature(EDF_TEXTURE_3D)) {
        gl().glTexParameteri(target, GL_TEXTURE_WRAP_R, kGLWraps[texture->getWrap(2)]);
    }
    if ((dirty & ETD_ANISOTROPY) != 0 && queryFeature(EDF_TEXTURE_ANISOTROPY)) {
        // The texture's wish is capped by the driver's limit: 16 asked for with a limit of 8 sends
        // 8.
        gl().glTexParameterf(target, kMaxAnisotropyExt, std::min(maxAnisotropy, s.anisotropy));
    }
    if (queryFeature(EDF_TEXTURE_LOD)) {
        if ((dirty & ETD_MIN_LOD) != 0) {
            gl().glTexParameterf(target, GL_TEXTURE_MIN_LOD, s.minLOD);
        }
        if ((dirty & ETD_MAX_LOD) != 0) {
            gl().glTexParameterf(target, GL_TEXTURE_MAX_LOD, s.maxLOD);
        }
    } else if (hasExtension(EGLE_APPLE_texture_max_level) && (dirty & ETD_MAX_LOD) != 0) {
        // Without LOD parameters the maximum LOD is turned into a whole mip level. A filter that
        // blends two levels needs the upper one too, so 2.3 is rounded up to 3; the other filters
        // use the nearest level, so 2.3 + 0.5 is cut to 2.
        const uint32_t filter = texture->getMinFilter();
        const GLint level =
            (filter == ETFT_NEAREST_MIPMAP_LINEAR || filter == ETFT_LINEAR_MIPMAP_LINEAR)
                ? GLint(std::ceil(s.maxLOD))
                : GLint(s.maxLOD + 0.5f);
        gl().glTexParameteri(target, kMaxLevelApple, level);
    }
    if (queryFeature(EDF_DEPTH_COMPARE)) {
        if ((dirty & ETD_COMPARE_MODE) != 0) {
            gl().glTexParameteri(
                target, GL_TEXTURE_COMPARE_MODE,
                (s.secondWord & (1u << 15)) != 0 ? GL_COMPARE_REF_TO_TEXTURE : GL_NONE);
        }
        if ((dirty & ETD_COMPARE_FUNC) != 0) {
            // Bits 10 to 12 hold the compare function as 0 to 7. GL numbers its eight functions in
            // a row from GL_NEVER, so 3 becomes GL_LEQUAL.
            gl().glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC,
                                 GL_NEVER + ((s.secondWord >> 10) & 7u));
        }
    }
    // All sampler bits are cleared together, including those of parameters skipped above for want
    // of a driver feature; these are not tried again until they are set anew.
    s.dirtyFlags &= ~ETD_SAMPLER;
}

// Optionally allocates immutable storage, then walks faces and levels and sends those whose dirty
// bit is set. The texture must be bound on the active unit. Every path returns true; a failure
// shows in ETXS_FAILED.
bool CCommonGLDriverBase::uploadTexture(ITexture* texture, bool firstUpload) {
    ITexture::SState& s = texture->getState();
    const void* data = texture->getData();
    // Drains errors left by earlier calls, so that the checks below blame only the calls made
    // here.
    checkGLError();
    const uint32_t format = texture->getPixelFormat();
    const uint32_t type = texture->getType();
    const bool compressed = pixel_format::isCompressed(format);
    const bool level0Only = texture->isLevel0Only();
    // Chooses between calls that define a level (glTexImage) and calls that fill an existing one
    // (glTexSubImage).
    bool allocate = firstUpload || (compressed && !level0Only && !texture->isPowerOfTwo());
    const SGLPixelFormat& record = getGLPixelFormat(format);
    const bool es3 = contextVersion >= 300;
    const uint32_t width = texture->getWidth(), height = texture->getHeight();
    const uint32_t depth = texture->getDepth();
    const uint32_t levels = s.levelCount;
    const uint32_t faces = texture->getFaceCount();
    // One glTexStorage call reserves all levels, and for a cube map all six faces, so the loop
    // below only fills them. It takes sized formats alone, hence the test of the format record.
    if (allocate && record.sizedInternalFormat != 0 && type <= ETT_CUBE_MAP &&
        hasExtension(EGLX_TEXTURE_STORAGE)) {
        const uint32_t target = getGLTextureTarget(type);
        if (type == ETT_2D || type == ETT_CUBE_MAP) {
            if (es3) {
                gl().glTexStorage2D(target, GLsizei(levels), record.sizedInternalFormat,
                                    GLsizei(width), GLsizei(height));
            } else {
                gl().glTexStorage2DEXT(target, GLsizei(levels), record.sizedInternalFormat,
                                       GLsizei(width), GLsizei(height));
            }
        } else if (type == ETT_3D && es3) {
            gl().glTexStorage3D(target, GLsizei(levels), record.sizedInternalFormat, GLsizei(width),
                                GLsizei(height), GLsizei(depth));
        }
        // This return leaves the level bits and ETD_DATA set, whereas a failure inside the loop
        // still ends with both cleared.
        if (checkGLError()) {
            s.stateFlags |= ETXS_FAILED;
            return true;
        }
        allocate = false;
    }
    // Only the ETC1 extension's own format lacks sub-image uploads; where
    // ETC1 data goes up as ETC2 (OpenGL ES 3.0), the storage made above
    // is immutable and must not be specified again.
    constexpr uint32_t kEtc1Format = 0x8D64;
    if ((format == EPF_COMPRESSED_RGB8_ETC || format == 41) &&
        record.internalFormat == kEtc1Format &&
        !hasExtension(EGLE_OES_compressed_ETC1_RGB8_sub_texture)) {
        allocate = true;
    }
    // In OpenGL ES 2.0 glTexImage2D expects the internal format to equal the format argument, so
    // the unsized one is used there; from 3.0 on the sized format is preferred where the record
    // has one.
    const uint32_t internalFormat = (!es3 || record.sizedInternalFormat == 0)
                                        ? record.internalFormat
                                        : record.sizedInternalFormat;
    // The level table takes levels + 1 words and the dirty bits follow it directly: with 10 levels
    // they start at word 11.
    uint32_t* dirtyWords = s.levelTable + levels + 1;
    const uint32_t levelsToUpload = level0Only ? 1 : levels;
    for (uint32_t face = 0; face < faces; ++face) {
        for (uint32_t level = 0; level < levelsToUpload; ++level) {
            if (data != nullptr) {
                const uint32_t pitch = texture->getLevelPitch(level);
                // The largest of 4, 2 and 1 that divides the pitch: 12 gives 4, 6 gives 2, 5 gives
                // 1. GL rounds each row up to this alignment when it reads, so a larger value
                // would shift every row after the first.
                const int32_t alignment = (pitch & 1u) != 0 ? 1 : ((pitch & 3u) == 0 ? 4 : 2);
                if (alignment != unpackAlignmentCache) {
                    gl().glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
                    unpackAlignmentCache = alignment;
                }
            }
            // One bit per face and level, face by face. In a cube map with 10 levels, face 3 at
            // level 5 is bit 35, which is bit 3 of word 1.
            const uint32_t bit = face * levels + level;
            if (((dirtyWords[bit / 32] >> (bit % 32)) & 1u) == 0) {
                continue;
            }
            // Without data the pixels are null: an allocating call then reserves the level with
            // undefined contents, and the sub-image branches make no call.
            const void* pixels = data != nullptr ? texture->getFaceLevelData(face, level) : nullptr;
            const GLsizei size = GLsizei(texture->getLevelSize(level));
            // Each level halves the size but stays at 1 or more: a width of 20 is 2 at level 3 and
            // 1 at level 5.
            const GLsizei w = GLsizei(std::max(width >> level, 1u));
            const GLsizei h = GLsizei(std::max(height >> level, 1u));
            const GLsizei d = GLsizei(std::max(depth >> level, 1u));
            // These types have no upload call here. Their dirty bits are still cleared after the
            // loop.
            if (type == ETT_1D || (type == ETT_3D && !es3) || type > ETT_RECTANGLE) {
                continue;
            }
            // GL numbers the six cube faces in a row, so face 2 is the positive Y face.
            const uint32_t target = type == ETT_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face
                                                         : getGLTextureTarget(type);
            const char* call = nullptr;
            if (compressed) {
                if (allocate || mbxQuirk) {
                    call = "glCompressedTexImage";
                    if (type == ETT_3D) {
                        gl().glCompressedTexImage3D(target, GLint(level), internalFormat, w, h, d,
                                                    0, size, pixels);
                    } else {
                        gl().glCompressedTexImage2D(target, GLint(level), internalFormat, w, h, 0,
                                                    size, pixels);
                    }
                } else if (pixels != nullptr) {
                    call = "glCompressedTexSubImage";
                    if (type == ETT_3D) {
                        gl().glCompressedTexSubImage3D(target, GLint(level), 0, 0, 0, w, h, d,
                                                       internalFormat, size, pixels);
                    } else {
                        gl().glCompressedTexSubImage2D(target, GLint(level), 0, 0, w, h,
                                                       internalFormat, size, pixels);
                    }
                }
            } else if (allocate) {
                call = "glTexImage";
                if (type == ETT_3D) {
                    gl().glTexImage3D(target, GLint(level), GLint(internalFormat), w, h, d, 0,
                                      record.format, record.type, pixels);
                } else {
                    gl().glTexImage2D(target, GLint(level), GLint(internalFormat), w, h, 0,
                                      record.format, record.type, pixels);
                }
            } else if (pixels != nullptr) {
                call = "glTexSubImage";
                if (type == ETT_3D) {
                    gl().glTexSubImage3D(target, GLint(level), 0, 0, 0, w, h, d, record.format,
                                         record.type, pixels);
                } else {
                    gl().glTexSubImage2D(target, GLint(level), 0, 0, w, h, record.format,
                                         record.type, pixels);
                }
            }
            // Checked after each upload so that the message can name the level. The loop goes on
            // with the remaining levels after an error.
            if (call != nullptr && checkGLError()) {
                logf(ELL_ERROR, "Error calling %s on texture %s (%s, %s, %dx%d) at level %d", call,
                     texture->getName().c_str(), getTextureTypeName(type),
                     getPixelFormatName(format), int(width), int(height), int(level));
                s.stateFlags |= ETXS_FAILED;
            }
        }
    }
    // Every level-dirty bit is consumed, also those of failed or skipped
    // levels.
    const uint32_t words = (faces * levels + 31) / 32;
    std::fill(dirtyWords, dirtyWords + words, 0u);
    s.dirtyFlags &= ~ETD_DATA;
    // Only level 0 was sent in this case, so GL derives the others from it. A failed texture is
    // left out because its level 0 cannot be relied on.
    if (level0Only && data != nullptr && !texture->hasFailed() &&
        queryFeature(EDF_GENERATE_MIPMAP)) {
        texture->generateMipmapsNow();
        if (compressed) {
            gl().glFinish();
        }
        if (!kqf::Thread::IsMainThread()) {
            gl().glBindTexture(getGLTextureTarget(type),
                               static_cast<CTexture*>(texture)->getGLName());
        }
    }
    return true;
}

// Logs and removes pending errors until GL reports none, since more than one can be waiting. To
// tie an error to one call, the caller has to run this before that call as well as after it.
bool CCommonGLDriverBase::checkGLError() {
    bool any = false;
    // A lost context can answer errors for ever; the bound keeps this from
    // spinning.
    for (int i = 0; i < 64; ++i) {
        const GLenum error = gl().glGetError();
        if (error == GL_NO_ERROR) {
            break;
        }
        any = true;
        switch (error) {
            case GL_INVALID_ENUM:
                log("GL_INVALID_ENUM", ELL_ERROR);
                break;
            case GL_INVALID_VALUE:
                log("GL_INVALID_VALUE", ELL_ERROR);
                break;
            case GL_INVALID_OPERATION:
                log("GL_INVALID_OPERATION", ELL_ERROR);
                break;
            case 0x0503:
                log("GL_STACK_OVERFLOW", ELL_ERROR);
                break;
            case 0x0504:
                log("GL_STACK_UNDERFLOW", ELL_ERROR);
                break;
            case GL_OUT_OF_MEMORY:
                log("GL_OUT_OF_MEMORY", ELL_ERROR);
                break;
            case GL_INVALID_FRAMEBUFFER_OPERATION:
                log("GL_INVALID_FRAMEBUFFER_OPERATION", ELL_ERROR);
                break;
            default:
                logf(ELL_ERROR, "GL Unknown error 0x%x", error);
                break;
        }
    }
    return any;
}

}  // namespace vertix::video
