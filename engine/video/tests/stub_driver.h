// A driver for tests above the interface: every operation the implementation
// owes does nothing (draws, state) or answers null or false (creations,
// reads). Tests override what they want to watch.
#pragma once

#include <cstdint>

#include "vertix/video/buffer.h"
#include "vertix/video/video_driver.h"

namespace vertix::video::test {

// A buffer with processor storage only: mapping answers its client data.
class CHostMemoryBuffer : public IBuffer {
public:
    CHostMemoryBuffer(IVideoDriver* driver, const SDescription& d) : IBuffer(driver, d) {}

protected:
    void* mapImpl(E_BUFFER_MAP_ACCESS, uint32_t offset, uint32_t, uint32_t) override {
        return static_cast<uint8_t*>(clientData_) + offset;
    }
    void unmapImpl() override {}
    void setSubDataImpl(uint32_t, uint32_t, const void*, uint32_t, uint32_t) override {}
};

class CStubDriver : public IVideoDriver {
public:
    explicit CStubDriver(CTextureManager* textureManager = nullptr,
                         CShaderManager* shaderManager = nullptr)
        : IVideoDriver(nullptr, shaderManager, nullptr, textureManager) {}
    ~CStubDriver() override { releaseDriverResources(); }

    void drawPrimitiveStream(const CPrimitiveStream&) override {}
    bool enter2DMode() override { return true; }
    bool leave2DMode() override { return true; }
    E_DRIVER_TYPE getDriverType() const override { return EDT_NULL; }
    uint32_t getReservedLimit() const override { return 4; }
    bool setTransformImpl(E_TRANSFORMATION_STATE, const core::CMatrix4<float>&,
                          const core::aabbox3d<float>&, uint32_t) override {
        return true;
    }
    void restoreShadowState() override {}
    Ref<IBuffer> createBufferImpl(const IBuffer::SDescription&) override { return nullptr; }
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
    void setViewport(const core::rect<int32_t>&) override {}
    void setScissor(bool, const core::rect<int32_t>&) override {}
    uint32_t getMaxUserClipPlanes() const override { return 0; }
    bool flush(uint32_t) override { return false; }
    void drawVertexPrimitiveList(CVertexStreams*, const CPrimitiveStream&, uint32_t) override {}
    void redrawPrimitives(const CPrimitiveStream&, uint32_t) override {}
    void onClearMaterial() override {}
    void applyPass0Shader() override {}
};

}  // namespace vertix::video::test
