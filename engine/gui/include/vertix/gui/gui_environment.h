// The engine's GUI environment as the engine device builds it: a counted
// object over the file system, the video driver and the system information,
// with a framework event receiver that the device registers for key, mouse
// and touch events. Widgets, skins and GUI files come with the GUI toolkit.
#pragma once

#include <cstdint>

#include "kqf/event.h"
#include "vertix/gui/os_operator.h"
#include "vertix/io/file_system.h"
#include "vertix/ref_counted.h"
#include "vertix/video/video_driver.h"

namespace vertix {

class CGUIEnvironment : public IRefCounted {
public:
    CGUIEnvironment(io::CFileSystem* fileSystem, video::IVideoDriver* driver,
                    IOSOperator* systemInfo);

    kqf::EventReceiver* getEventReceiver() { return &receiver_; }
    io::CFileSystem* getFileSystem() const { return fileSystem_.get(); }
    video::IVideoDriver* getVideoDriver() const { return driver_.get(); }
    IOSOperator* getOSOperator() const { return systemInfo_.get(); }

    // Events the environment has seen through its receiver.
    uint32_t getEventCount() const { return eventCount_; }

private:
    // Hears input events; the environment consumes none while it has no widgets.
    class CReceiver : public kqf::EventReceiver {
    public:
        explicit CReceiver(CGUIEnvironment& owner) : owner_(owner) {}
        bool OnEvent(kqf::CoreEvent& event) override;

    private:
        CGUIEnvironment& owner_;
    };

    Ref<io::CFileSystem> fileSystem_;
    Ref<video::IVideoDriver> driver_;
    Ref<IOSOperator> systemInfo_;
    CReceiver receiver_;
    uint32_t eventCount_ = 0;
};

}  // namespace vertix
