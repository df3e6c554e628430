// A per-draw hook on a material: a function and its user data that the game's
// scene manager runs each time a node registers a draw of the material, so
// that an object can set its own parameters and technique (fades, outlines,
// tints) on materials that several draws share. The material owns the updater
// (its attached object) and disposes of it with itself.
#pragma once

#include "vertix/scene/scene_node.h"
#include "vertix/video/material.h"

// What an update receives: the material, the technique byte it was built
// with (the one to return to when the object asks for nothing special) and
// the user data given with the function.
struct SMaterialUpdate {
    vertix::video::CMaterial& material;
    uint8_t defaultTechnique;
    void* userData;
};
using MaterialUpdateFunction = void (*)(const SMaterialUpdate& update);

class CCustomMaterialUpdater : public vertix::video::IMaterialAttachment {
public:
    CCustomMaterialUpdater(MaterialUpdateFunction function, void* userData,
                           uint8_t defaultTechnique)
        : mFunction(function), mUserData(userData), mDefaultTechnique(defaultTechnique) {}

    void Update(vertix::video::CMaterial& material) const {
        if (mFunction != nullptr) {
            mFunction(SMaterialUpdate{material, mDefaultTechnique, mUserData});
        }
    }
    MaterialUpdateFunction GetFunction() const { return mFunction; }
    void* GetUserData() const { return mUserData; }
    uint8_t GetDefaultTechnique() const { return mDefaultTechnique; }

private:
    MaterialUpdateFunction mFunction;
    void* mUserData;
    uint8_t mDefaultTechnique;
};

// The updater attached to a material, null when it has none (or another kind
// of attachment).
CCustomMaterialUpdater* GetMaterialUpdater(const vertix::video::CMaterial* material);

// Runs the material's updater when it has one; answers whether it ran.
bool RunMaterialUpdater(vertix::video::CMaterial* material);

// Gives every material of every node under `root` (the root included) an
// updater with the function and user data, replacing the one it had (and
// keeping the default technique it recorded); a null function removes the
// updaters. Answers the number of materials touched.
int SetMaterialUpdaters(vertix::scene::ISceneNode* root, MaterialUpdateFunction function,
                        void* userData);
