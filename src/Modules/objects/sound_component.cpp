/*
 * Holds the class's sound record and, once a stream has been read, a record of its own that Record
 * returns instead.
 */
#include "sound_component.h"

#include "mem_stream.h"

CSoundComponent::CSoundComponent(CGameObject* owner, const CSoundComponentRecord* classRecord)
    : CSoundComponentBase(owner), mClass(classRecord) {}

void CSoundComponent::ReadRecord(MemStream* stream) {
    // No stream: the class's record stands.
    mOwn.reset();
    if (stream != nullptr) {
        mOwn = std::make_unique<CSoundComponentRecord>();
        mOwn->Read(*stream);
    }
}
