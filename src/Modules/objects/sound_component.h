// The sound component an object's class attributes make: three sound names
// in the object's fourth component slot (a cut-scene object's is the
// cut-scene component, which extends it).
#pragma once

#include <memory>

#include "attribute_records_object.h"
#include "object_components.h"

class CGameObject;
class MemStream;

class CSoundComponent : public CSoundComponentBase {
public:
    CSoundComponent(CGameObject* owner, const CSoundComponentRecord* classRecord);
    void ReadRecord(MemStream* stream) override;
    const CSoundComponentRecord* Record() const { return mOwn != nullptr ? mOwn.get() : mClass; }

private:
    const CSoundComponentRecord* mClass;
    std::unique_ptr<CSoundComponentRecord> mOwn;
};
