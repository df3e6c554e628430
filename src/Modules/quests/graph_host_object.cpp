#include "graph_host_object.h"

#include "object_manager.h"

CGraphHostObject::CGraphHostObject(int32_t hostedType) : CGameObject(-1), mHostedType(hostedType) {}

CGraphHostObject::~CGraphHostObject() {
    CGameObjectManager* objects = CGameObjectManager::GetInstance();
    if (objects != nullptr && hosted() != nullptr) {
        objects->DestroyObject(mHostedId);
    }
}

CGameObject* CGraphHostObject::hosted() const {
    CGameObjectManager* objects = CGameObjectManager::GetInstance();
    return objects != nullptr && mHostedId != -1 ? objects->GetObject(mHostedId) : nullptr;
}

bool CGraphHostObject::CreateHosted() {
    if (mHostedId != -1) {
        return hosted() != nullptr;
    }
    CGameObjectManager* objects = CGameObjectManager::GetInstance();
    int32_t id = -1;
    CGameObject* object = objects != nullptr ? objects->CreateObject(mHostedType, &id) : nullptr;
    if (object == nullptr) {
        return false;
    }
    // The host's graphs move it: its own updates do not.
    object->EnterScriptedMode();
    mHostedId = object->id;
    position = object->position;
    forward = object->forward;
    return true;
}

void CGraphHostObject::Update(int32_t dt) {
    CGameObject* object = hosted();
    if (object == nullptr) {
        // Nothing left to run the graphs for: the extra-object manager lets
        // the host go at its next update.
        SetSleepTime(0);
        return;
    }
    position = object->position;
    forward = object->forward;
    CGameObject::Update(dt);
}
