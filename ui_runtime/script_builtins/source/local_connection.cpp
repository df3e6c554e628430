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

// Yields nullptr for a missing receiver or one of another class, so a method moved onto a
// different object does nothing.
ASLocalConnection* connectionOf(FunctionCall& call) {
    ASObject* self = call.thisObject;
    return self != nullptr && self->is(ASLocalConnection::kClassId)
               ? static_cast<ASLocalConnection*>(self)
               : nullptr;
}

// A non-empty name is the mark of a connected object. A second connect is therefore ignored until
// connectionClose empties the name, and so is a call with more or fewer than one argument.
void connectionConnect(FunctionCall& call) {
    ASLocalConnection* connection = connectionOf(call);
    if (connection == nullptr || argumentCount(call) != 1 || !connection->name.empty()) {
        return;
    }
    // Only a name connects: a connection without one would be listed
    // again by every later "connect".
    if (!call.arg(0).isString() || call.arg(0).getString()[0] == '\0') {
        logError("error: LocalConnection.connect needs a name\n");
        return;
    }
    // The root is looked up before the name is set: if there is none, the object stays unconnected
    // and a later connect can still succeed.
    PlayerContext* context = connection->context();
    Root* root = context != nullptr ? context->getRoot() : nullptr;
    if (root == nullptr) {
        return;
    }
    connection->name = SwfString(call.arg(0).getString());
    root->localConnections.connect(connection, connection->name);
}

// Leaves the root's registry if there is a root, and empties the name in either case, so the
// object can connect again.
void connectionClose(FunctionCall& call) {
    ASLocalConnection* connection = connectionOf(call);
    if (connection == nullptr) {
        return;
    }
    PlayerContext* context = connection->context();
    if (Root* root = context != nullptr ? context->getRoot() : nullptr) {
        root->localConnections.close(connection);
    }
    connection->name = SwfString();
}

// The sender needs no connection of its own; only its class is checked. The script gets no result,
// even when too few arguments make the call do nothing.
void connectionSend(FunctionCall& call) {
    if (connectionOf(call) == nullptr) {
        return;
    }
    const int32_t count = argumentCount(call);
    if (count < 2) {
        return;
    }
    LocalConnectionRegistry::Message message;
    message.connection = call.arg(0).toString();
    message.method = call.arg(1).toString();
    // Each argument keeps its position, an object being replaced by an empty value. For
    // send("chat", "show", 1, obj, 3) the message carries 1, an empty value and 3 for method
    // "show" on "chat".
    for (int32_t i = 2; i < count; ++i) {
        // Objects belong to the sender's movie: they never cross over.
        message.arguments.push_back(call.arg(i).isObject() ? ASValue() : call.arg(i));
    }
    // The loop does not leave out the sender's own context, so a movie can message itself.
    // Contexts without a root are passed over.
    for (PlayerContext* context : PlayerContext::allContexts()) {
        if (Root* root = context->getRoot()) {
            root->localConnections.send(message);
        }
    }
}

}  // namespace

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

void deliverLocalConnectionMessages(Root* root) {
    sprite* movie = root != nullptr ? root->getRootMovie() : nullptr;
    if (movie == nullptr) {
        return;
    }
    // Delivery runs script, which may drop the last other reference to the root or its movie;
    // these two hold both until dispatch returns.
    RefPtr<Root> keep(root);
    RefPtr<Character> keepMovie(movie);
    root->localConnections.dispatch(movie->context());
}

}  // namespace swf
