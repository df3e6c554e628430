// AsBroadcaster: "initialize" gives an object a listener list and the
// methods that add, remove and notify listeners.
#include "ui/script/broadcaster.h"

#include "call_arguments.h"
#include "ui/script/function_call.h"

namespace swf {

namespace {

// The list of the call's this object: its "_listeners" member when that is
// a listener list (a script may have replaced it).
ASListenerList* broadcasterListenersOf(FunctionCall& call) {
    if (call.thisObject == nullptr) {
        return nullptr;
    }
    ASValue member;
    if (!call.thisObject->getMember(-1, "_listeners", member)) {
        return nullptr;
    }
    ASObject* object = member.getObject();
    return object != nullptr && object->is(ASListenerList::kClassId)
               ? static_cast<ASListenerList*>(object)
               : nullptr;
}

void broadcasterAddListener(FunctionCall& call) {
    ASListenerList* list = broadcasterListenersOf(call);
    if (list != nullptr && argumentCount(call) >= 1 && call.arg(0).isObject()) {
        list->listeners.add(call.arg(0).getObject());
    }
}

void broadcasterRemoveListener(FunctionCall& call) {
    ASListenerList* list = broadcasterListenersOf(call);
    if (list != nullptr && argumentCount(call) >= 1 && call.arg(0).isObject()) {
        list->listeners.remove(call.arg(0).getObject());
    }
}

void broadcasterBroadcastMessage(FunctionCall& call) {
    ASListenerList* list = broadcasterListenersOf(call);
    const int32_t count = argumentCount(call);
    // Without a message name there is nothing to deliver.
    if (list == nullptr || count < 1) {
        return;
    }
    SwfArray<ASValue> arguments;
    for (int32_t i = 0; i < count; ++i) {
        arguments.push_back(call.arg(i));
    }
    RefPtr<ASObject> keep(list);
    list->broadcastMessage(call.environment, arguments.data(), count);
}

void broadcasterInitialize(FunctionCall& call) {
    if (argumentCount(call) != 1 || !call.arg(0).isObject() || call.arg(0).isNull()) {
        return;
    }
    ASObject* target = call.arg(0).getObject();
    PlayerContext* context = call.environment->context();
    RefPtr<ASListenerList> list(new ASListenerList(context));
    target->setMember(-1, "_listeners", ASValue::object(list.get()));
    static const struct {
        const char* name;
        NativeFunction function;
    } kMethods[] = {{"addListener", broadcasterAddListener},
                    {"removeListener", broadcasterRemoveListener},
                    {"broadcastMessage", broadcasterBroadcastMessage}};
    for (const auto& method : kMethods) {
        RefPtr<ASCppFunction> function(new ASCppFunction(context, method.function));
        target->setMember(-1, method.name, ASValue::object(function.get()));
    }
}

}  // namespace

ASListenerList::~ASListenerList() {
    queue_.clear();
    listeners.clear();
}

void ASListenerList::releaseReferences() {
    queue_.clear();
    listeners.clear();
    ASObject::releaseReferences();
}

bool ASListenerList::getMemberByName(const SwfString& name, ASValue& out) {
    if (swfStricmp(name.c_str(), "length") == 0) {
        out.setNumber(listeners.countLive());
        return true;
    }
    ASObject* listener = listeners.getAt(name.c_str());
    out.setObject(listener);
    return true;
}

void ASListenerList::enumerateMembers(SwfArray<ASValue>& out) {
    listeners.enumerate(out);
}

void ASListenerList::deliver(ASEnvironment* environment, const SwfArray<ASValue>& message) {
    const SwfString name(message[0].isString() ? message[0].getString() : "");
    const int32_t mark = environment->stack.size();
    for (int32_t i = message.size() - 1; i >= 1; --i) {
        environment->stack.push_back(message[i]);
    }
    listeners.callMethodOnAll(name, environment, message.size() - 1, environment->stack.size() - 1);
    environment->stack.resize(mark);
}

void ASListenerList::broadcastMessage(ASEnvironment* environment, const ASValue* arguments,
                                      int32_t count) {
    SwfArray<ASValue> message;
    for (int32_t i = 0; i < count; ++i) {
        message.push_back(arguments[i]);
    }
    if (broadcasting_) {
        // A listener broadcasting on this list: its message waits until
        // the current one has reached every listener.
        queue_.push_back(message);
        return;
    }
    broadcasting_ = 1;
    deliver(environment, message);
    while (!queue_.empty()) {
        SwfArray<ASValue> next = queue_[0];
        queue_.remove(0);
        deliver(environment, next);
    }
    broadcasting_ = 0;
}

RefPtr<ASObject> buildAsBroadcaster(PlayerContext* context) {
    RefPtr<ASObject> broadcaster(new ASObject(context));
    RefPtr<ASCppFunction> function(new ASCppFunction(context, broadcasterInitialize));
    broadcaster->addBuiltinMember("initialize", ASValue::object(function.get()));
    return broadcaster;
}

}  // namespace swf
