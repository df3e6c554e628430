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
// movie (it belongs to no context). A property entry is found as a property
// value whose getter is that function.
bool lookupBuiltin(int32_t kind, const SwfString& name, ASValue& out) {
    static std::unordered_map<NativeFunction, RefPtr<ASObject>> functions;
    const BuiltinMethod* entry = findBuiltinEntry(kind, name);
    if (entry == nullptr) {
        return false;
    }
    RefPtr<ASObject>& function = functions[entry->function];
    if (!function) {
        RefPtr<ASObject> native(new ASCppFunction(nullptr, entry->function));
        function = entry->isProperty
                       ? new ASProperty(nullptr, ASValue::object(native.get()), ASValue())
                       : native.get();
    }
    if (entry->isProperty) {
        out.setProperty(function.get());
    } else {
        out.setObject(function.get());
    }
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
    if (!getBuiltinMethod(kind, name, out)) {
        return false;
    }
    if (out.type() == ASValue::kProperty && environment != nullptr) {
        RefPtr<ASObject> property(out.getProperty());
        const ASValue getter = static_cast<ASProperty*>(property.get())->getter;
        out =
            call_method(getter, environment, self, 0, environment->stack.size() - 1, name.c_str());
    }
    return true;
}

}  // namespace swf
