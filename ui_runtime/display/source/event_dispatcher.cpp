#include "ui/display/event_dispatcher.h"

#include <cmath>
#include <new>

#include "ui/display/as_environment.h"
#include "ui/display/character.h"
#include "ui/script_objects/standard_members.h"

namespace swf {

// ---- events ------------------------------------------------------------------

bool ASEvent::getStandardMember(int32_t id, ASValue& out) {
    switch (id) {
        case kMemberType:
            out.setSwfString(type);
            return true;
        case kMemberEventTarget:
            out.setObject(target.get());
            return true;
        case kMemberCurrentTarget:
            out.setObject(currentTarget.get());
            return true;
        case kMemberEventPhase:
            out.setNumber(phase + 1);
            return true;
        default:
            return false;
    }
}

SwfString ASEvent::toString() {
    SwfString text("[Event type=\"");
    text.append(type.c_str(), type.length());
    text.append("\"]", 2);
    return text;
}

void ASEvent::releaseReferences() {
    target.reset();
    currentTarget.reset();
    ASObject::releaseReferences();
}

void ASEvent::reset(const SwfString& eventType) {
    // Senders reuse one event for one type frame after frame: the text is
    // copied only when it changes.
    if (!(type == eventType)) {
        type = eventType;
    }
    bubbles = 0;
    stopImmediate = 0;
    phase = 1;
    target.reset();
    currentTarget.reset();
}

namespace {

// Pointer coordinates read as whole numbers, cut toward zero.
double truncatedCoordinate(float value) {
    return std::trunc(static_cast<double>(value));
}

}  // namespace

bool MouseEvent::getStandardMember(int32_t id, ASValue& out) {
    switch (id) {
        case kMemberButtonDown:
            out.setBool(buttonDown != 0);
            return true;
        case kMemberLocalX:
            out.setNumber(truncatedCoordinate(localX));
            return true;
        case kMemberLocalY:
            out.setNumber(truncatedCoordinate(localY));
            return true;
        case kMemberStageX:
            out.setNumber(truncatedCoordinate(stageX));
            return true;
        case kMemberStageY:
            out.setNumber(truncatedCoordinate(stageY));
            return true;
        case kMemberControllerId:
            out.setNumber(controllerID);
            return true;
        default:
            return ASEvent::getStandardMember(id, out);
    }
}

void MouseEvent::reset(const SwfString& eventType) {
    ASEvent::reset(eventType);
    bubbles = 1;
}

bool KeyboardEvent::getStandardMember(int32_t id, ASValue& out) {
    switch (id) {
        case kMemberCharCode:
            out.setNumber(charCode);
            return true;
        case kMemberKeyCode:
            out.setNumber(keyCode);
            return true;
        case kMemberAltKey:
            out.setNumber(altKey);
            return true;
        case kMemberCtrlKey:
            out.setNumber(ctrlKey);
            return true;
        case kMemberShiftKey:
            out.setNumber(shiftKey);
            return true;
        default:
            return ASEvent::getStandardMember(id, out);
    }
}

void KeyboardEvent::reset(const SwfString& eventType) {
    ASEvent::reset(eventType);
    bubbles = 1;
}

bool TextEvent::getStandardMember(int32_t id, ASValue& out) {
    if (id == kMemberText) {
        out.setSwfString(text);
        return true;
    }
    return ASEvent::getStandardMember(id, out);
}

void TextEvent::reset(const SwfString& eventType) {
    ASEvent::reset(eventType);
    bubbles = 1;
}

bool FocusEvent::getStandardMember(int32_t id, ASValue& out) {
    if (id == kMemberRelatedObject) {
        out.setObject(relatedObject.get());
        return true;
    }
    return ASEvent::getStandardMember(id, out);
}

void FocusEvent::reset(const SwfString& eventType) {
    ASEvent::reset(eventType);
    bubbles = 1;
}

void FocusEvent::releaseReferences() {
    relatedObject.reset();
    ASEvent::releaseReferences();
}

// ---- reusable instances ----------------------------------------------------------

namespace {

ASEvent* makeNativeEvent(PlayerContext* context, ReusableEvent kind) {
    switch (kind) {
        case kReuseEvent:
            return new ASEvent(context);
        case kReuseMouseEvent:
            return new MouseEvent(context);
        case kReuseKeyboardEvent:
            return new KeyboardEvent(context);
        case kReuseTextEvent:
            return new TextEvent(context);
        case kReuseTimerEvent:
            return new TimerEvent(context);
        case kReuseNetStatusEvent:
            return new NetStatusEvent(context);
        case kReuseFocusEvent:
            return new FocusEvent(context);
        case kReuseModel3DEvent:
            return new Model3DEvent(context);
        default:
            return nullptr;
    }
}

constexpr int32_t kReusableTags[] = {ASEvent::kClassId,       MouseEvent::kClassId,
                                     KeyboardEvent::kClassId, TextEvent::kClassId,
                                     TimerEvent::kClassId,    NetStatusEvent::kClassId,
                                     FocusEvent::kClassId,    Model3DEvent::kClassId};

}  // namespace

ASEvent* reuseEvent(PlayerContext* context, ReusableEvent kind, const SwfString& type) {
    if (context == nullptr || kind < kReuseEvent || kind >= kReuseLoaderInfo) {
        return nullptr;
    }
    RefPtr<ASObject>& slot = context->reusableInstances[kind];
    if (!slot || !slot->is(kReusableTags[kind])) {
        slot = makeNativeEvent(context, kind);
    }
    ASEvent* event = static_cast<ASEvent*>(slot.get());
    event->reset(type);
    return event;
}

MouseEvent* reuseMouseEvent(PlayerContext* context, const SwfString& type) {
    return static_cast<MouseEvent*>(reuseEvent(context, kReuseMouseEvent, type));
}
KeyboardEvent* reuseKeyboardEvent(PlayerContext* context, const SwfString& type) {
    return static_cast<KeyboardEvent*>(reuseEvent(context, kReuseKeyboardEvent, type));
}
TextEvent* reuseTextEvent(PlayerContext* context, const SwfString& type) {
    return static_cast<TextEvent*>(reuseEvent(context, kReuseTextEvent, type));
}
TimerEvent* reuseTimerEvent(PlayerContext* context, const SwfString& type) {
    return static_cast<TimerEvent*>(reuseEvent(context, kReuseTimerEvent, type));
}
NetStatusEvent* reuseNetStatusEvent(PlayerContext* context, const SwfString& type) {
    return static_cast<NetStatusEvent*>(reuseEvent(context, kReuseNetStatusEvent, type));
}
FocusEvent* reuseFocusEvent(PlayerContext* context, const SwfString& type) {
    return static_cast<FocusEvent*>(reuseEvent(context, kReuseFocusEvent, type));
}
bool Model3DEvent::getMemberByName(const SwfString& name, ASValue& out) {
    const char* text = name.c_str();
    if (swfStricmp(text, "animatorID") == 0) {
        out.setNumber(animatorID);
        return true;
    }
    if (swfStricmp(text, "animationID") == 0) {
        out.setNumber(animationID);
        return true;
    }
    if (swfStricmp(text, "currentClipIndex") == 0) {
        if (animator) {
            out.setNumber(animator->currentClip());
        } else {
            out.setUndefined();
        }
        return true;
    }
    return ASEvent::getMemberByName(name, out);
}

void Model3DEvent::releaseReferences() {
    animator.reset();
    ASEvent::releaseReferences();
}

Model3DEvent* reuseModel3DEvent(PlayerContext* context, const SwfString& type) {
    return static_cast<Model3DEvent*>(reuseEvent(context, kReuseModel3DEvent, type));
}

// ---- the dispatcher ----------------------------------------------------------------

namespace {

// A listener value as the pair a record stores: a bound method gives its
// function and its this-object, anything else the function it is (null
// when it is none) and no this-object.
void splitListener(const ASValue& listener, ASObject*& function, ASObject*& self) {
    self = listener.boundThis();
    ASObject* object = listener.getObject();
    function = self != nullptr || (object != nullptr && object->is(5)) ? object : nullptr;
}

// Records of one phase's table for a type; null when there are none.
SwfArray<ListenerRecord>* recordsOf(EventDispatcher::ListenerTable* table, const SwfString& type) {
    return table != nullptr ? table->find(type) : nullptr;
}

// The first record equal to (function, self), dead links cleared on the
// way; -1 when there is none.
int32_t findRecord(SwfArray<ListenerRecord>& records, ASObject* function, ASObject* self) {
    for (int32_t i = 0; i < records.size(); ++i) {
        ListenerRecord& r = records[i];
        ASObject* f = r.function.get();
        ASObject* s = r.self.get();
        if (f == function && s == self) {
            return i;
        }
    }
    return -1;
}

// Stable: a record moves ahead only of records with a strictly lower
// priority. Insertion sort, since the array is sorted but for its last
// record.
void sortByPriority(SwfArray<ListenerRecord>& records) {
    for (int32_t i = 1; i < records.size(); ++i) {
        int32_t j = i;
        while (j > 0 && records[j - 1].priority < records[j].priority) {
            ListenerRecord moved = records[j];
            records[j] = records[j - 1];
            records[j - 1] = moved;
            --j;
        }
    }
}

bool hasRecords(const EventDispatcher::ListenerTable* table, const SwfString& type) {
    if (table == nullptr) {
        return false;
    }
    const SwfArray<ListenerRecord>* records =
        const_cast<EventDispatcher::ListenerTable*>(table)->find(type);
    return records != nullptr && !records->empty();
}

void freeTable(EventDispatcher::ListenerTable*& table) {
    if (table != nullptr) {
        delete table;
        table = nullptr;
    }
}

// Deliveries that must copy their records copy them onto the stack; only
// long lists use the heap.
constexpr int32_t kInlineSnapshot = 64;

}  // namespace

struct EventDispatcher::Delivery {
    Delivery* outer = nullptr;
    // The table's records while they are unchanged, else null and `copy`.
    SwfArray<ListenerRecord>* live = nullptr;
    SwfArray<ListenerRecord> copy;
    // The type the delivery started with, for the listeners' member name
    // (a listener may reuse the event): the table's own key while the
    // records are unchanged, else a copy of it.
    const char* type = nullptr;
    SwfString typeCopy;
    alignas(ListenerRecord) unsigned char inline_[kInlineSnapshot * sizeof(ListenerRecord)];

