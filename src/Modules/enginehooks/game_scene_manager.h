// The game's scene manager: the engine's, made by the game's engine object
// factory with the engine's scene-graph culler, plus the settings the game's
// renderer gives it (distance culling and the occluder size threshold).
#pragma once

#include "vertix/scene/scene_manager.h"

class CGameSceneManager : public vertix::scene::CSceneManager {
public:
    CGameSceneManager(vertix::video::IVideoDriver* driver, vertix::io::CFileSystem* fileSystem,
                      vertix::scene::ISceneGraphCuller* culler);

    // Switches distance culling on or off with its distance.
    void SetDistanceCulling(bool on, float distance) {
        mDistanceCulling = on;
        mCullingDistance = distance;
    }
    bool IsDistanceCulling() const { return mDistanceCulling; }
    float GetCullingDistance() const { return mCullingDistance; }

    // Occluders whose box is smaller than this are not used.
    void SetOccluderSizeThreshold(float size) { mOccluderSizeThreshold = size; }
    float GetOccluderSizeThreshold() const { return mOccluderSizeThreshold; }

private:
    bool mDistanceCulling = false;
    float mCullingDistance = 10000.0f;
    float mOccluderSizeThreshold = 0.0f;
};
