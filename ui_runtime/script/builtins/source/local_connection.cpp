// LocalConnection: a receiver connects under a name in its movie's root; a
// sender's message goes to the root of every movie of the runtime and is
// delivered by that root's next frame step.
#include <cstring>

#include "call_arguments.h"
#include "ui/display/sprite.h"
#include "ui/script/host.h"
#include "ui/script/media_classes.h"

namespace swf {

namespace {

// Null when the method was called on another kind of object; the natives then do nothing.
ASLocalConnection* connectionOf(FunctionCall& call) {
    ASObject* self = call.thisObject;
    return self != nullptr && self->is(ASLocalConnection::kClassId)
               ? static_cast<ASLocalConnection*>(self)
               : nullptr;
}

void connectionConnect(FunctionCall& call) {
    ASLocalConnection* connection = connectionOf(call);
    // A connection that already has a name ignores further calls until close clears it. Exactly
    // one argument is required.
    if (connection == nullptr || argumentCount(call) != 1 || !connection->name.empty()) {
        return;
    }
    // Only a name connects: a connection without one would be listed
    // again by every later "connect".
    if (!call.arg(0).isString() || call.arg(0).getString()[0] == '\0') {
        logError("error: LocalConnection.connect needs a name\n");
        return;
    }
    PlayerContext* context = connection->context();
    Root* root = context != nullptr ? context->getRoot() : nullptr;
    // Checked before the name is stored, so a failed connect leaves the connection unnamed and
    // free to try again.
    if (root == nullptr) {
        return;
    }
    connection->name = SwfString(call.arg(0).getString());
    // The list holds a weak reference: being connected does not keep the object alive. Nothing
    // refuses a name already in use, so several connections can share one and each receives its
    // messages.
    root->connections.push_back(WeakPtr<ASObject>(connection));
}

void connectionClose(FunctionCall& call) {
    ASLocalConnection* connection = connectionOf(call);
    if (connection == nullptr) {
        return;
    }
    PlayerContext* context = connection->context();
    if (Root* root = context != nullptr ? context->getRoot() : nullptr) {
        // The index moves on only when nothing was removed, since a removal shifts the next entry
        // into the current place.
        for (int32_t i = 0; i < root->connections.size();) {
            if (root->connections[i].get() == connection) {
                root->connections.remove(i);
            } else {
                ++i;
            }
        }
    }
    // The empty name lets connect accept this object again.
    connection->name = SwfString();
}

void connectionSend(FunctionCall& call) {
    if (connectionOf(call) == nullptr) {
        return;
    }
    const int32_t count = argumentCount(call);
    if (count < 2) {
        return;
    }
    Root::LocalMessage message;
    message.connection = call.arg(0).toString();
    message.method = call.arg(1).toString();
    // An object is replaced by an empty value, not skipped, so the others keep their positions: 5,
    // an object, 7 arrive as three arguments with 5 first and 7 third.
    for (int32_t i = 2; i < count; ++i) {
        // Objects belong to the sender's movie: they never cross over.
        message.arguments.push_back(call.arg(i).isObject() ? ASValue() : call.arg(i));
    }
    // The sender cannot tell which movie has the receiver, so each root gets its own copy, the
    // sender's included. No method runs during send.
    for (PlayerContext* context : PlayerContext::allContexts()) {
        if (Root* root = context->getRoot()) {
            root->messages.push_back(message);
        }
    }
}

}  // namespace

// Builds the instance itself and gives it its own function objects, then reports it both as this
// and as the result of the call.
void localConnectionConstructor(FunctionCall& call) {
    PlayerContext* context = call.environment->context();
    if (context == nullptr) {
        return;
    }
    RefPtr<ASLocalConnection> connection(new ASLocalConnection(context));
    static const struct {
        const char* name;
        NativeFunction function;
    } kMethods[] = {
        {"connect", connectionConnect}, {"send", connectionSend}, {"close", connectionClose}};
    for (const auto& method : kMethods) {
        RefPtr<ASCppFunction> function(new ASCppFunction(context, method.function));
        connection->setMemberByName(method.name, ASValue::object(function.get()));
    }
    call.thisObject = connection.get();
    call.result->setObject(connection.get());
}

// Each message is offered once: if no connection has its name, or the receiver has no such method,
// it is dropped and not retried.
void deliverLocalConnectionMessages(Root* root) {
    if (root == nullptr) {
        return;
    }
    // Closed connections leave the list when they close; those whose object
    // died leave it here.
    for (int32_t i = 0; i < root->connections.size();) {
        if (root->connections[i].get() == nullptr) {
            root->connections.remove(i);
        } else {
            ++i;
        }
    }
    if (root->messages.empty()) {
        return;
    }
    sprite* movie = root->getRootMovie();
    if (movie == nullptr) {
        root->messages.clear();
        return;
    }
    // The called methods may release the root or its movie, whose environment is used until the
    // last message is done.
    RefPtr<Root> keep(root);
    RefPtr<Character> keepMovie(movie);
    // Messages sent during the delivery wait for the next step.
    SwfArray<Root::LocalMessage> messages = root->messages;
    root->messages.clear();
    ASEnvironment* environment = movie->getEnvironment();
    for (const Root::LocalMessage& message : messages) {
        // Receivers are gathered and held before any call, because a method may connect or close
        // and so change the list being walked. They are gathered anew for each message, so a
        // connection opened by one message can receive the next. Names compare with case.
        SwfArray<RefPtr<ASObject>> receivers;
        for (WeakPtr<ASObject>& entry : root->connections) {
            ASObject* object = entry.get();
            if (object != nullptr && object->is(ASLocalConnection::kClassId) &&
                std::strcmp(static_cast<ASLocalConnection*>(object)->name.c_str(),
                            message.connection.c_str()) == 0) {
                receivers.push_back(RefPtr<ASObject>(object));
            }
        }
        for (RefPtr<ASObject>& receiver : receivers) {
            ASValue method;
            if (!receiver->getMember(-1, message.method, method) || !method.isFunction()) {
                continue;
            }
            // The movie's own stack is borrowed, so its height is noted here and restored after
            // the call. Arguments go on last first: with two of them on a stack of height 3,
            // argument 0 lies at index 4, the index passed below, and the stack returns to 3.
            const int32_t mark = environment->stack.size();
            for (int32_t i = message.arguments.size() - 1; i >= 0; --i) {
                environment->stack.push_back(message.arguments[i]);
            }
            call_method(method, environment, ASValue::object(receiver.get()),
                        message.arguments.size(), environment->stack.size() - 1, "localConnection");
            environment->stack.resize(mark);
        }
    }
}

}  // namespace swf
