#include <strings.h>

#include "ui/script/builtins.h"

namespace swf {

namespace {

struct Table {
    const BuiltinMethod* methods = nullptr;
    int32_t count = 0;
};
Table gTables[kBuiltinKinds];

}  // namespace

void registerBuiltinMethods(int32_t kind, const BuiltinMethod* methods, int32_t count) {
    if (kind < 0 || kind >= kBuiltinKinds) {
        return;
    }
    gTables[kind].methods = methods;
    gTables[kind].count = count;
}

const BuiltinMethod* findBuiltinEntry(int32_t kind, const SwfString& name) {
    if (kind < 0 || kind >= kBuiltinKinds) {
        return nullptr;
    }
    const Table& table = gTables[kind];
    for (int32_t i = 0; i < table.count; ++i) {
        if (strcasecmp(table.methods[i].name, name.c_str()) == 0) {
            return &table.methods[i];
        }
    }
    return nullptr;
}

NativeFunction findBuiltinMethod(int32_t kind, const SwfString& name) {
    const BuiltinMethod* entry = findBuiltinEntry(kind, name);
    return entry ? entry->function : nullptr;
}

bool getBuiltinMember(int32_t kind, const SwfString& name, const ASValue& self,
                      ASEnvironment* environment, ASValue& out) {
    const BuiltinMethod* entry = findBuiltinEntry(kind, name);
    if (entry == nullptr) {
        return false;
    }
    if (entry->isProperty) {
        ASValue thisValue = self;
        FunctionCall call{&out,        thisValue.getObject(),
                          &thisValue,  environment,
                          0,           environment ? environment->stack.size() - 1 : -1,
                          entry->name, nullptr};
        entry->function(call);
        return true;
    }
    RefPtr<ASCppFunction> function(
        new ASCppFunction(environment ? environment->context() : nullptr, entry->function));
    out.setObject(function.get());
    return true;
}

}  // namespace swf
