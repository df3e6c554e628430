/*
 * Owns the cut-scene objects by id and keeps at most one of their components as the current one.
 * Starting a cut-scene first stops the one that is playing, and Update then advances only the
 * current one's object until it reports that it no longer plays. mCurrent is a bare pointer into
 * the registry, so every path that removes or replaces an object has to clear it beforehand.
 */
#include "cutscene_manager.h"

#include <cstdio>

#include "cutscene_component.h"
#include "cutscene_info_format.h"
#include "cutscene_services.h"
#include "game_object.h"
#include "mem_stream.h"

namespace {

// Null both for an object with an empty slot and for one whose slot holds another kind of
// component, so callers must check before using it.
CCutsceneComponent* ComponentOf(const CGameObject& object) {
    return dynamic_cast<CCutsceneComponent*>(object.cutscene.get());
}

}  // namespace

CCutsceneManager::CCutsceneManager(vertix::io::CFileSystem* files) {
    sInstance = this;
    const char* const name = cutscene_info_format::kFileName;
    std::shared_ptr<MemStream> file = files != nullptr ? MemStream::OpenFile(files, name, false)
                                                       : MemStream::OpenFile(name, false);
    // Without the file the table stays empty, FindInfo returns null and cut-scenes load with a yaw
    // of 0.
    if (file == nullptr) {
        return;
    }
    const CutsceneInfoReadResult result = LoadInfo(file->Data(), file->Size());
    if (!result.Ok()) {
        std::fprintf(stderr, "warning: %s: %s; %d records kept\n", name, result.error.c_str(),
                     result.read);
    }
}

CCutsceneManager::~CCutsceneManager() {
    // Deleting the objects deletes their components; nothing may point at
    // one afterwards.
    mCurrent = nullptr;
    mRegistry.clear();
    mInfo.clear();
    DropCameras();
    // A manager created later may have taken over the instance pointer, and that one must stay in
    // place.
    if (sInstance == this) {
        sInstance = nullptr;
    }
}

CutsceneInfoReadResult CCutsceneManager::LoadInfo(const uint8_t* data, uint64_t size) {
    // ReadCutsceneInfo only adds or replaces entries, so names from an earlier load would survive
    // without this.
    mInfo.clear();
    return ReadCutsceneInfo(data, size, mInfo);
}

// The pointer leads into the map and is valid only until the next LoadInfo.
const CCutsceneInfo* CCutsceneManager::FindInfo(const std::string& name) const {
    auto found = mInfo.find(name);
    return found != mInfo.end() ? &found->second : nullptr;
}

void CCutsceneManager::Register(std::unique_ptr<CGameObject> object) {
    if (object == nullptr) {
        return;
    }
    const int32_t id = object->id;
    auto existing = mRegistry.find(id);
    // The assignment below destroys the object held under the same id, so a current cut-scene in
    // it has to be stopped while it still exists.
    if (existing != mRegistry.end() && mCurrent != nullptr &&
        ComponentOf(*existing->second) == mCurrent) {
        StopCurrent();
    }
    mRegistry[id] = std::move(object);
}

std::unique_ptr<CGameObject> CCutsceneManager::Unregister(int32_t objectId) {
    auto found = mRegistry.find(objectId);
    if (found == mRegistry.end()) {
        return nullptr;
    }
    if (mCurrent != nullptr && ComponentOf(*found->second) == mCurrent) {
        StopCurrent();
    }
    // Moved out before the erase, which would otherwise delete the object the caller is about to
    // own.
    std::unique_ptr<CGameObject> object = std::move(found->second);
    mRegistry.erase(found);
    return object;
}

void CCutsceneManager::StopCurrent() {
    // The current cut-scene may not be playing, for instance after a failed load. Stop would then
    // pop a view that was never pushed.
    if (mCurrent != nullptr && mCurrent->IsPlaying()) {
        mCurrent->Stop();
    }
    mCurrent = nullptr;
}

// Names need not be unique: the first match in registry order wins.
CCutsceneComponent* CCutsceneManager::Find(const std::string& name) const {
    for (const auto& [id, object] : mRegistry) {
        CCutsceneComponent* component = ComponentOf(*object);
        if (component != nullptr && component->GetName() == name) {
            return component;
        }
    }
    return nullptr;
}

