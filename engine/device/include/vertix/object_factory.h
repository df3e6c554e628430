// The replaceable factory through which the engine device creates its file
// system, scene manager and GUI environment, and skinned meshes their
// skinning techniques. Constructing any factory (the engine's or a derived
// one) makes it the current one; the game constructs its own before it
// creates the device.
#pragma once

#include "vertix/ref_counted.h"

namespace kqf {
class FileSystem;
}

namespace vertix {

class CGUIEnvironment;
class IOSOperator;

namespace collada {
class CClipTimelineController;
class CSkinView;
class ISkinTechnique;
struct SSkinBinding;
}  // namespace collada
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
    // The techniques a skinned mesh deforms its buffers with, over the
    // mesh's skin and joint binding: the engine's own unless overridden.
    virtual Ref<collada::ISkinTechnique> createSoftwareSkinTechnique(
        const collada::CSkinView* skin, collada::SSkinBinding* binding);
    virtual Ref<collada::ISkinTechnique> createHardwareSkinTechnique(
        const collada::CSkinView* skin, collada::SSkinBinding* binding);
    // The clock of every animator player and synchronized blender: a new clip
    // timeline (time 0, range 0 to 0, speed 1, loop on) unless overridden.
    virtual Ref<collada::CClipTimelineController> createTimelineController();
};

// The current factory; the engine's own, in static storage, when none was
// constructed.
CObjectFactory* getObjectFactory();

}  // namespace vertix
