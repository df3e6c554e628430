// AsBroadcaster, the listener lists it gives objects, and the global Key
// object. Both keep their listeners weakly; a broadcast sent while another
// of the same list is being delivered waits for it and follows in order.
#pragma once

#include <cstdint>

#include "ui/script/ref_counted.h"
#include "ui/display/listener_list.h"
#include "ui/script_objects/as_object.h"

namespace swf {

// The "_listeners" member of an initialised broadcaster (class test 34).
class ASListenerList : public ASObject {
public:
    static constexpr int32_t kClassId = 34;

    using ASObject::ASObject;
    ~ASListenerList() override;
    bool is(int32_t classId) const override { return classId == kClassId || classId == 0; }
    // "length" is the number of live listeners; any other name is always
    // found: the live listener at position atoi(name), else null.
    bool getMemberByName(const SwfString& name, ASValue& out) override;
    // The positions 0 .. live count - 1; no named members.
    void enumerateMembers(SwfArray<ASValue>& out) override;
    void releaseReferences() override;
    void markReferences() override {
        for (const SwfArray<ASValue>& message : queue_) {
            for (const ASValue& v : message) {
                markValue(v);
            }
        }
        ASObject::markReferences();
    }

    // Delivers the message (argument 0 the name) to every listener, or
    // queues it while a delivery of this list runs.
    void broadcastMessage(ASEnvironment* environment, const ASValue* arguments, int32_t count);

    ListenerList listeners;
    int32_t queueLength() const { return queue_.size(); }

private:
    void deliver(ASEnvironment* environment, const SwfArray<ASValue>& message);

    uint8_t broadcasting_ = 0;
    // Pending broadcasts, oldest first; each holds the name and arguments.
    SwfArray<SwfArray<ASValue>> queue_;
};

// The global Key object (class test 18): the key constants, the key state
// (which no input path of this system writes) and its listeners.
class ASKey : public ASObject {
public:
    static constexpr int32_t kClassId = 18;

    using ASObject::ASObject;
    bool is(int32_t classId) const override { return classId == kClassId || classId == 0; }
    void releaseReferences() override;

    bool isDown(int32_t code) const {
        return code >= 0 && code < 223 && (states_[code >> 3] >> (code & 7)) & 1;
    }
    int32_t lastKeyCode() const { return lastKeyCode_; }

    ListenerList listeners;

private:
    uint8_t states_[28] = {};
    int32_t lastKeyCode_ = 0;
};

// The global "AsBroadcaster" (its "initialize") and "Key" objects.
RefPtr<ASObject> buildAsBroadcaster(PlayerContext* context);
RefPtr<ASObject> buildKeyObject(PlayerContext* context);

}  // namespace swf
