// The OpenGL ES texture: one GL texture object made at the first bind, the
// sampling state sent when it changes and the client data uploaded level by
// level. The driver creates it (createTextureImpl) after the description
// check below; the texture manager and the holders own it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vertix/video/texture.h"

namespace vertix::video {

class CCommonGLDriverBase;

class CTexture : public ITexture {
public:
    CTexture(const char* name, CCommonGLDriverBase* driver, const STextureDescription& description,
             uint32_t requestedFormat, uint32_t requestedLayout);

    uint32_t getGLName() const { return glName_; }
    // Set when a thread other than the main one bound and unbound the
    // texture: the main thread's unit cache no longer describes GL.
    bool isCacheStale() const { return cacheStale_ != 0; }
    void setCacheStale(bool stale) { cacheStale_ = stale ? 1 : 0; }
    // The driver is going away: deletes the GL object (its context is still
    // current) and forgets the driver. Binding fails from then on.
    void detachFromDriver();

protected:
    ~CTexture() override;

    bool bindImpl(uint32_t flags, uint32_t timeout) override;
    bool unbindImpl(uint32_t reason, uint32_t extra) override;
    void generateMipmapsImpl() override;
    // A bound texture without client data maps a zeroed host block; the
    // whole level is sent again at the next bind.
    void* mapImpl(uint32_t access, uint32_t face, uint32_t level) override {
        return mapClientBlock(access, face, level, "CTexture::mapImpl");
    }

private:
    CCommonGLDriverBase* glDriver() const;
    // Binds the GL name: through the last unit and the cache on the main
    // thread, plainly elsewhere.
    void bindName(bool mainThread);

    uint32_t glName_ = 0;
    uint8_t cacheStale_ = 0;
};

// The GL target of a texture type; 0 for types without one.
uint32_t getGLTextureTarget(uint32_t type);

// Copies `in` to `out` and adjusts it for this driver (substituted pixel
// format, supported layout); false, with an error logged, when the texture
// cannot be made.
bool checkTextureDescription(const CCommonGLDriverBase* driver, STextureDescription& out,
                             const char* name, const STextureDescription& in);

// Stores one level of PVRTC data (format 28 to 35, the first version) into
// the texture: as it is when the texture kept the PVRTC format, decoded to
// 32-bit pixels on the processor when the driver substituted an RGBA8 format
// because GL lacks PVRTC. False, with nothing stored, for a size below what
// the level needs, a format that is not decodable or a texture of another
// format.
bool setPVRTCLevel(ITexture* texture, uint32_t pvrtcFormat, uint32_t face, uint32_t level,
                   const void* data, size_t size);

}  // namespace vertix::video
