/*
 * Keeps script listeners by weak reference and delivers method calls, events and frame advances to
 * them. A listener that dies or is removed leaves an empty slot, which add can fill again, so the
 * array does not shrink here. Positions seen by scripts count live listeners only, not slots.
 * Deliveries walk a copy of the entries, because a listener may change the list while it runs.
 */
#include "ui/display/listener_list.h"

#include <cstdlib>

#include "ui/display/root.h"

namespace swf {

// Adding a listener twice has no effect, so the whole list is searched before a slot is used. The
// last empty slot is taken: adding D to A, empty, C, empty gives A, empty, C, D. Delivery order
// can therefore differ from the order of adding.
void ListenerList::add(ASObject* object) {
    if (object == nullptr) {
        return;
    }
    int32_t free = -1;
    for (int32_t i = 0; i < entries_.size(); ++i) {
        ASObject* held = entries_[i].get();
        if (held == object) {
            return;
        }
        if (held == nullptr) {
            entries_[i].reset();
            free = i;
        }
    }
    if (free >= 0) {
        entries_[free] = object;
    } else {
        entries_.push_back(WeakPtr<ASObject>(object));
    }
}

void ListenerList::remove(ASObject* object) {
    for (WeakPtr<ASObject>& entry : entries_) {
        ASObject* held = entry.get();
        if (held == nullptr || held == object) {
            entry.reset();
        }
    }
}

int32_t ListenerList::countLive() {
    int32_t count = 0;
    for (WeakPtr<ASObject>& entry : entries_) {
        if (entry.get() != nullptr) {
            ++count;
        } else {
            entry.reset();
        }
    }
    return count;
}

ASObject* ListenerList::getAt(const char* index) {
    const long position = std::strtol(index ? index : "", nullptr, 10);
    // A quick bound by slots; the loop below then counts live entries, so with empty, A, B the
    // index "1" gives B.
    if (position < 0 || position >= entries_.size()) {
        return nullptr;
    }
    long at = 0;
    for (WeakPtr<ASObject>& entry : entries_) {
        if (ASObject* held = entry.get()) {
            if (at == position) {
                return held;
            }
            ++at;
        } else {
            entry.reset();
        }
    }
    return nullptr;
}

// Appends 0 to count - 1, the positions getAt accepts.
void ListenerList::enumerate(SwfArray<ASValue>& out) {
    const int32_t count = countLive();
    for (int32_t i = 0; i < count; ++i) {
        out.push_back(ASValue::number(i));
    }
}

void ListenerList::callMethodOnAll(const SwfString& name, ASEnvironment* environment,
                                   int32_t argumentCount, int32_t firstArgument) {
    PlayerContext* context = environment != nullptr ? environment->context() : nullptr;
    if (context == nullptr || context->getCurrentRoot() == nullptr) {
        return;
    }
    // The entries as they are now: listeners added meanwhile wait for the
    // next delivery, and one that dies meanwhile is not called.
    SwfArray<WeakPtr<ASObject>> entries = entries_;
    for (WeakPtr<ASObject>& entry : entries) {
        // The strong reference keeps the listener alive while its method runs. A listener removed
        // during the delivery is still called if it is alive.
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

void ListenerList::broadcastEvent(ASEnvironment* environment, const SwfString& handlerName,
                                  const SwfArray<ASValue>* arguments) {
    if (environment == nullptr) {
        return;
    }
    const int32_t mark = environment->stack.size();
    int32_t count = 0;
    if (arguments != nullptr) {
        count = arguments->size();
        // Pushed last to first, so the first argument ends on top. With 5 values on the stack and
        // two arguments, they land at 6 and 5, and firstArgument is 6.
        for (int32_t i = count - 1; i >= 0; --i) {
            environment->stack.push_back((*arguments)[i]);
        }
    }
    callMethodOnAll(handlerName, environment, count, environment->stack.size() - 1);
    // Drops the arguments only now, since all listeners read the same ones.
    environment->stack.resize(mark);
}

void ListenerList::advanceAll(double seconds) {
    // Called every frame on the root's list: short lists are copied into a
    // buffer on the stack, only longer ones allocate.
    constexpr int32_t kInline = 64;
    WeakPtr<ASObject> inlineEntries[kInline];
    SwfArray<WeakPtr<ASObject>> longEntries;
    const int32_t count = entries_.size();
    WeakPtr<ASObject>* snapshot = inlineEntries;
    // Exactly 64 slots still fit the buffer; empty slots count too.
    if (count > kInline) {
        longEntries = entries_;
        snapshot = longEntries.data();
    } else {
        for (int32_t i = 0; i < count; ++i) {
            inlineEntries[i] = entries_[i];
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        RefPtr<ASObject> listener(snapshot[i].get());
        if (listener) {
            listener->advance(static_cast<float>(seconds));
        }
    }
}

void ListenerList::markAll() {
    for (WeakPtr<ASObject>& entry : entries_) {
        if (ASObject* held = entry.get()) {
            markObject(held);
        }
    }
}

}  // namespace swf