    SwfArray<ListenerRecord>& records() { return live != nullptr ? *live : copy; }
};

void EventDispatcher::beforeRecordsChange() {
    for (Delivery* d = deliveries_; d != nullptr; d = d->outer) {
        if (d->live == nullptr) {
            continue;
        }
        if (d->live->size() <= kInlineSnapshot) {
            d->copy.setFixedBuffer(reinterpret_cast<ListenerRecord*>(d->inline_), kInlineSnapshot);
        }
        for (const ListenerRecord& record : *d->live) {
            d->copy.push_back(record);
        }
        d->live = nullptr;
        d->typeCopy = d->type;
        d->type = d->typeCopy.c_str();
    }
}

EventDispatcher::~EventDispatcher() {
    freeTable(captureListeners_);
    freeTable(targetListeners_);
}

void EventDispatcher::addListener(const SwfString& type, const ASValue& listener, bool useCapture,
                                  int32_t priority, bool useWeakReference) {
    removeListener(type, listener, useCapture);
    beforeRecordsChange();
    ASObject* function = nullptr;
    ASObject* self = nullptr;
    splitListener(listener, function, self);
    ListenerTable*& table = useCapture ? captureListeners_ : targetListeners_;
    if (table == nullptr) {
        table = new ListenerTable();
    }
    SwfArray<ListenerRecord>* records = table->find(type);
    if (records == nullptr) {
        table->insert(type, SwfArray<ListenerRecord>());
        records = table->find(type);
    }
    ListenerRecord record;
    record.function = function;
    record.self = self;
    record.priority = priority;
    record.useWeakReference = useWeakReference ? 1 : 0;
    records->push_back(record);
    sortByPriority(*records);
    // Display objects learn here that they now listen to "enterFrame" or
    // to pointer events.
    onMemberSet(type, ASValue());
}

void EventDispatcher::removeListener(const SwfString& type, const ASValue& listener,
                                     bool useCapture) {
    SwfArray<ListenerRecord>* records =
        recordsOf(useCapture ? captureListeners_ : targetListeners_, type);
    if (records == nullptr) {
        return;
    }
    ASObject* function = nullptr;
    ASObject* self = nullptr;
    splitListener(listener, function, self);
    const int32_t index = findRecord(*records, function, self);
    if (index >= 0) {
        beforeRecordsChange();
        records->remove(index);
    }
}

bool EventDispatcher::hasTargetListeners(const SwfString& type) const {
    return hasRecords(targetListeners_, type);
}

bool EventDispatcher::hasCaptureListeners(const SwfString& type) const {
    return hasRecords(captureListeners_, type);
}

bool EventDispatcher::hasAnyListener() const {
    bool any = false;
    for (ListenerTable* table : {captureListeners_, targetListeners_}) {
        if (table != nullptr) {
            table->forEach([&any](const SwfString&, SwfArray<ListenerRecord>& records) {
                any = any || !records.empty();
            });
        }
    }
    return any;
}

namespace {

// Whether the environment is as a delivery sets it up for a listener: the
// event alone on the stack, as a fresh value, and nothing else held.
bool holdsOnlyTheEvent(ASEnvironment& environment, ASEvent* event) {
    if (environment.stack.size() != 1) {
        return false;
    }
    const ASValue& argument = environment.stack[0];
    if (argument.type() != ASValue::kObject || argument.getObject() != event ||
        argument.flags() != 0 || !environment.localFrames.empty() ||
        !environment.localRegisters.empty() || !environment.exception.isUndefined() ||
        environment.getTarget() != nullptr) {
        return false;
    }
    for (const ASValue& r : environment.globalRegisters) {
        if (!r.isUndefined()) {
            return false;
        }
    }
    return true;
}

}  // namespace

void EventDispatcher::deliverEvent(ASEvent* event) {
    if (event == nullptr) {
        return;
    }
    if (event->target.get() == nullptr) {
        event->target = this;
    }
    ListenerTable* table = event->phase == 0 ? captureListeners_ : targetListeners_;
    // One probe finds both the records and the type's stored spelling.
    ListenerTable::Entry* entry =
        table != nullptr ? table->entryAt(table->indexOf(event->type)) : nullptr;
    if (entry == nullptr) {
        return;
    }
    RefPtr<ASObject> keepSelf(this);
    RefPtr<ASObject> keepEvent(event);
    event->currentTarget = this;
    // Listeners added or removed while the event runs do not change this
    // object's delivery (beforeRecordsChange).
    Delivery delivery;
    delivery.outer = deliveries_;
    delivery.live = &entry->value;
    delivery.type = entry->key.c_str();
    deliveries_ = &delivery;
    // One environment serves every listener, cleared between calls as a
    // new one would be.
    LentEnvironment lent(this->context());
    ASEnvironment& environment = *lent;
    bool used = false;
    for (int32_t i = 0; i < delivery.records().size(); ++i) {
        if (event->stopImmediate) {
            break;
        }
        ListenerRecord& record = delivery.records()[i];
        ASObject* self = record.self.get();
        if (record.useWeakReference && self == nullptr) {
            continue;
        }
        ASObject* function = record.function.get();
        if (function == nullptr) {
            continue;
        }
        RefPtr<ASObject> keepFunction(function);
        RefPtr<ASObject> keepThis(self);
        // The event is the one argument, set in place on the stack; a
        // listener that left the environment as it found it (most natives
        // do) leaves nothing to clear.
        if (!used || !holdsOnlyTheEvent(environment, event)) {
            if (used) {
                environment.clearForNextCall();
            }
            environment.stack.resize(1);
            environment.stack[0].setObject(event);
        }
        used = true;
        ASValue result;
        ASValue thisValue = ASValue::object(self);
        FunctionCall call{&result, self, &thisValue, &environment, 1, 0, delivery.type, nullptr};
        function->call(call);
    }
    // The environment goes back as clean as it came, so that handing it
    // back clears nothing.
    if (used && holdsOnlyTheEvent(environment, event)) {
        environment.stack.pop_back();
    }
    deliveries_ = delivery.outer;
    event->currentTarget.reset();
    delivery.copy.clear();
}

void EventDispatcher::propagateEvent(EventDispatcher* target, ASEvent* event) {
    if (target == nullptr || event == nullptr) {
        return;
    }
    RefPtr<ASObject> keepTarget(target);
    RefPtr<ASObject> keepEvent(event);
    event->phase = 0;
    event->target = target;
    target->beforeDispatch(event);
    // The capture path is fixed before any listener runs; it holds
    // references so that a listener removing an ancestor cannot free it.
    SwfArray<RefPtr<EventDispatcher>> path;
    if (target->is(1)) {
        int32_t steps = 0;
        for (Character* c = static_cast<Character*>(target); c != nullptr && steps < 65536;
             c = c->parent(), ++steps) {
            if (c->hasCaptureListeners(event->type)) {
                path.push_back(RefPtr<EventDispatcher>(c));
            }
        }
    }
    for (int32_t i = path.size() - 1; i >= 0; --i) {
        if (!event->bubbles || event->stopImmediate) {
            return;
        }
        path[i]->deliverEvent(event);
    }
    if (event->bubbles) {
        event->phase = 1;
        target->deliverEvent(event);
    }
}

void EventDispatcher::releaseReferences() {
    beforeRecordsChange();
    freeTable(captureListeners_);
    freeTable(targetListeners_);
    ASObject::releaseReferences();
}

void EventDispatcher::markReferences() {
    // Dead weak registrations leave the records.
    beforeRecordsChange();
    for (ListenerTable* table : {captureListeners_, targetListeners_}) {
        if (table == nullptr) {
            continue;
        }
        table->forEach([](const SwfString&, SwfArray<ListenerRecord>& records) {
            for (int32_t i = records.size() - 1; i >= 0; --i) {
                ListenerRecord& r = records[i];
                if (r.useWeakReference) {
                    // A weak registration keeps nothing alive, and one with
                    // no live this-object can never run again.
                    if (r.self.get() == nullptr) {
                        records.remove(i);
                    }
                    continue;
                }
                markObject(r.function.get());
                markObject(r.self.get());
            }
        });
    }
    ASObject::markReferences();
}

void EventDispatcher::clearReferences(int32_t generation) {
    beforeRecordsChange();
    PlayerContext* player = context();
    for (ListenerTable* table : {captureListeners_, targetListeners_}) {
        if (table == nullptr) {
            continue;
        }
        table->forEach([&](const SwfString&, SwfArray<ListenerRecord>& records) {
            for (ListenerRecord& r : records) {
                if (isUnreached(r.function.get(), player, generation)) {
                    r.function.reset();
                }
                if (isUnreached(r.self.get(), player, generation)) {
                    r.self.reset();
                }
            }
        });
    }
    ASObject::clearReferences(generation);
}

}  // namespace swf
