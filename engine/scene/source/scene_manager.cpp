#include "vertix/scene/scene_manager.h"

namespace vertix::scene {

CSceneManager::CSceneManager(video::IVideoDriver* driver, io::CFileSystem* fileSystem,
                             ISceneCuller* culler)
    : driver_(driver), fileSystem_(fileSystem), culler_(culler) {}

}  // namespace vertix::scene
