// The "flash.utils" package's own objects: the Dictionary, and the table
// that gives setInterval and setTimeout timers the numbers scripts hold.
#pragma once

#include <cstdint>

#include "ui/script/containers.h"
#include "ui/script/ref_counted.h"
#include "ui/script_objects/as_object.h"

namespace swf {

class ASTimer;

// A Dictionary (answers only the Object tag 0). By default every key is a
// member name: an object key is named by the text "0x%x" of its object's
// serial number, any other key by its text, so 1 and "1" or "Foo" and "foo"
// are one key. With weak keys only object keys are kept, each entry
// linking weakly to its key: an entry whose key died reads as absent and is
// dropped when met or at the next collection.
class ASDictionary : public ASObject {
public:
    using ASObject::ASObject;
    ~ASDictionary() override;

    bool getMemberByKey(const ASValue& key, ASValue& out) override;
    bool setMemberByKey(const ASValue& key, const ASValue& value) override;
    bool deleteMemberByKey(const ASValue& key) override;
    bool keysByObject() const override { return true; }
    // With weak keys: the live keys as object values, in table order.
    void enumerateMembers(SwfArray<ASValue>& out) override;
    void releaseReferences() override;
    // A value is reached only through a live key; entries of dead keys (and
    // of the null key) leave the table after the marking.
    void markReferences() override;
    void clearReferences(int32_t generation) override;

    // The member name of a key in the default mode.
    static SwfString keyName(const ASValue& key);
    // Entries of the weak-key table, dead ones included until dropped.
    int32_t weakEntryCount() const { return table_.count(); }

    bool weakKeys = false;

private:
    struct Entry {
        WeakPtr<ASObject> key;
        ASValue value;
    };
    // The serial number of the key's object; 0 for every non-object key.
    static uint64_t keySerial(const ASValue& key);
    void dropDeadEntries();

    SwfHash<uint64_t, Entry> table_;
};

ASObject* dictionaryInstanceMaker(PlayerContext* context);
void dictionaryConstructor(FunctionCall& call);

// setInterval and setTimeout hand out a number per timer; the number is
// looked up here, never turned back into an address. A timer that died
// leaves a dead link that the lookup drops.
int64_t registerPackageTimer(ASTimer* timer);
// The live timer of that number made in `context`, or null.
ASTimer* findPackageTimer(PlayerContext* context, int64_t id);

}  // namespace swf
