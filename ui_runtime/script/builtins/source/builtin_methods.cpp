#include <strings.h>

#include <unordered_map>

#include "ui/script/builtins.h"

namespace swf {

namespace {

struct Table {
    const BuiltinMethod* methods = nullptr;
    int32_t count = 0;
};
Table gTables[kBuiltinKinds];

// One function object per native, made on first use and shared by every
// movie (it belongs to no context).
bool lookupBuiltin(int32_t kind, const SwfString& name, ASValue& out) {
    static std::unordered_map<NativeFunction, RefPtr<ASObject>> functions;
    const NativeFunction native = findBuiltinMethod(kind, name);
    if (native == nullptr) {
        return false;
    }
    RefPtr<ASObject>& function = functions[native];
    if (!function) {
        function = new ASCppFunction(nullptr, native);
    }
    out.setObject(function.get());
    return true;
}

}  // namespace

void registerBuiltinMethods(int32_t kind, const BuiltinMethod* methods, int32_t count) {
    if (kind < 0 || kind >= kBuiltinKinds) {
        return;
    }
    gTables[kind].methods = methods;
    gTables[kind].count = count;
    setBuiltinMethodLookup(lookupBuiltin);
}

NativeFunction findBuiltinMethod(int32_t kind, const SwfString& name) {
    if (kind < 0 || kind >= kBuiltinKinds) {
        return nullptr;
    }
    const Table& table = gTables[kind];
    for (int32_t i = 0; i < table.count; ++i) {
        if (strcasecmp(table.methods[i].name, name.c_str()) == 0) {
            return table.methods[i].function;
        }
    }
    return nullptr;
}

}  // namespace swf
