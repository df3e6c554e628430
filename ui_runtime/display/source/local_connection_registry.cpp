/*
 * Delivers queued messages to script objects that registered under a connection name. Sending
 * stores the message, and a later dispatch calls the named method on each receiver whose name
 * matches exactly, letter case included. Both dispatch and the count first purge dead receivers
 * through close(nullptr), since a dead entry reads back as null. head_ is the first undelivered
 * message, and everything before it has been moved out.
 */
#include "ui/display/local_connection_registry.h"

#include <cstring>
#include <utility>

#include "ui/display/as_environment.h"
#include "ui/display/character.h"

namespace swf {

void LocalConnectionRegistry::connect(ASObject* receiver, const SwfString& name) {
    if (receiver == nullptr) {
        return;
    }
    Receiver entry;
    entry.object = receiver;
    entry.name = name;
    receivers_.push_back(entry);
}

void LocalConnectionRegistry::close(ASObject* receiver) {
    // After a removal the index stays put, because another entry may have moved into that place.
    for (int32_t i = 0; i < receivers_.size();) {
        ASObject* held = receivers_[i].object.get();
        if (held == nullptr || held == receiver) {
            receivers_.remove(i);
        } else {
            ++i;
        }
    }
}

int32_t LocalConnectionRegistry::receiverCount() {
    close(nullptr);
    return receivers_.size();
}

void LocalConnectionRegistry::send(const Message& message) {
    queue_.push_back(message);
}

void LocalConnectionRegistry::dispatch(PlayerContext* context) {
    close(nullptr);  // drop receivers that died
    int32_t delivered = 0;
    // The count is read again after every message: handlers may send more.
    while (head_ < queue_.size() && delivered < kMaxMessagesPerFrame) {
        // Moved out first: a handler's send may grow and move the queue.
        Message message = std::move(queue_[head_]);
        ++head_;
        ++delivered;
        // Receivers as they are now, held for the calls.
        SwfArray<RefPtr<ASObject>> receivers;
        for (Receiver& receiver : receivers_) {
            ASObject* object = receiver.object.get();
            if (object != nullptr &&
                std::strcmp(receiver.name.c_str(), message.connection.c_str()) == 0) {
                receivers.push_back(RefPtr<ASObject>(object));
            }
        }
        for (RefPtr<ASObject>& receiver : receivers) {
            ASValue method;
            if (!receiver->getMember(-1, message.method, method) || !method.isFunction()) {
                continue;
            }
            ASEnvironment environment(context);
            const int32_t count = message.arguments.size();
            // Pushed last to first, so the first argument ends on top: with three arguments it
            // sits at index 2, the size minus one handed to call_method.
            for (int32_t i = count - 1; i >= 0; --i) {
                environment.stack.push_back(message.arguments[i]);
            }
            call_method(method, &environment, ASValue::object(receiver.get()), count,
                        environment.stack.size() - 1, "localConnection");
        }
    }
    if (head_ >= queue_.size()) {
        queue_.clear();
        head_ = 0;
    } else if (head_ > 0) {
        // Reached when the frame's limit stopped the loop: the delivered front goes and the rest
        // waits for the next dispatch.
        for (int32_t i = 0; i < head_; ++i) {
            queue_.remove(0);
        }
        head_ = 0;
    }
}

void LocalConnectionRegistry::markAll() {
    // Starts at head_, as a collection may run inside a handler while delivered messages are still
    // in the array.
    for (int32_t i = head_; i < queue_.size(); ++i) {
        for (const ASValue& value : queue_[i].arguments) {
            markValue(value);
        }
    }
}

}  // namespace swf
