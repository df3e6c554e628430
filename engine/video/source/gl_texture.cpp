// The GL texture class and the description check the driver runs before it
// creates or re-creates a texture.
#include "vertix/video/gl_texture.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "kqf/app.h"
#include "kqf/task.h"
#include "kqf/thread.h"
#include "vertix/logger.h"
#include "vertix/video/gl_driver_base.h"
#include "vertix/video/gl_fixed_functions.h"
#include "vertix/video/gl_functions.h"
#include "vertix/video/gl_task.h"
#include "vertix/video/pixel_format_desc.h"
#include "vertix/video/pvrtc.h"

namespace vertix::video {

namespace {

// Indexed by texture type, so the order has to follow that enum. getGLTextureTarget gives 0 for a
// type past the end.
constexpr uint32_t kTextureTargets[5] = {0x0DE0, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP,
                                         0x84F5};

// Both ends belong to the range. setPVRTCLevel takes only 28 to 35 of it.
bool isPVRTCFormat(uint32_t format) {
    return format >= 28 && format <= 39;
}

// Clearing the lowest set bit of a power of two leaves nothing: 16 & 15 is 0, but 12 & 11 is 8. A
// size of 0 passes as well.
bool isPowerOfTwoSize(uint32_t v) {
    return (v & (v - 1)) == 0;
}

// Deletes a GL texture where a context is current; carries everything,
// since the texture may be gone when it runs.
class CTextureDeletionTask : public kqf::Task {
public:
    // The array is indexed by memory counter and copied, as the caller's array is gone by the time
    // Run is called. The driver is a plain pointer and has to outlive the task.
    CTextureDeletionTask(CCommonGLDriverBase* driver, uint32_t name, int64_t bytes[3])
        : kqf::Task(true), driver_(driver), name_(name) {
        for (int i = 0; i < 3; ++i) {
            bytes_[i] = bytes[i];
        }
        JoinCurrentGroup();
    }
    void Run() override {
        // The counters go down here and not when the task is posted, so they include the texture
        // until GL is told to delete it.
        for (uint32_t counter = 0; counter < 3; ++counter) {
            if (bytes_[counter] != 0) {
                driver_->addMemory(counter, -bytes_[counter]);
            }
        }
        gl().glDeleteTextures(1, &name_);
    }

private:
    CCommonGLDriverBase* driver_;
    uint32_t name_;
    int64_t bytes_[3];
};

}  // namespace

uint32_t getGLTextureTarget(uint32_t type) {
    return type < 5 ? kTextureTargets[type] : 0;
}

// No GL object is made yet; the first bindImpl with a current context creates it.
CTexture::CTexture(const char* name, CCommonGLDriverBase* driver,
                   const STextureDescription& description, uint32_t requestedFormat,
                   uint32_t requestedLayout)
    : ITexture(name, driver, description, requestedFormat, requestedLayout) {
    if (driver != nullptr) {
        driver->trackTexture(this);
    }
}

// The order matters: a mapping is ended while the GL object still exists, then the object is
// released, and tracking ends last because the earlier steps may still use the driver. After
// detachFromDriver the driver is null and unbindImpl only resets fields.
CTexture::~CTexture() {
    if ((getState().stateFlags & ETXS_API_MAPPED) != 0) {
        unmapImpl();
    }
    if (isBound() || glName_ != 0) {
        unbindImpl(0, 0);
    }
    if (CCommonGLDriverBase* d = glDriver()) {
        d->untrackTexture(this);
    }
}

// Separates the texture from its driver while the texture itself lives on. The driver's binding
// table is cleared first so that it keeps no pointer to this texture. With the driver null, a
// later bindImpl fails and a later unbindImpl has no GL work to do.
void CTexture::detachFromDriver() {
    CCommonGLDriverBase* d = glDriver();
    if (d == nullptr) {
        return;
    }
    SState& s = getState();
    d->forgetBoundTextureEntries(this);
    if (glName_ != 0 && kqf::App::HasCurrentContext()) {
        gl().glDeleteTextures(1, &glName_);
    }
    glName_ = 0;
    cacheStale_ = 0;
    s.stateFlags &= ~ETXS_BOUND;
    s.driver = nullptr;
}

CCommonGLDriverBase* CTexture::glDriver() const {
    return static_cast<CCommonGLDriverBase*>(getDriver());
}

// Leaves the texture bound on the active unit, where the parameter and upload calls that follow
// will act. The driver's binding table describes the main thread, so another thread binds directly
// and does not touch it.
void CTexture::bindName(bool mainThread) {
    const uint32_t type = getType();
    const uint32_t target = getGLTextureTarget(type);
    CCommonGLDriverBase* d = glDriver();
    if (!mainThread || type >= CCommonGLDriverBase::kTextureTypeCount) {
        gl().glBindTexture(target, glName_);
        return;
    }
    if (d->getBoundTexture(type, d->getActiveTextureUnit()) == this && !cacheStale_) {
        return;
    }
    // The last unit serves as a work place, so the textures on the other units stay bound.
    const uint32_t last = d->getTextureUnitCount() - 1;
    d->setActiveTextureUnit(last);
    // After another context has changed the object, GL needs a new bind to show the changes here,
    // so a matching table entry is not enough while cacheStale_ is set.
    if (cacheStale_ || d->getBoundTexture(type, last) != this) {
        gl().glBindTexture(target, glName_);
        d->setBoundTextureEntry(type, last, this);
        cacheStale_ = 0;
    }
}

// Creates or updates the GL texture and returns true once it is usable. Without a current context
// the work is posted and the result is false, which then means not yet; ETXS_FAILED marks a real
// failure.
bool CTexture::bindImpl(uint32_t flags, uint32_t timeout) {
    SState& s = getState();
    CCommonGLDriverBase* d = glDriver();
    if (d == nullptr) {
        s.stateFlags |= ETXS_FAILED;
        return false;
    }
    if (!kqf::App::HasCurrentContext()) {
        // The wish is kept in dirtyFlags, so the next bind that has a context drops the client
        // data even if its own flags do not ask for it.
        if ((flags & ETBF_DROP_CLIENT_DATA) != 0) {
            s.dirtyFlags |= ETD_DROP_AFTER_UPLOAD;
        }
        if ((flags & ETBF_STAMP) != 0) {
            s.dirtyFlags |= ETD_STAMP;
        }
        postTextureBind(this, flags, timeout);
        return false;
    }
    const bool mainThread = kqf::Thread::IsMainThread();
    const uint32_t target = getGLTextureTarget(getType());
    bool result = true;
    if (glName_ != 0) {
        bindName(mainThread);
        // The reload, drop and stamp bits alone need no GL work, so a texture with just those set
        // is merely bound.
        if ((s.dirtyFlags & ~(ETD_RELOAD | ETD_DROP_AFTER_UPLOAD | ETD_STAMP)) != 0) {
            if ((s.dirtyFlags & ETD_SAMPLER) != 0) {
                d->applySamplerState(this);
            }
            if ((s.dirtyFlags & ETD_DATA) != 0) {
                result = d->uploadTexture(this, false);
            }
        }
    } else {
        // A failure from an earlier attempt is cleared, so that the check at the end sees only
        // what happens in this one.
        s.stateFlags &= ~ETXS_FAILED;
        gl().glGenTextures(1, &glName_);
        if (glName_ == 0) {
            s.stateFlags |= ETXS_FAILED;
            result = false;
        } else {
            bindName(mainThread);
            if (d->hasExtension(EGLX_TEXTURE_SWIZZLE)) {
                const SGLPixelFormat& f = d->getGLPixelFormat(getPixelFormat());
                gl().glTexParameteri(target, GL_TEXTURE_SWIZZLE_R, GLint(f.swizzle[0]));
                gl().glTexParameteri(target, GL_TEXTURE_SWIZZLE_G, GLint(f.swizzle[1]));
                gl().glTexParameteri(target, GL_TEXTURE_SWIZZLE_B, GLint(f.swizzle[2]));
                gl().glTexParameteri(target, GL_TEXTURE_SWIZZLE_A, GLint(f.swizzle[3]));
            }
            // The first upload sees a mipmap filter and the whole chain, so
            // that GL treats the texture as mipmapped while storage is made.
            const bool chain = s.levelCount >= 2;
            // Both values are saved because the setters below change the texture's own state and
            // not just GL's.
            const uint32_t savedMinFilter = getMinFilter();
            const float savedMaxLOD = s.maxLOD;
            if (chain) {
                if (!isMipmapFilter(savedMinFilter)) {
                    setMinFilter(ETFT_NEAREST_MIPMAP_NEAREST);
                }
                // The largest LOD is the index of the last level, so 5 levels give 4.
                setMaxLOD(float(s.levelCount - 1));
            }
            // Set together with the memory booking: unbindImpl takes bytes back only from a bound
            // texture, so a failed upload further down still leaves the counters balanced.
            s.stateFlags |= ETXS_BOUND;
            // The low bit of the category books everything under counter 2; otherwise counters 0
            // and 1 share the work. unbindImpl makes the same choice and has to be changed along
            // with this.
            if ((getMemoryCategory() & 1u) != 0) {
                d->addMemory(2, getDataSize(true, false));
            } else {
                d->addMemory(0, getDataSize(true, false));
                d->addMemory(1, getDataSize(false, false));
            }
            if ((s.dirtyFlags & ETD_SAMPLER) != 0) {
                d->applySamplerState(this);
            }
            if ((s.dirtyFlags & ETD_DATA) != 0) {
                result = d->uploadTexture(this, true);
            }
            if (chain) {
                setMinFilter(savedMinFilter);
                setMaxLOD(savedMaxLOD);
                // GL may still hold the temporary filter and LOD from the upload, so the restored
                // values are applied once more.
                if ((s.dirtyFlags & ETD_SAMPLER) != 0) {
                    d->applySamplerState(this);
                }
            }
        }
    }
    if (hasFailed() && glName_ != 0) {
        unbindImpl(0, 0);
        // unbindImpl clears this flag along with the rest, so it has to be set again for callers
        // to see the failure.
        s.stateFlags |= ETXS_FAILED;
        result = false;
    } else if (((flags & ETBF_DROP_CLIENT_DATA) != 0 ||
                (s.dirtyFlags & ETD_DROP_AFTER_UPLOAD) != 0) &&
               s.clientData != nullptr) {
        // This has to wait until after the upload, which reads the client data.
        setData(nullptr, true, isLevel0Only());
    }
    if (!mainThread && glName_ != 0) {
        // Other contexts see the texture only after the commands here have been flushed, and
        // cacheStale_ then makes the main thread bind it anew. The unbind keeps this thread's
        // context from holding on to the object.
        gl().glBindTexture(target, 0);
        cacheStale_ = 1;
        gl().glFlush();
    }
    return result && !hasFailed();
}

// Releases the GL object but leaves the texture able to come back: the next bindImpl finds no name
// and creates it again. Without a driver only the fields are reset.
bool CTexture::unbindImpl(uint32_t /*reason*/, uint32_t /*extra*/) {
    SState& s = getState();
    CCommonGLDriverBase* d = glDriver();
    if (d == nullptr) {
        // Detached: the GL object went with the driver.
        s.stateFlags &= ~(ETXS_BOUND | ETXS_FAILED);
        glName_ = 0;
        return true;
    }
    // The amounts are worked out before ETXS_BOUND is cleared, since isBound tells whether
    // anything was booked.
    int64_t bytes[3] = {0, 0, 0};
    if (isBound()) {
        if ((getMemoryCategory() & 1u) != 0) {
            bytes[2] = getDataSize(true, false);
        } else {
            bytes[0] = getDataSize(true, false);
            bytes[1] = getDataSize(false, false);
        }
    }
    s.stateFlags &= ~(ETXS_BOUND | ETXS_FAILED);
    cacheStale_ = 0;
    const bool held = d->forgetBoundTextureEntries(this);
    if (glName_ != 0) {
        // GL removes a deleted texture from the bindings of the current context only. If the
        // driver's table still held it and this is not the main thread, the deletion is therefore
        // left to a task.
        if (kqf::App::HasCurrentContext() && (kqf::Thread::IsMainThread() || !held)) {
            for (uint32_t counter = 0; counter < 3; ++counter) {
                if (bytes[counter] != 0) {
                    d->addMemory(counter, -bytes[counter]);
                }
            }
            gl().glDeleteTextures(1, &glName_);
        } else {
            // The byte counts go with the task, which subtracts them itself, so they must not be
            // subtracted here too.
            postGLTask(new CTextureDeletionTask(d, glName_, bytes));
        }
        glName_ = 0;
    } else {
        // A texture marked bound but without a name gives GL nothing to delete, yet its booked
        // bytes still have to go.
        for (uint32_t counter = 0; counter < 3; ++counter) {
            if (bytes[counter] != 0) {
                d->addMemory(counter, -bytes[counter]);
            }
        }
    }
    // The new GL object will start with default parameters and no pixels, so both are marked for
    // the next bind.
    s.dirtyFlags |= ETD_SAMPLER;
    markDataDirty(true);
    return true;
}

// The filter and LOD are changed by direct GL calls, so the texture's stored values stay as they
// were and serve to restore GL afterwards.
void CTexture::generateMipmapsImpl() {
    CCommonGLDriverBase* d = glDriver();
    if (d == nullptr) {
        return;
    }
    const uint32_t target = getGLTextureTarget(getType());
    const bool mainThread = kqf::Thread::IsMainThread();
    if (mainThread) {
        const uint32_t last = d->getTextureUnitCount() - 1;
        d->bindTextureToUnit(last, this, getType());
        // The parameter calls and the generation act on the active unit, so binding the texture to
        // the last unit has to be followed by activating it.
        d->setActiveTextureUnit(last);
    } else {
        gl().glBindTexture(target, glName_);
    }
    const SState& s = getState();
    const bool filterSwapped = !isMipmapFilter(getMinFilter());
    if (filterSwapped) {
        gl().glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    }
    // With 4 levels the whole chain needs a maximum LOD of 3; a lower setting is raised for the
    // generation and put back below.
    const bool lodSwapped = d->queryFeature(EDF_TEXTURE_LOD) && s.maxLOD != float(s.levelCount - 1);
    if (lodSwapped) {
        gl().glTexParameterf(target, GL_TEXTURE_MAX_LOD, float(s.levelCount - 1));
    }
    if (d->getDriverType() == EDT_OGLES1) {
        glFixed().glGenerateMipmapOES(target);
    } else {
        gl().glGenerateMipmap(target);
    }
    if (filterSwapped) {
        // The order has to match the engine's filter values, which index it; the modulo keeps the
        // index inside the table.
        static constexpr GLint kFilters[6] = {GL_NEAREST,
                                              GL_LINEAR,
                                              GL_NEAREST_MIPMAP_NEAREST,
                                              GL_LINEAR_MIPMAP_NEAREST,
                                              GL_NEAREST_MIPMAP_LINEAR,
                                              GL_LINEAR_MIPMAP_LINEAR};
        gl().glTexParameteri(target, GL_TEXTURE_MIN_FILTER, kFilters[getMinFilter() % 6]);
    }
    if (lodSwapped) {
        gl().glTexParameterf(target, GL_TEXTURE_MAX_LOD, s.maxLOD);
    }
    if (!mainThread) {
        gl().glBindTexture(target, 0);
        cacheStale_ = 1;
        gl().glFlush();
    }
}

// Copies the description and corrects what can be corrected, such as format and layout; the rest
// is logged and refused. out is written even when the result is false, so it should be used only
// after true.
bool checkTextureDescription(const CCommonGLDriverBase* driver, STextureDescription& out,
                             const char* name, const STextureDescription& in) {
    out = in;
    // Depth counts for 3D textures alone, so a stray value in another type cannot fail the
    // power-of-two tests.
    const uint32_t depth = in.type == ETT_3D ? in.depth : 1;
    if (driver->hasExtension(EGLE_APPLE_texture_2D_limited_npot) && in.type != ETT_2D &&
        in.type != ETT_RECTANGLE &&
        !(isPowerOfTwoSize(in.width) && isPowerOfTwoSize(in.height) && isPowerOfTwoSize(depth))) {
        logf(ELL_ERROR, "creating %s: %s NPOT (%dx%dx%u) texture not supported", name,
             getTextureTypeName(in.type), int(in.width), int(in.height), depth);
        return false;
    }
    const uint32_t requested = in.pixelFormat;
    // Checked before getDesc is asked about the format.
    if (requested >= EPF_UNKNOWN) {
        logf(ELL_ERROR, "creating %s: pixel format %s not supported", name,
             getPixelFormatName(requested));
        return false;
    }
    if ((pixel_format::getDesc(requested).Flags & (EPFF_DEPTH | EPFF_STENCIL)) != 0 &&
        in.type != ETT_2D && in.type != ETT_CUBE_MAP) {
        logf(ELL_ERROR, "creating %s: %s formats can only be used with 2D textures", name,
             getPixelFormatName(requested));
        return false;
    }
    const uint32_t use = in.renderTarget ? EPFU_RENDER_TEXTURE : EPFU_TEXTURE;
    const uint32_t format = driver->getSubstituteFormat(requested, use);
    if (format >= EPF_UNKNOWN) {
        logf(ELL_ERROR, "creating %s: pixel format %s not supported", name,
             getPixelFormatName(requested));
        return false;
    }
    out.pixelFormat = format;
    if (format != requested) {
        logf(ELL_INFORMATION,
             "creating %s: %s is not a supported %s pixel format; using %s instead",
             getLoggedTextureName(name).c_str(), getPixelFormatName(requested),
             in.renderTarget ? "render target" : "texture", getPixelFormatName(format));
        // Data replaced by another format is no longer in PVRTC's swizzled order. This comes
        // before the size test, so a swizzled 100x60 request that was substituted is not refused
        // for its size.
        if (isPVRTCFormat(requested)) {
            out.layout = ETL_LINEAR;
        }
    }
    const bool pot =
        isPowerOfTwoSize(in.width) && isPowerOfTwoSize(in.height) && isPowerOfTwoSize(depth);
    if (out.layout == ETL_SWIZZLED && !pot) {
        logf(ELL_ERROR,
             "creating %s: swizzled textures must have power-of-two size (provided: "
             "%dx%dx%u)",
             name, int(in.width), int(in.height), depth);
        return false;
    }
    if (out.layout == ETL_TILED_32) {
        logf(ELL_ERROR, "creating %s: %s layout not supported", name, "Tiled 32");
        return false;
    }
    // PVRTC data is swizzled by nature, so another layout is corrected with a warning instead of
    // being refused.
    if (isPVRTCFormat(format)) {
        if (out.layout != ETL_SWIZZLED) {
            logf(ELL_WARNING,
                 "creating %s: Compressed PVR texture should be loaded as swizzled (is currently "
                 "%s)",
                 name, getTextureLayoutName(out.layout));
            out.layout = ETL_SWIZZLED;
        }
    } else if (out.layout != ETL_LINEAR && out.layout != ETL_SWIZZLED) {
        logf(ELL_WARNING, "creating %s: %s layout not supported (will convert to linear)", name,
             getTextureLayoutName(out.layout));
        out.layout = ETL_LINEAR;
    }
    return true;
}

// Fills one level from PVRTC data, copying it when the texture has the same format and decoding it
// for the two 8-bit RGBA formats. Formats 28 and 29 have 2 bits per pixel, 30 and 31 have 4, and
// 32 to 35 repeat the pattern.
bool setPVRTCLevel(ITexture* texture, uint32_t pvrtcFormat, uint32_t face, uint32_t level,
                   const void* data, size_t size) {
    if (texture == nullptr || !texture->hasState() || data == nullptr || pvrtcFormat < 28 ||
        pvrtcFormat > 35 || level >= texture->getLevelCount() || face >= texture->getFaceCount()) {
        return false;
    }
    const uint32_t format = texture->getPixelFormat();
    // Small levels stop at 1: a width of 20 gives 2 at level 3, and at level 5 the shift gives 0,
    // which becomes 1.
    const int w = int(std::max(texture->getWidth() >> level, 1u));
    const int h = int(std::max(texture->getHeight() >> level, 1u));
    // Formats 28 to 35 alternate: 2 bits per pixel, then 4.
    const int twoBits = ((pvrtcFormat - 28) & 2u) == 0 ? 1 : 0;
    if (format == pvrtcFormat) {
        const uint32_t levelSize = texture->getLevelSize(level);
        // Data longer than the level is accepted and the surplus ignored; shorter data is refused
        // before the texture is mapped.
        if (size < levelSize) {
            return false;
        }
        void* target = texture->map(1, face, level);
        if (target == nullptr) {
            return false;
        }
        std::memcpy(target, data, levelSize);
        texture->unmap();
        return true;
    }
    if (format != EPF_R8G8B8A8 && format != EPF_R8G8B8A8_SRGB) {
        return false;
    }
    // Both ends are checked: the source must hold a full level of PVRTC data, and the level must
    // have room for 4 bytes per pixel.
    if (size < getPVRTCDataSize(twoBits, w, h) ||
        texture->getLevelSize(level) < uint32_t(w) * uint32_t(h) * 4u) {
        return false;
    }
    // Decoded into a block of its own first: a refused size must leave the
    // texture's data untouched.
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4u);
    if (!decompressPVRTC(data, size, twoBits, w, h, pixels.data())) {
        return false;
    }
    void* target = texture->map(1, face, level);
    if (target == nullptr) {
        return false;
    }
    std::memcpy(target, pixels.data(), pixels.size());
    texture->unmap();
    return true;
}

boost::intrusive_ptr<ITexture> CCommonGLDriverBase::createTextureImpl(
    const char* name, const STextureDescription& description) {
    STextureDescription checked;
    if (!checkTextureDescription(this, checked, name ? name : "", description)) {
        return {};
    }
    // The texture gets the checked description and also the format and layout first asked for,
    // which may differ after a substitution.
    return boost::intrusive_ptr<ITexture>(
        new CTexture(name, this, checked, description.pixelFormat, description.layout));
}

}  // namespace vertix::video
