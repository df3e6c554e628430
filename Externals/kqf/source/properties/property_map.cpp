/*
 * Keeps typed values under string keys and writes the persistent ones to a text file. The typed
 * setters wrap their argument in a Property and pass it to SetProperty, which logs the change if
 * asked, inserts or updates the entry, and calls Save when the stored flags ask for it. Lookups
 * return either a copy with a status or a reference to the stored text. The constructor registers
 * the map as the global one and then fills in the hardware facts. The global pointer is atomic,
 * but the entries themselves are accessed here without a lock.
 */
#include "kqf/property_map.h"

#include <atomic>
#include <cstdio>

#include "kqf/console.h"
#include "kqf/file_stream.h"

namespace kqf {
namespace {

// Set by the most recently constructed map; it does not own the map.
std::atomic<PropertyMap*> g_propertyMap{nullptr};

// Indexed directly by the type constant, so the order must match those constants, with
// kPropertyInvalid last.
constexpr const char* kTypeNames[] = {"any",  "int32",  "int64",  "float",
                                      "bool", "string", "invalid"};

}  // namespace

const char* PropertyTypeName(int32_t type) {
    return type >= 0 && type <= kPropertyInvalid ? kTypeNames[type] : nullptr;
}

Property Property::Int32(int32_t v) {
    Property p;
    p.type = kPropertyInt32;
    p.value.i32 = v;
    return p;
}

Property Property::Int64(int64_t v) {
    Property p;
    p.type = kPropertyInt64;
    p.value.i64 = v;
    return p;
}

Property Property::Float(float v) {
    Property p;
    p.type = kPropertyFloat;
    p.value.f32 = v;
    return p;
}

Property Property::Bool(bool v) {
    Property p;
    p.type = kPropertyBool;
    p.value.b = v;
    return p;
}

Property Property::String(std::string v) {
    Property p;
    p.type = kPropertyString;
    p.text = std::move(v);
    return p;
}

PropertyMap::PropertyMap() {
    g_propertyMap.store(this);
    FillHardwareProperties();
}

PropertyMap::~PropertyMap() {
    PropertyMap* self = this;
    // Clears the global pointer only if it still refers to this map, so destroying an older map
    // leaves a newer one registered.
    g_propertyMap.compare_exchange_strong(self, nullptr);
}

PropertyMap* GetPropertyMap() {
    return g_propertyMap.load();
}

// The flags argument counts only when the key is new. An existing entry keeps its stored flags, so
// a key first set with kPersistent is saved again even when a later call passes 0.
void PropertyMap::SetProperty(std::string_view key, const Property& property, int32_t flags) {
    if (logChanges_) {
        // A string_view need not end in a null character, which %s relies on, hence the copy.
        const std::string k(key);
        switch (property.type) {
            case kPropertyInt32:
                Console::Println("SetProperty %s -> %d", k.c_str(), property.value.i32);
                break;
            case kPropertyInt64:
                Console::Println("SetProperty %s -> %lld", k.c_str(),
                                 static_cast<long long>(property.value.i64));
                break;
            case kPropertyFloat:
                Console::Println("SetProperty %s -> %f", k.c_str(),
                                 static_cast<double>(property.value.f32));
                break;
            case kPropertyBool:
                Console::Println("SetProperty %s -> %s", k.c_str(),
                                 property.value.b ? "true" : "false");
                break;
            case kPropertyString:
                Console::Println("SetProperty %s -> %s", k.c_str(), property.text.c_str());
                break;
            default:
                break;
        }
    }
    int32_t resultFlags = flags;
    const auto it = properties_.find(key);
    if (it == properties_.end()) {
        Property stored = property;
        stored.flags = flags;
        properties_.emplace(std::string(key), std::move(stored));
    } else {
        // Copied field by field so that the entry's flags survive; assigning the whole property
        // would overwrite them.
        it->second.type = property.type;
        it->second.value = property.value;
        it->second.text = property.text;
        resultFlags = it->second.flags;
    }
    if ((resultFlags & kPersistent) != 0) {
        Save();
    }
}

// A null pointer leaves the map unchanged, as in the other setters that take a pointer.
void PropertyMap::SetInt32(std::string_view key, const int32_t* value, int32_t flags) {
    if (value != nullptr) {
        SetProperty(key, Property::Int32(*value), flags);
    }
}

void PropertyMap::SetInt64(std::string_view key, const int64_t* value, int32_t flags) {
    if (value != nullptr) {
        SetProperty(key, Property::Int64(*value), flags);
    }
}

void PropertyMap::SetString(std::string_view key, const char* value, int32_t flags) {
    if (value != nullptr) {
        SetProperty(key, Property::String(value), flags);
    }
}

void PropertyMap::SetString(std::string_view key, const std::string& value, int32_t flags) {
    SetProperty(key, Property::String(value), flags);
}

// On a type mismatch the result still carries a copy of the property, marked kOtherType, so the
// caller can inspect or convert it. A missing key gives the default result.
PropertyResult PropertyMap::GetProperty(std::string_view key, int32_t expectedType) const {
    PropertyResult result;
    const auto it = properties_.find(key);
    if (it == properties_.end()) {
        return result;
    }
    result.property = it->second;
    result.status = (expectedType == kPropertyAny || expectedType == it->second.type)
                        ? PropertyResult::kFound
                        : PropertyResult::kOtherType;
    return result;
}

// Avoids a copy by returning the stored text itself, so a later set of the same key changes what
// the reference shows. A missing key and a non-string entry both give emptyText_.
const std::string& PropertyMap::GetStringRef(std::string_view key) const {
    const auto it = properties_.find(key);
    if (it == properties_.end() || it->second.type != kPropertyString) {
        return emptyText_;
    }
    return it->second.text;
}

// Builds the full list of persistent entries on each call and writes it in one go. Each line holds
// key, type name, remaining flags and value: an int32 "volume" of 7 with no flag but kPersistent
// becomes "volume int32 0 7". With persistence off, or if the file does not open, it returns
// silently.
void PropertyMap::Save() {
    if (!persist_) {
        return;
    }
    FileStream file(kFileName, kSaveFlags);
    if (!file.IsOpen()) {
        return;
    }
    std::string text;
    char number[64];
    for (const auto& [key, property] : properties_) {
        if ((property.flags & kPersistent) == 0) {
            continue;
        }
        const char* typeName = PropertyTypeName(property.type);
        text += key;
        text += ' ';
        text += typeName != nullptr ? typeName : "";
        text += ' ';
        // Only persistent entries get this far, so the bit is implied and left out of the number.
        text += std::to_string(property.flags & ~kPersistent);
        text += ' ';
        switch (property.type) {
            case kPropertyInt32:
                text += std::to_string(property.value.i32);
                break;
            case kPropertyInt64:
                text += std::to_string(property.value.i64);
                break;
            case kPropertyFloat:
                // "%g" is the default formatting of a standard output stream.
                std::snprintf(number, sizeof number, "%g", static_cast<double>(property.value.f32));
                text += number;
                break;
            case kPropertyBool:
                text += property.value.b ? "1" : "0";
                break;
            case kPropertyString:
                text += property.text;
                break;
            default:
                break;
        }
        text += '\n';
    }
    file.Write(text.data(), static_cast<int64_t>(text.size()));
    file.Close();
}

void PropertyMap::Load() {}

// Returns the previous setting so that a caller can restore it afterwards.
bool PropertyMap::SetLogChanges(bool on) {
    const bool previous = logChanges_;
    logChanges_ = on;
    return previous;
}

bool PropertyMap::SetPersist(bool on) {
    const bool previous = persist_;
    persist_ = on;
    return previous;
}

}  // namespace kqf
