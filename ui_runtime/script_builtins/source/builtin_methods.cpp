#include <strings.h>

#include <unordered_map>

#include "ui/script/builtins.h"

#include "ui/script_objects/builtin_registry.h"

namespace swf {

namespace {

struct Table {
    const BuiltinMethod* methods = nullptr;
    int32_t count = 0;
    // The registry clear count when the table's entries were entered: a
    // runtime shutdown empties the registries, and the next start refills
    // them.
    uint32_t epoch = 0;
    bool entered = false;
};
Table gTables[kBuiltinKinds];

// One function object per native, made on first use and shared by every
// movie (it belongs to no context). A property entry is kept as a property
// value whose getter is that function.
ASValue valueFor(const BuiltinMethod& entry) {
    static std::unordered_map<NativeFunction, RefPtr<ASObject>> functions;
    RefPtr<ASObject>& function = functions[entry.function];
    if (!function) {
        RefPtr<ASObject> native(new ASCppFunction(nullptr, entry.function));
        function = entry.isProperty
                       ? new ASProperty(nullptr, ASValue::object(native.get()), ASValue())
                       : native.get();
    }
    ASValue out;
    if (entry.isProperty) {
        out.setProperty(function.get());
    } else {
        out.setObject(function.get());
    }
    return out;
}

}  // namespace

void registerBuiltinMethods(int32_t kind, const BuiltinMethod* methods, int32_t count) {
    if (kind < 0 || kind >= kBuiltinKinds) {
        return;
    }
    Table& table = gTables[kind];
    const bool current = table.entered && table.epoch == builtinRegistryEpoch();
    if (current && table.methods == methods && table.count == count) {
        return;  // already entered: every global object build passes here
    }
    if (current) {
        // A replacement table: the old one's names leave the registry first.
        for (int32_t i = 0; i < table.count; ++i) {
            removeBuiltinMethod(kind, SwfString(table.methods[i].name));
        }
    }
    table.methods = methods;
    table.count = count;
    table.epoch = builtinRegistryEpoch();
    table.entered = kind < kBuiltinRegistryCount;
    if (!table.entered) {
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        const SwfString name(methods[i].name);
        // A native the game registered under the same name stays in front.
        if (!findBuiltinMethod(kind, name, nullptr)) {
            addBuiltinMethod(kind, name, valueFor(methods[i]));
        }
    }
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
