// The engine device's interface and its creation parameters, as the
// libraries below the device (the video driver) see them. The device itself
// lives in engine/device.
#pragma once

#include <cstdint>

#include "vertix/ref_counted.h"

namespace vertix {

namespace io {
class CFileSystem;
}
namespace video {
class C2DDrawer;
}

// Copied into the device. Values marked "held" stay in the device for the
// objects it creates; the device itself does not read them.
struct SDeviceCreationParameters {
    uint32_t logLevel = 1;
    int32_t reservedValue = -1;    // held
    uint64_t reservedWord = 0;     // held
    uint32_t reservedValue2 = 0;   // held
    uint32_t sizeValue = 0x40000;  // held
    uint32_t countValue = 128;     // held
    uint8_t flags[3] = {0, 0, 0};  // held
    const char* sdkVersion = "0.1.0.2";
    // The loading worker's process-buffer heap: reserved size and maximum.
    uint32_t loadingProcessBufferSize = 0x10000;
    uint32_t loadingProcessBufferMax = 0x400000;
    uint32_t sizeValue2 = 0x500000;  // held
    uint32_t sizeValue3 = 655360;    // held
    uint32_t sizeValue4 = 0x8000;    // held
    uint32_t sizeValue5 = 0x1000;    // held
    // What the video driver reads: the request for program binaries, the
    // highest OpenGL version to use (major × 100 + minor × 10, 0 for no
    // limit), the shading-language version a shader names none (major × 100
    // + minor; negative stands for 100) with its optional text ("es"), and
    // the byte capacities of each 2D batch buffer.
    bool programBinaries = false;
    uint32_t maxOpenGLVersion = 0;
    int32_t shadingLanguageVersion = -1;
    const char* shadingLanguageText = nullptr;
    uint32_t batchVertexBytes = 0x8000;
    uint32_t batchIndexBytes = 0x1000;
};

class IDevice : public IRefCounted {
public:
    virtual void yield() = 0;
    // With `pauseTimer`, a running timer is stopped while the thread sleeps.
    virtual void sleep(uint32_t milliseconds, bool pauseTimer) = 0;
    virtual void reserved5(intptr_t) = 0;
    virtual bool reserved6() = 0;
    virtual bool reserved7() = 0;
    virtual bool reserved8() = 0;
    virtual bool getEngineFlag() = 0;
    virtual int32_t reserved10() { return 4; }
    virtual void close() = 0;
    // The game calls it with 1 right after creation.
    virtual void reserved12(int32_t) = 0;
    virtual void reserved13() {}
    virtual int32_t reserved14() { return 0; }
    // The window-size check of the frame step; answers true.
    virtual bool checkResize() = 0;

    // What the video driver reads of the device.
    virtual const SDeviceCreationParameters& getCreationParameters() const = 0;
    virtual io::CFileSystem* getFileSystem() const = 0;
    // The 2D drawer the driver's 2D forwarders reach; null while none.
    virtual video::C2DDrawer* get2DDrawer() const { return nullptr; }
};

}  // namespace vertix
