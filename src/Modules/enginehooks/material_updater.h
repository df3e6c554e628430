// A per-draw hook on a material: a function and its user data that the game's
// scene manager runs each time a node registers a draw of the material, so
// that an object can set its own parameters and technique (fades, outlines,
// tints) on materials that several draws share. The material owns the updater
// (its attached object) and disposes of it with itself.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "param_block.h"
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

class CCustomMaterialUpdater;

// The render pipeline's side of an updater: the material group of pipeline
// values the material matched when it was built, applied before the
// object's own function runs. Empty (no update) when no group matched.
struct SMaterialGroupBinding {
    std::string groupName;
    void (*update)(CCustomMaterialUpdater& updater, vertix::video::CMaterial& material) = nullptr;
    // The manager that owns the group.
    void* owner = nullptr;
    // A creator's own per-draw update, given the group's values.
    void (*customUpdater)(vertix::video::CMaterial& material, const CParamBlock& group) = nullptr;
    void* customUserData = nullptr;
    // Where the group keeps the value of each parameter index (-1: none),
    // filled on first use and never cleared.
    std::map<uint16_t, int32_t> parameterOffsets;
    bool hasBoneMatrices = false;
};

class CCustomMaterialUpdater : public vertix::video::IMaterialAttachment {
public:
    CCustomMaterialUpdater(MaterialUpdateFunction function, void* userData,
                           uint8_t defaultTechnique)
        : mFunction(function), mUserData(userData), mDefaultTechnique(defaultTechnique) {}

    // The group's values first, then the object's function.
    void Update(vertix::video::CMaterial& material) const {
        if (mGroup.update != nullptr) {
            mGroup.update(const_cast<CCustomMaterialUpdater&>(*this), material);
        }
        if (mFunction != nullptr) {
            mFunction(SMaterialUpdate{material, mDefaultTechnique, mUserData});
        }
    }
    bool HasUpdate() const { return mFunction != nullptr || mGroup.update != nullptr; }
    MaterialUpdateFunction GetFunction() const { return mFunction; }
    void* GetUserData() const { return mUserData; }
    uint8_t GetDefaultTechnique() const { return mDefaultTechnique; }
    // Replaces the object's function; the group binding stays.
    void SetFunction(MaterialUpdateFunction function, void* userData) {
        mFunction = function;
        mUserData = userData;
    }
    SMaterialGroupBinding& Group() const { return mGroup; }

private:
    MaterialUpdateFunction mFunction;
    void* mUserData;
    uint8_t mDefaultTechnique;
    // Updated from draws through a const updater: only the offset cache
    // changes once the binding is made.
    mutable SMaterialGroupBinding mGroup;
};

// The updater attached to a material, null when it has none (or another kind
// of attachment).
CCustomMaterialUpdater* GetMaterialUpdater(const vertix::video::CMaterial* material);

// Sets the object's function of the material's updater, keeping its group
// binding and the technique it recorded; a material without an updater gets
// one. A null function removes an updater that has no group binding.
void SetMaterialUpdateFunction(vertix::video::CMaterial& material, MaterialUpdateFunction function,
                               void* userData);

// Runs the material's updater when it has one; answers whether it ran.
bool RunMaterialUpdater(vertix::video::CMaterial* material);

// Gives every material of every node under `root` (the root included) an
// updater with the function and user data, replacing the one it had (and
// keeping the default technique it recorded); a null function removes the
// updaters. Answers the number of materials touched.
int SetMaterialUpdaters(vertix::scene::ISceneNode* root, MaterialUpdateFunction function,
                        void* userData);
