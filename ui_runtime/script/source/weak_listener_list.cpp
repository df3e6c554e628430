/*
 * Keeps script listeners without owning them and delivers calls to those still alive. A dead or
 * removed listener leaves an empty slot that add may refill, so a slot's index is not its
 * position: liveCount, liveAt and enumeratePositions count live entries only. broadcastEvent puts
 * the event's arguments on the stack, hands over to broadcast and then cuts the stack back.
 */
#include "ui/script/weak_listener_list.h"

#include <cstdlib>

#include "ui/display/root.h"
#include "ui/script/function_call.h"

namespace swf {

void WeakListenerList::add(ASObject* object) {
    if (object == nullptr) {
        return;
    }
    int32_t free = -1;
    for (int32_t i = 0; i < entries_.size(); ++i) {
        ASObject* held = entries_[i].get();
        if (held == object) {
            return;
        }
        // Only remember the slot and keep scanning, since the object may sit further on: with
        // slots [dead, B], adding B must find B rather than store it twice.
        if (held == nullptr && free < 0) {
            free = i;
        }
    }
    if (free >= 0) {
        entries_[free] = object;
    } else {
        entries_.push_back(WeakPtr<ASObject>(object));
    }
}

void WeakListenerList::remove(ASObject* object) {
    for (WeakPtr<ASObject>& entry : entries_) {
        ASObject* held = entry.get();
        if (held != nullptr && held == object) {
            entry.reset();
        }
    }
}

int32_t WeakListenerList::liveCount() {
    int32_t count = 0;
    for (WeakPtr<ASObject>& entry : entries_) {
        if (entry.get() != nullptr) {
            ++count;
        }
    }
    return count;
}

ASObject* WeakListenerList::liveAt(const char* name) {
    const int32_t position = std::atoi(name ? name : "");
    // A quick bound on slots, not on live entries: with [A, dead, C], position 1 yields C, while
    // position 2 passes here and ends in the null below.
    if (position < 0 || position >= entries_.size()) {
        return nullptr;
    }
    int32_t at = 0;
    for (WeakPtr<ASObject>& entry : entries_) {
        if (ASObject* held = entry.get()) {
            if (at == position) {
                return held;
            }
            ++at;
        }
    }
    return nullptr;
}

void WeakListenerList::enumeratePositions(SwfArray<ASValue>& out) {
    const int32_t count = liveCount();
    for (int32_t i = 0; i < count; ++i) {
        out.push_back(ASValue::number(i));
    }
}

void WeakListenerList::broadcast(const SwfString& name, ASEnvironment* environment,
                                 int32_t argumentCount, int32_t firstArgument) {
    PlayerContext* context = environment != nullptr ? environment->context() : nullptr;
    if (context == nullptr || context->getRoot() == nullptr) {
        return;
    }
    // The entries as they are now: listeners added meanwhile wait for the
    // next delivery, and one that dies meanwhile is not called.
    SwfArray<WeakPtr<ASObject>> entries = entries_;
    for (WeakPtr<ASObject>& entry : entries) {
        // The strong reference keeps the listener alive while its own handler runs, even if the
        // handler drops the last other one.
        RefPtr<ASObject> listener(entry.get());
        if (!listener) {
            continue;
        }
        ASValue method;
        if (listener->getMember(-1, name, method)) {
            call_method(method, environment, ASValue::object(listener.get()), argumentCount,
                        firstArgument, "???");
        }
    }
}

void WeakListenerList::broadcastEvent(ASEnvironment* environment, const EventRecord& event) {
    if (environment == nullptr) {
        return;
    }
    const int32_t mark = environment->stack.size();
    int32_t count = 0;
    if (event.arguments != nullptr) {
        count = event.arguments->size();
        for (int32_t i = count - 1; i >= 0; --i) {
            environment->stack.push_back((*event.arguments)[i]);
        }
    }
    // Argument 0 was pushed last and so is on top. The listeners all read the same slots, so the
    // stack is cut back only after the whole delivery.
    broadcast(eventHandlerName(event.id), environment, count, environment->stack.size() - 1);
    environment->stack.resize(mark);
}

}  // namespace swf
