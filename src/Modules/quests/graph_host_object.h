// A script object that stands for one world object: given a type id it
// makes an object of that type through the object manager (the lightning
// chase's electric bolt, type 20017), hands it to its script, keeps its id
// and runs its own behaviour graphs for it from the extra-object manager,
// which owns the host. The host follows the hosted object, so the graphs'
// positions and distances are the hosted object's, and it destroys that
// object when it goes; once the hosted object is gone the host's lifetime
// ends. Main thread only.
#pragma once

#include <cstdint>

#include "game_object.h"

class CGraphHostObject : public CGameObject {
public:
    explicit CGraphHostObject(int32_t hostedType);
    ~CGraphHostObject() override;
    CGraphHostObject(const CGraphHostObject&) = delete;
    CGraphHostObject& operator=(const CGraphHostObject&) = delete;

    // Makes the hosted object (once); false when the object manager makes
    // none.
    bool CreateHosted();
    int32_t HostedId() const { return mHostedId; }
    int32_t HostedType() const { return mHostedType; }
    void Update(int32_t dt) override;

private:
    CGameObject* hosted() const;

    int32_t mHostedType;
    int32_t mHostedId = -1;
};
