#include <strings.h>

#include <unordered_map>

#include "ui/script/builtins.h"

namespace swf {

namespace {

using FunctionIndex = SwfHash<SwfString, ASObject*, SwfStringKeyCaseless>;

struct Table {
    const BuiltinMethod* methods = nullptr;
    int32_t count = 0;
    // The function objects by name, made on the first lookup: every member
    // read of a script passes here first.
    FunctionIndex* index = nullptr;
};
Table gTables[kBuiltinKinds];

// One function object per native, shared by every movie (it belongs to no
// context) and kept for the program's life.
ASObject* functionFor(NativeFunction native) {
    static std::unordered_map<NativeFunction, RefPtr<ASObject>> functions;
    RefPtr<ASObject>& function = functions[native];
    if (!function) {
        function = new ASCppFunction(nullptr, native);
    }
    return function.get();
}

bool lookupBuiltin(int32_t kind, const SwfString& name, ASValue& out) {
    if (kind < 0 || kind >= kBuiltinKinds) {
        return false;
    }
    Table& table = gTables[kind];
    if (table.count == 0) {
        return false;
    }
    if (table.index == nullptr) {
        static FunctionIndex indexes[kBuiltinKinds];
        table.index = &indexes[kind];
        for (int32_t i = 0; i < table.count; ++i) {
            const SwfString key(table.methods[i].name);
            if (table.index->find(key) == nullptr) {
                table.index->insert(key, functionFor(table.methods[i].function));
            }
        }
    }
    ASObject* const* found = table.index->find(name);
    if (found == nullptr) {
        return false;
    }
    out.setObject(*found);
    return true;
}

}  // namespace

void registerBuiltinMethods(int32_t kind, const BuiltinMethod* methods, int32_t count) {
    if (kind < 0 || kind >= kBuiltinKinds) {
        return;
    }
    gTables[kind].methods = methods;
    gTables[kind].count = count;
    if (gTables[kind].index != nullptr) {
        gTables[kind].index->resize(0);
        gTables[kind].index = nullptr;
    }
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
