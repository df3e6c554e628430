// The single owner of the level's cut-scene objects (type 70001, each with
// a CCutsceneComponent): it keeps them by object id, starts a cut-scene by
// name (whole, or one clip of it), skips it, answers whether one plays or
// finished, updates the playing one at its own time scale, and holds the
// per-cut-scene information of "CutsceneInfo.bin". One instance, reached
// through GetInstance while it lives; the level set-up makes it once and
// clears it for each level.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "cutscene_info.h"
#include "vertix/ref_counted.h"

namespace vertix::io {
class CFileSystem;
}
namespace vertix::scene {
class ISceneNode;
}

class CCutsceneComponent;
class CGameObject;

class CCutsceneManager {
public:
    // Publishes the instance and loads "CutsceneInfo.bin" through the file
    // system (none: MemStream's file system). A missing or damaged file
    // leaves the records read before the damage, with a warning.
    explicit CCutsceneManager(vertix::io::CFileSystem* files = nullptr);
    ~CCutsceneManager();
    CCutsceneManager(const CCutsceneManager&) = delete;
    CCutsceneManager& operator=(const CCutsceneManager&) = delete;

    static CCutsceneManager* GetInstance() { return sInstance; }

    // Takes a cut-scene object; an object of an id already registered
    // replaces (and deletes) the earlier one.
    void Register(std::unique_ptr<CGameObject> object);
    // Removes an object (stopping it first when it is current) and hands it
    // back; null when the id is not registered.
    std::unique_ptr<CGameObject> Unregister(int32_t objectId);

    void PlayByName(const std::string& name, int32_t anchorId);
    void PlayClip(const std::string& name, const std::string& clip, int32_t anchorId);
    void Skip();
    bool IsPlaying() const;
    bool IsFinished() const;
    int32_t GetClipTime() const;
    std::string GetCurrentName() const;
    void Update(int32_t elapsedMs);
    // Deletes every registered object; a playing cut-scene is stopped first.
    void Clear();

    // The component whose cut-scene name equals `name`, lowest id first.
    CCutsceneComponent* Find(const std::string& name) const;
    CCutsceneComponent* GetCurrent() const { return mCurrent; }
    const CCutsceneInfo* FindInfo(const std::string& name) const;
    const CutsceneInfoMap& Info() const { return mInfo; }
    // Replaces the information by the records of a file's bytes.
    CutsceneInfoReadResult LoadInfo(const uint8_t* data, uint64_t size);
    size_t RegisteredCount() const { return mRegistry.size(); }

    // The scene's active camera when the cut-scene started and the
    // cut-scene's camera: held while it plays.
    void HoldCameras(vertix::scene::ISceneNode* saved, vertix::scene::ISceneNode* cutscene);
    void DropCameras();
    vertix::scene::ISceneNode* GetSavedCamera() const { return mSavedCamera.get(); }
    vertix::scene::ISceneNode* GetCutsceneCamera() const { return mCutsceneCamera.get(); }

private:
    void StopCurrent();

    CCutsceneComponent* mCurrent = nullptr;
    std::map<int32_t, std::unique_ptr<CGameObject>> mRegistry;
    vertix::Ref<vertix::scene::ISceneNode> mCutsceneCamera;
    vertix::Ref<vertix::scene::ISceneNode> mSavedCamera;
    CutsceneInfoMap mInfo;

    static inline CCutsceneManager* sInstance = nullptr;
};
