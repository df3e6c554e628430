// The LocalConnection messages of one movie root: the receivers connected
// under a name in this movie and the queue of messages sent to it, which the
// root's frame step delivers. The root owns its registry.
#pragma once

#include <cstdint>

#include "ui/script/containers.h"
#include "ui/script/ref_counted.h"
#include "ui/script/swf_string.h"
#include "ui/script_objects/as_object.h"
#include "ui/script_objects/as_value.h"

namespace swf {

class PlayerContext;

class LocalConnectionRegistry {
public:
    struct Message {
        SwfString connection;
        SwfString method;
        // First argument first.
        SwfArray<ASValue> arguments;
    };

    // Messages delivered by one dispatch: a handler that sends a message to
    // its own connection on every call would otherwise keep the frame from
    // ever ending. What is left waits for the next frame.
    static constexpr int32_t kMaxMessagesPerFrame = 256;

    // A receiver under its connection name (names compare exactly). The
    // registry holds it weakly: a connection nobody holds leaves it.
    void connect(ASObject* receiver, const SwfString& name);
    // Removes every registration of the receiver.
    void close(ASObject* receiver);
    int32_t receiverCount();

    // Queues a copy of the message.
    void send(const Message& message);
    int32_t pendingCount() const { return queue_.size(); }

    // Delivers the queue in order: every receiver connected under the
    // message's name whose member of the method's name is a function is
    // called with the arguments ("localConnection"), with a fresh
    // environment of the context and no target. Messages that handlers
    // send meanwhile are delivered in the same pass, up to
    // kMaxMessagesPerFrame in all; the rest stay queued.
    void dispatch(PlayerContext* context);

    // Reaches what the queued messages hold. Receivers are not reached:
    // they are weak on purpose.
    void markAll();

private:
    struct Receiver {
        WeakPtr<ASObject> object;
        SwfString name;
    };
    SwfArray<Receiver> receivers_;
    SwfArray<Message> queue_;
    // Index of the first message not yet delivered.
    int32_t head_ = 0;
};

}  // namespace swf
