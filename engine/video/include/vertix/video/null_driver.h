// The video driver of driver type 0: it keeps the screen's size and rotation
// and makes no graphics call at all, so that code above the driver runs
// unchanged without a GPU. The OpenGL ES drivers share the same factory
// signature; which one the engine device asks for depends on the
// application's graphics flags.
#pragma once

#include <cstdint>

#include "vertix/ref_counted.h"
#include "vertix/video/video_driver.h"

namespace vertix {
class IDevice;
}

namespace vertix::video {

// The screen's rotation against the device surface, in quarter turns.
class CScreenRotation {
public:
    int32_t get() const { return quarterTurns_; }
    void set(int32_t quarterTurns) { quarterTurns_ = quarterTurns; }

private:
    int32_t quarterTurns_ = 0;
};

class CNullDriver : public IVideoDriver {
public:
    // `device` may be null; the driver keeps it without a reference (the
    // device owns the driver).
    CNullDriver(IDevice* device, int32_t screenWidth, int32_t screenHeight);
    ~CNullDriver() override;

    E_DRIVER_TYPE getDriverType() const override { return EDT_NULL; }

    // Adapts the screen to a new window size.
    void setScreenSize(const core::dimension2d<uint32_t>& size) override;
    int32_t getScreenWidth() const { return screenWidth_; }
    int32_t getScreenHeight() const { return screenHeight_; }
    CScreenRotation& getScreenRotation() { return rotation_; }

    // Nothing reaches a graphics API: draws do nothing, creations answer
    // null or a buffer without GPU side, reads fail.
    void drawPrimitiveStream(const CPrimitiveStream&) override {}
    bool enter2DMode() override { return true; }
    bool leave2DMode() override { return true; }
    uint32_t getReservedLimit() const override { return 4; }
    bool setTransformImpl(E_TRANSFORMATION_STATE, const core::CMatrix4<float>&,
                          const core::aabbox3d<float>&, uint32_t) override {
        return true;
    }
    void restoreShadowState() override {}
    Ref<IBuffer> createBufferImpl(const IBuffer::SDescription& description) override;
    boost::intrusive_ptr<ITexture> createTextureImpl(
        const char* name, const STextureDescription& description) override;
    bool readFramebufferImpl(const core::rect<int32_t>&, uint32_t, uint32_t, uint32_t, uint32_t,
                             void*) override {
        return false;
    }
    bool writeFramebufferImpl(const core::rect<int32_t>&, uint32_t, uint32_t, uint32_t,
                              const void*) override {
        return false;
    }
    uint32_t getReservedFlag() const override { return 0; }
    void clearBuffersImpl(uint32_t) override {}
    void present(uint32_t) override {}
    void setViewport(const core::rect<int32_t>&) override {}
    void setScissor(bool, const core::rect<int32_t>&) override {}
    uint32_t getMaxUserClipPlanes() const override { return 0; }
    // Bit 0 draws the pending 2D batch unless a render target is being
    // committed.
    bool flush(uint32_t what) override;
    void drawVertexPrimitiveList(CVertexStreams*, const CPrimitiveStream&, uint32_t) override {}
    void redrawPrimitives(const CPrimitiveStream&, uint32_t) override {}
    void onClearMaterial() override {}
    void applyPass0Shader() override {}

private:
    int32_t screenWidth_;
    int32_t screenHeight_;
    CScreenRotation rotation_;
};

// A new null driver with one reference; the screen starts at the window size
// of the application's creation settings when an application exists.
Ref<IVideoDriver> createNullDriver(IDevice* device);

// The screen operations the engine device needs of any driver. Drivers
// without a screen of their own ignore them (rotation reads as 0). The
// OpenGL ES drivers keep the rotation as their screen framebuffer's
// orientation.
void setDriverScreenSize(IVideoDriver* driver, int32_t width, int32_t height);
int32_t getDriverScreenRotation(IVideoDriver* driver);
void setDriverScreenRotation(IVideoDriver* driver, int32_t quarterTurns);

}  // namespace vertix::video
