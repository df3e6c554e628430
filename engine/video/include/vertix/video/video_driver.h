// The engine's renderer interface and the common base of every video driver.
// This layer holds what the rest of the engine needs of any driver: its type
// and the texture manager it owns. Drivers are counted engine objects and
// are created with one reference for the caller.
#pragma once

#include <cstdint>
#include <memory>

#include "vertix/ref_counted.h"
#include "vertix/video/texture_manager.h"

namespace vertix::video {

// The OpenGL ES family (2, 8, 16) is recognised by the mask 0x1A.
enum E_DRIVER_TYPE : uint32_t {
    EDT_NULL = 0,
    EDT_OGLES1 = 2,
    EDT_OGLES2 = 8,
    EDT_OGLES3 = 16,
};

class IVideoDriver : public IRefCounted {
public:
    virtual E_DRIVER_TYPE getDriverType() const = 0;

    // Never null: the manager given at construction or the driver's own.
    CTextureManager* getTextureManager() const { return textureManager_; }

protected:
    // With a null manager the driver creates and owns one.
    explicit IVideoDriver(CTextureManager* textureManager = nullptr);
    ~IVideoDriver() override;

private:
    std::unique_ptr<CTextureManager> ownedTextureManager_;
    CTextureManager* textureManager_;
};

}  // namespace vertix::video
