/*
 * Builds the off-screen surface and the camera for drawing a scene from a light's side.
 * setupTexture makes the texture and the render target around it, and meanwhile changes a manager
 * flag and a driver option that it puts back before it returns. setupCamera copies the light's
 * place and direction into the camera. bind and unbind then switch the driver to that render
 * target and back, so setupTexture has to run before bind.
 */
#include "vertix/scene/shadow_receiver_target.h"

#include "vertix/scene/camera_scene_node.h"
#include "vertix/video/driver_features.h"
#include "vertix/video/light.h"
#include "vertix/video/pixel_format.h"
#include "vertix/video/pixel_format_desc.h"
#include "vertix/video/render_target.h"
#include "vertix/video/texture_manager.h"
#include "vertix/video/video_driver.h"

namespace vertix::scene {

namespace {

// The Direct3D 9 driver's type word; no such driver is built here, but the
// fallback table keeps its entry.
constexpr uint32_t kDirect3D9DriverType = 512;
// Texture-manager creation flag that setupTexture clears while it makes the
// depth texture.
constexpr uint32_t kShadowClearedCreationFlag = 0x01;

uint32_t getShadowFallbackFormat(uint32_t driverType) {
    switch (driverType) {
        case video::EDT_OGLES3:
            return video::EPF_L8;
        case kDirect3D9DriverType:
            return video::EPF_B8G8R8A8;
        case video::EDT_OGLES2:
        case video::EDT_OGLES1:
            return video::EPF_R8G8B8A8;
        default:
            return video::EPF_L16;
    }
}

// The comparison comes first so that getDesc is not asked about EPF_UNKNOWN or larger values;
// those count as not depth.
bool isDepthPixelFormat(uint32_t format) {
    return format < video::EPF_UNKNOWN &&
           (video::pixel_format::getDesc(format).Flags & video::EPFF_DEPTH) != 0;
}

}  // namespace

IShadowReceiverTarget::IShadowReceiverTarget(video::CLight* light, float parameter)
    : light_(light),
      camera_(new CCameraSceneNode(0, core::vector3df(0, 0, 0), core::vector3df(0, 0, 100), false)),
      parameter_(parameter) {}

IShadowReceiverTarget::~IShadowReceiverTarget() {
    // Only a texture that was made is taken out of its manager: a target
    // whose setupTexture never ran has nothing registered.
    if (texture_) {
        video::IVideoDriver* driver = texture_->getDriver();
        video::CTextureManager* manager = driver != nullptr ? driver->getTextureManager() : nullptr;
        if (manager != nullptr) {
            manager->removeTexture(texture_);
        }
    }
    if (camera_) {
        camera_->remove();
    }
    camera_ = nullptr;
    renderTarget_ = nullptr;
    texture_ = nullptr;
    light_ = nullptr;
}

// With a driver present, false means that the colour fallback was used instead of the requested
// depth format, not that nothing was built. A null driver also gives false, but changes nothing.
bool IShadowReceiverTarget::setupTexture(const video::STextureDescription& description,
                                         video::IVideoDriver* driver) {
    if (driver == nullptr) {
        return false;
    }
    const uint32_t driverType = driver->getDriverType();
    const bool depth = isDepthPixelFormat(description.pixelFormat);
    if (depth && (!driver->queryFeature(video::EDF_DEPTH_TEXTURE) ||
                  (description.type == video::ETT_CUBE_MAP &&
                   !driver->queryFeature(video::EDF_DEPTH_CUBE_MAP)))) {
        video::STextureDescription colour = description;
        colour.pixelFormat = getShadowFallbackFormat(driverType);
        // The recursion stops after one step as long as no fallback format carries the depth flag.
        // An OpenGL ES 3 driver without depth textures ends up with an EPF_L8 texture this way.
        setupTexture(colour, driver);
        return false;
    }

    video::CTextureManager* manager = driver->getTextureManager();
    const uint32_t savedCreationFlags = manager != nullptr ? manager->getCreationFlags() : 0;
    if (manager != nullptr) {
        manager->setCreationFlags(savedCreationFlags & ~kShadowClearedCreationFlag);
    }
    const bool optionWasOn = driver->hasOption(video::EDO_TEXTURE_DEFAULT);
    if (optionWasOn) {
        driver->setOption(video::EDO_TEXTURE_DEFAULT, false);
    }

    texture_ = manager != nullptr ? manager->addTexture(kTextureName, description, false) : nullptr;
    if (texture_) {
        for (uint32_t axis = 0; axis < 3; ++axis) {
            // Clamping makes lookups past the edge repeat the border texel instead of wrapping
            // round to the opposite side of the map.
            texture_->setWrap(axis, video::ETW_CLAMP_TO_EDGE);
        }
        texture_->setMagFilter(video::ETFT_LINEAR);
    }
    renderTarget_ = driver->createRenderTargetWithSamples(0);
    auto* target = dynamic_cast<video::IOffscreenRenderTarget*>(renderTarget_.get());
    if (target != nullptr && texture_) {
        const core::dimension2d<uint32_t> size(description.width, description.height);
        constexpr uint8_t kAppend = video::IOffscreenRenderTarget::kAppend;
        // A colour texture gives the depth test nothing to work with, so a 16-bit depth render
        // buffer of the same size joins it.
        if (!depth) {
            target->setTexture(video::EAT_COLOR, texture_.get(), 0, 0, kAppend);
            if (Ref<video::IRenderBuffer> buffer =
                    driver->createRenderBuffer(size, video::EPF_DEPTH16, true)) {
                target->setRenderBuffer(video::EAT_DEPTH, buffer.get(), kAppend, true);
            }
        } else if (driverType == video::EDT_OGLES2) {
            // On this driver the texture takes the combined depth-stencil slot and gets a colour
            // buffer beside it; other drivers receive the depth texture alone.
            target->setTexture(video::EAT_DEPTH_STENCIL, texture_.get(), 0, 0, kAppend);
            if (Ref<video::IRenderBuffer> buffer =
                    driver->createRenderBuffer(size, video::EPF_R5G6B5, true)) {
                target->setRenderBuffer(video::EAT_COLOR, buffer.get(), kAppend, true);
            }
        } else {
            target->setTexture(video::EAT_DEPTH, texture_.get(), 0, 0, kAppend);
        }
    }

    if (driver->hasOption(video::EDO_TEXTURE_DEFAULT) != optionWasOn) {
        driver->setOption(video::EDO_TEXTURE_DEFAULT, optionWasOn);
    }
    if (manager != nullptr) {
        // Just the one bit is restored, and other flags changed in the meantime stay. With 0x05
        // saved and 0x06 current, the result is 0x07.
        manager->setCreationFlags((manager->getCreationFlags() & ~kShadowClearedCreationFlag) |
                                  (savedCreationFlags & kShadowClearedCreationFlag));
    }
    return true;
}

void IShadowReceiverTarget::setupCamera() {
    if (!light_ || light_->getTransformation() == nullptr) {
        return;
    }
    const core::CMatrix4<float>& m = *light_->getTransformation();
    // Elements 12 to 14 are the translation and 8 to 10 the third axis. A light at (0, 50, 0) with
    // axis (0, -1, 0) makes the camera look at (0, 49, 0).
    const core::vector3df position(m[12], m[13], m[14]);
    camera_->setPosition(position);
    camera_->setTarget(position + core::vector3df(m[8], m[9], m[10]));
}

void IShadowReceiverTarget::bind(video::IVideoDriver* driver) {
    if (driver == nullptr) {
        return;
    }
    driver->pushRenderTarget(renderTarget_.get());
    active_ = 1;
}

void IShadowReceiverTarget::unbind(video::IVideoDriver* driver) {
    // active_ is a flag, not a count: an unbind without a bind pops nothing, and one bind has to
    // be undone before the next.
    if (active_ == 0 || driver == nullptr) {
        return;
    }
    active_ = 0;
    driver->popRenderTarget();
}

}  // namespace vertix::scene
