// The engine objects of the null driver: buffers and textures whose GPU side
// is empty, and the do-nothing shader that any shader manager hands out by
// name for placeholder materials, whatever the driver.
#pragma once

#include <cstdint>

#include "vertix/video/buffer.h"
#include "vertix/video/screen_framebuffer.h"
#include "vertix/video/shader.h"
#include "vertix/video/texture.h"

namespace vertix::video {

// The null driver's screen: the window's size, nothing to bind.
class CNullFramebuffer : public IVideoDriver::IFramebuffer {
public:
    CNullFramebuffer(IVideoDriver* driver, const core::dimension2d<int32_t>& size)
        : IFramebuffer(driver, size) {}

    void bind() override {}
    void unbind(bool, IRenderTarget*) override {}

protected:
    ~CNullFramebuffer() override = default;
};

class CNullBuffer : public IBuffer {
public:
    CNullBuffer(IVideoDriver* driver, const SDescription& description)
        : IBuffer(driver, description) {}

protected:
    void* mapImpl(E_BUFFER_MAP_ACCESS, uint32_t, uint32_t, uint32_t) override { return nullptr; }
    void unmapImpl() override {}
    Ref<IBuffer> cloneImpl(const SDescription& description) override;
    void setSubDataImpl(uint32_t, uint32_t, const void*, uint32_t, uint32_t) override {}
};

class CNullTexture : public ITexture {
public:
    CNullTexture(const char* name, IVideoDriver* driver, const STextureDescription& description)
        : ITexture(name, driver, description, description.pixelFormat, description.layout) {}

protected:
    // Where a GL texture would upload, the pending upload is simply forgotten.
    bool bindImpl(uint32_t, uint32_t) override {
        getState().dirtyFlags &= static_cast<uint16_t>(~ETD_DATA);
        return false;
    }
    bool unbindImpl(uint32_t, uint32_t) override { return false; }
    void* mapImpl(uint32_t, uint32_t, uint32_t) override { return nullptr; }
    void unmapImpl() override {}
    void* getApiMappedData() const override { return nullptr; }
    void generateMipmapsImpl() override {}
};

class CNullShader : public IShader {
public:
    // Registered by CShaderManager::getNullShader; reads vertex attribute 0
    // only.
    CNullShader(uint16_t id, const char* name, IVideoDriver* driver);

    void deserializeAttributes(io::IAttributes* attributes) override;
    void unload() override {}

    void doNothing() {}
    uint16_t getCurrentId() {
        refresh();
        return currentId_;
    }
    uint32_t getValue() {
        refresh();
        return value_;
    }

private:
    void refresh() {
        if (changed_) {
            currentId_ = id_;
            changed_ = false;
        }
    }

    uint16_t currentId_;
    bool changed_ = false;
    // Nothing ever sets it; it reads as 0 rather than as stray memory.
    uint32_t value_ = 0;
};

}  // namespace vertix::video
