// An object a scene node carries for game code (the node's attached object)
// that can take in another node's object. A subtree shares its root's object
// by reference; a node below that already carries one of its own keeps it
// and merges the shared one into it instead.
#pragma once

#include "vertix/ref_counted.h"

namespace vertix::scene {

class ISceneNodeAttachment : public IRefCounted {
public:
    // Takes in what `shared` carries; `shared` is another node's object and
    // is not kept. The default takes in nothing.
    virtual void merge(IRefCounted* shared) { (void)shared; }
};

}  // namespace vertix::scene
