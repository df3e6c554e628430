/*
 * Keeps one table of native methods and properties per kind of built-in and resolves names in it
 * for scripts. Registration stores a caller's array and installs the lookup callback; the first
 * lookup of a kind then builds a caseless name index over that array. Values in the index share
 * one function object per native. A second path searches the raw array and yields the entry or its
 * native function, without making any script object.
 */
#include <strings.h>

#include <unordered_map>

#include "ui/script/builtins.h"

namespace swf {

namespace {

using FunctionIndex = SwfHash<SwfString, ASValue, SwfStringKeyCaseless>;

struct Table {
    const BuiltinMethod* methods = nullptr;
    int32_t count = 0;
    // The function objects by name, made on the first lookup: every member
    // read of a script passes here first.
    FunctionIndex* index = nullptr;
};
Table gTables[kBuiltinKinds];

// One function object per native, made on first use and shared by every
// movie (it belongs to no context). A property entry is kept as a property
// value whose getter is that function.
ASValue valueFor(const BuiltinMethod& entry) {
    // Outlives the name indexes: after a table is registered again, the rebuilt index hands out
    // the same function objects as before.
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

bool lookupBuiltin(int32_t kind, const SwfString& name, ASValue& out) {
    if (kind < 0 || kind >= kBuiltinKinds) {
        return false;
    }
    Table& table = gTables[kind];
    if (table.count == 0) {
        return false;
    }
    // A null index means "not built yet". An empty table returned above, so it never builds an
    // index.
    if (table.index == nullptr) {
        static FunctionIndex indexes[kBuiltinKinds];
        table.index = &indexes[kind];
        for (int32_t i = 0; i < table.count; ++i) {
            const SwfString key(table.methods[i].name);
            // With a repeated name the first entry wins, as in the linear search of
            // findBuiltinEntry.
            if (table.index->find(key) == nullptr) {
                table.index->insert(key, valueFor(table.methods[i]));
            }
        }
    }
    const ASValue* found = table.index->find(name);
    if (found == nullptr) {
        return false;
    }
    out = *found;
    return true;
}

}  // namespace

// The array is kept by pointer, not copied, so it must outlive the table.
void registerBuiltinMethods(int32_t kind, const BuiltinMethod* methods, int32_t count) {
    if (kind < 0 || kind >= kBuiltinKinds) {
        return;
    }
    gTables[kind].methods = methods;
    gTables[kind].count = count;
    // The index still holds values of the previous array; emptying it and clearing the pointer
    // makes the next lookup rebuild it.
    if (gTables[kind].index != nullptr) {
        gTables[kind].index->resize(0);
        gTables[kind].index = nullptr;
    }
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
    // A property is read here by calling its getter on self with no arguments. Without an
    // environment nothing can be called, and out keeps the property value itself.
    if (out.type() == ASValue::kProperty && environment != nullptr) {
        RefPtr<ASObject> property(out.getProperty());
        const ASValue getter = static_cast<ASProperty*>(property.get())->getter;
        out =
            call_method(getter, environment, self, 0, environment->stack.size() - 1, name.c_str());
    }
    return true;
}

}  // namespace swf
