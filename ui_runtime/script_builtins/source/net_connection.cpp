// NetConnection: local streams only, so the one connection that succeeds
// is connect(null).
#include "call_arguments.h"
#include "ui/script/net_stream.h"

namespace swf {

void netConnectionConnect(FunctionCall& call) {
    const bool toNull = argumentCount(call) == 1 && call.arg(0).isNull();
    call.result->setBool(toNull);
}

void netConnectionConstructor(FunctionCall& call) {
    PlayerContext* context = call.environment->context();
    if (context == nullptr) {
        return;
    }
    RefPtr<ASNetConnection> connection(new ASNetConnection(context));
    RefPtr<ASCppFunction> connect(new ASCppFunction(context, netConnectionConnect));
    connection->setMember(-1, "connect", ASValue::object(connect.get()));
    call.thisObject = connection.get();
    call.result->setObject(connection.get());
}

ASObject* netConnectionInstanceMaker(PlayerContext* context) {
    ASNetConnection* connection = new ASNetConnection(context);
    RefPtr<ASCppFunction> connect(new ASCppFunction(context, netConnectionConnect));
    connection->addBuiltinMember("connect", ASValue::object(connect.get()));
    return connection;
}

}  // namespace swf
