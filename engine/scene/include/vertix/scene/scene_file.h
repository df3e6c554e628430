// Scene files: the scene manager writes its node tree as an XML document
// ("vtx_scene" for the root, one "node" element per node with its factory
// type name, its attributes, an empty "materials" element and the caller's
// user data) and builds a tree from one through its node factories
// (CSceneManager::saveScene, loadScene, readScene).
#pragma once

#include "vertix/io/attributes.h"
#include "vertix/ref_counted.h"

namespace vertix::scene {

class ISceneNode;

// Lets the caller store its own attributes with each node of a scene file
// and receive them, and each created node, when the file is read.
class ISceneFileUserDataHandler {
public:
    virtual ~ISceneFileUserDataHandler() = default;
    // A node element was completely read: children are reported before
    // their parents.
    virtual void onNodeRead(ISceneNode* node) = 0;
    // The user data stored with the node was read.
    virtual void onUserDataRead(ISceneNode* node, io::IAttributes* userData) = 0;
    // The user data to store with the node; null for none.
    virtual Ref<io::IAttributes> makeUserData(ISceneNode* node) = 0;
};

}  // namespace vertix::scene
