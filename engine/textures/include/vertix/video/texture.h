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
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include <boost/intrusive_ptr.hpp>

namespace vertix::video {

class CTextureManager;

inline constexpr uint16_t kInvalidTextureId = 0xFFFF;

class ITexture {
public:
    explicit ITexture(const char* name) : name_(name ? name : "") {}
    ITexture(const ITexture&) = delete;
    ITexture& operator=(const ITexture&) = delete;

    void grab() const { refCount_.fetch_add(1, std::memory_order_relaxed); }
    // Releases one reference (see the header comment). Answers true when
    // the texture was destroyed.
    bool drop() const;
    int32_t getReferenceCount() const { return refCount_.load(std::memory_order_relaxed); }

    const std::string& getName() const { return name_; }
    // The registry id, kInvalidTextureId when not registered.
    uint16_t getId() const { return id_; }

    // How texture coordinates must be scaled and offset to address this
    // texture's image (an atlas or split texture answers its own part).
    virtual void getTextureCoordinateScaleOffset(float scale[3], float offset[2]) const {
        scale[0] = scale[1] = scale[2] = 1.0f;
        offset[0] = offset[1] = 0.0f;
    }

protected:
    virtual ~ITexture() = default;

private:
    friend class CTextureManager;

    mutable std::atomic<int32_t> refCount_{0};
    std::string name_;
    // Written by the manager under its lock.
    uint16_t id_ = kInvalidTextureId;
    CTextureManager* manager_ = nullptr;
};

inline void intrusive_ptr_add_ref(const ITexture* texture) {
    texture->grab();
}
inline void intrusive_ptr_release(const ITexture* texture) {
    texture->drop();
}

}  // namespace vertix::video
