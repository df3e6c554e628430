// The replaceable factory through which the engine device creates its file
// system, scene manager and GUI environment. Constructing any factory (the
// engine's or a derived one) makes it the current one; the game constructs its
// own before it creates the device.
#pragma once

#include "vertix/ref_counted.h"

namespace kqf {
class FileSystem;
}

namespace vertix {

class CGUIEnvironment;
class IOSOperator;

namespace io {
class CFileSystem;
}
namespace scene {
class CSceneManager;
}
namespace video {
class IVideoDriver;
}

class CObjectFactory {
public:
    CObjectFactory();
    // A factory that is current when destroyed stops being current.
    virtual ~CObjectFactory();
    CObjectFactory(const CObjectFactory&) = delete;
    CObjectFactory& operator=(const CObjectFactory&) = delete;

    virtual Ref<io::CFileSystem> createFileSystem(kqf::FileSystem* frameworkFileSystem);
    virtual void* reserved3() { return nullptr; }
    // A scene manager over the driver and file system with the default culler.
    virtual Ref<scene::CSceneManager> createSceneManager(video::IVideoDriver* driver,
                                                         io::CFileSystem* fileSystem);
    virtual Ref<CGUIEnvironment> createGUIEnvironment(io::CFileSystem* fileSystem,
                                                      video::IVideoDriver* driver,
                                                      IOSOperator* systemInfo);
    virtual void* reserved6() { return nullptr; }
};

// The current factory; the engine's own, in static storage, when none was
// constructed.
CObjectFactory* getObjectFactory();

}  // namespace vertix
