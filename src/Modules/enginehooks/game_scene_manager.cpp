#include "game_scene_manager.h"

CGameSceneManager::CGameSceneManager(vertix::video::IVideoDriver* driver,
                                     vertix::io::CFileSystem* fileSystem,
                                     vertix::scene::ISceneGraphCuller* culler)
    : vertix::scene::CSceneManager(driver, fileSystem, culler) {}