void CCutsceneManager::PlayByName(const std::string& name, int32_t anchorId) {
    CCutsceneComponent* found = Find(name);
    // An unknown name leaves the cut-scene that is playing untouched.
    if (found == nullptr) {
        return;
    }
    // The same cut-scene is stopped too: it starts afresh.
    if (mCurrent != nullptr && mCurrent->IsPlaying()) {
        mCurrent->Stop();
    }
    // Placed after the old scene is released and before the new one is built, so the two are not
    // held together.
    CCutsceneComponent::Services().ReleaseVideoMemory();
    // Set before the result is known: if loading fails the component is not playing, and the next
    // Update clears the pointer.
    mCurrent = found;
    found->Play(anchorId);
}

void CCutsceneManager::PlayClip(const std::string& name, const std::string& clip,
                                int32_t anchorId) {
    CCutsceneComponent* found = Find(name);
    if (found == nullptr) {
        return;
    }
    if (mCurrent != nullptr && mCurrent->IsPlaying()) {
        // The same cut-scene stays loaded and switches clips when it has one
        // of that name.
        if (mCurrent != found || !found->HasClip(clip)) {
            mCurrent->Stop();
        }
    }
    CCutsceneComponent::Services().ReleaseVideoMemory();
    mCurrent = found;
    // For a cut-scene kept running above, this only changes the clip and the anchor; the view is
    // not pushed again.
    found->PlayClip(clip, anchorId);
}

void CCutsceneManager::Skip() {
    // With nothing playing, the sound groups and the dialogue panel are left alone.
    if (!IsPlaying()) {
        return;
    }
    ICutsceneServices& services = CCutsceneComponent::Services();
    services.StopGroup("MUSIC_CUTSCENE", 1.0f);
    services.StopGroup("SFX_CUTSCENE", 1.0f);
    services.ClearDialoguePanel();
    mCurrent->Stop();
    mCurrent = nullptr;
}

bool CCutsceneManager::IsPlaying() const {
    return mCurrent != nullptr && mCurrent->IsPlaying();
}

bool CCutsceneManager::IsFinished() const {
    // Nothing playing counts as finished, so code waiting for the end does not hang after a failed
    // start.
    return IsPlaying() ? mCurrent->IsFinished() : true;
}

int32_t CCutsceneManager::GetClipTime() const {
    return IsPlaying() ? mCurrent->GetClipTime() : 0;
}

std::string CCutsceneManager::GetCurrentName() const {
    return mCurrent != nullptr ? mCurrent->GetName() : std::string();
}

void CCutsceneManager::Update(int32_t elapsedMs) {
    for (auto it = mRegistry.begin(); it != mRegistry.end();) {
        if (it->second->timeBeforeSleep == 0) {
            if (mCurrent != nullptr && ComponentOf(*it->second) == mCurrent) {
                StopCurrent();
            }
            // erase returns the next element, so the loop advances in only one of the two
            // branches.
            it = mRegistry.erase(it);
        } else {
            ++it;
        }
    }
    if (mCurrent != nullptr) {
        CGameObject* owner = mCurrent->owner;
        const int32_t scale = owner->timeScale;
        // The scale is a percentage: 33 ms at 50 gives 1650 / 100 = 16 ms, rounded down. The
        // product is formed in 64 bits so that it cannot overflow.
        const int32_t step = scale == 100 ? elapsedMs
                                          : static_cast<int32_t>(static_cast<int64_t>(elapsedMs) *
                                                                 scale / 100);
        owner->scaledFrameTime = step;
        owner->Update(step);
    }
    // Checked again after the owner's update, because the component may have reached its end and
    // stopped itself in there.
    if (mCurrent != nullptr && !mCurrent->IsPlaying()) {
        mCurrent = nullptr;
    }
}

void CCutsceneManager::Clear() {
    // A cut-scene deleted while it plays would leave its view on the camera
    // stack, the hero hidden and the world silent.
    StopCurrent();
    mRegistry.clear();
}

// Counted references keep both cameras alive until DropCameras; the saved one may be null when no
// camera was active.
void CCutsceneManager::HoldCameras(vertix::scene::ISceneNode* saved,
                                   vertix::scene::ISceneNode* cutscene) {
    mSavedCamera = vertix::Ref<vertix::scene::ISceneNode>(saved);
    mCutsceneCamera = vertix::Ref<vertix::scene::ISceneNode>(cutscene);
}

void CCutsceneManager::DropCameras() {
    mSavedCamera = nullptr;
    mCutsceneCamera = nullptr;
}
