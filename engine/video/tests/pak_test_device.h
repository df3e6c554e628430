// An engine device for the driver tests: what a driver or the resource-file
// manager asks of it is its file system (typically a sandbox's mounted
// folder "pak") and its creation parameters.
#pragma once

#include <cstdint>

#include "vertix/idevice.h"
#include "vertix/io/file_system.h"

namespace vertix::video::test {

class CPakTestDevice : public IDevice {
public:
    explicit CPakTestDevice(io::CFileSystem* fileSystem) : fileSystem_(fileSystem) {}
    void yield() override {}
    void sleep(uint32_t, bool) override {}
    void reserved5(intptr_t) override {}
    bool reserved6() override { return false; }
    bool reserved7() override { return false; }
    bool reserved8() override { return false; }
    bool getEngineFlag() override { return false; }
    void close() override {}
    void reserved12(int32_t) override {}
    bool checkResize() override { return true; }
    const SDeviceCreationParameters& getCreationParameters() const override { return params_; }
    io::CFileSystem* getFileSystem() const override { return fileSystem_; }

private:
    io::CFileSystem* fileSystem_;
    SDeviceCreationParameters params_;
};

}  // namespace vertix::video::test
