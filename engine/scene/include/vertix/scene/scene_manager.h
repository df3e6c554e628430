// The scene manager as the engine device builds it: a counted object over
// the video driver, the engine file system and a scene culler. Scene nodes,
// cameras and drawing come with the scene graph.
#pragma once

#include "vertix/io/file_system.h"
#include "vertix/ref_counted.h"
#include "vertix/video/video_driver.h"

namespace vertix::scene {

// Decides which nodes of a scene are drawn. Counted; the scene manager holds it.
class ISceneCuller : public IRefCounted {};

// The default culler: walks the scene graph and tests each node.
class CSceneGraphTraversalBasedCuller : public ISceneCuller {};

class CSceneManager : public IRefCounted {
public:
    // Holds a reference to each of the three (any may be null).
    CSceneManager(video::IVideoDriver* driver, io::CFileSystem* fileSystem, ISceneCuller* culler);

    video::IVideoDriver* getVideoDriver() const { return driver_.get(); }
    io::CFileSystem* getFileSystem() const { return fileSystem_.get(); }
    ISceneCuller* getSceneCuller() const { return culler_.get(); }

private:
    Ref<video::IVideoDriver> driver_;
    Ref<io::CFileSystem> fileSystem_;
    Ref<ISceneCuller> culler_;
};

}  // namespace vertix::scene
