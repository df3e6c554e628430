// The process-wide store of named, typed facts about the session, the build,
// the device and the hardware ("session.launchUid", "hw.memSize", ...). The
// host owns the one instance; `GetPropertyMap` gives it to every part.
// Properties whose flags have bit 0 set are persistent and are written to
// "properties.bin" while persistence is switched on (it is off by default).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace kqf {

enum PropertyType : int32_t {
    kPropertyAny = 0,
    kPropertyInt32 = 1,
    kPropertyInt64 = 2,
    kPropertyFloat = 3,
    kPropertyBool = 4,
    kPropertyString = 5,
    kPropertyInvalid = 6,
};

// "any", "int32", "int64", "float", "bool", "string", "invalid"; null outside 0..6.
const char* PropertyTypeName(int32_t type);

// One property: its flags (bit 0 = persistent; the other bits belong to the
// writers), its type and its value.
struct Property {
    int32_t flags = 0;
    int32_t type = kPropertyInvalid;
    union {
        int32_t i32;
        int64_t i64;
        float f32;
        bool b;
    } value{};
    std::string text;  // the value of a string property

    static Property Int32(int32_t v);
    static Property Int64(int64_t v);
    static Property Float(float v);
    static Property Bool(bool v);
    static Property String(std::string v);
};

struct PropertyResult {
    enum Status : int32_t { kFound = 0, kOtherType = 1, kNotFound = 2 };
    int32_t status = kNotFound;
    Property property;  // type kPropertyInvalid when not found
};

class PropertyMap {
public:
    static constexpr int32_t kPersistent = 0x1;
    static constexpr const char* kFileName = "properties.bin";
    // Write, truncate and create in the documents root.
    static constexpr uint32_t kSaveFlags = 1050;

    // Becomes the process-wide map and fills the hardware properties.
    PropertyMap();
    ~PropertyMap();
    PropertyMap(const PropertyMap&) = delete;
    PropertyMap& operator=(const PropertyMap&) = delete;

    // A new key takes `flags`; an existing key keeps its own flags and gets the
    // new type and value. Saves when the resulting flags are persistent.
    void SetProperty(std::string_view key, const Property& property, int32_t flags);
    // The pointer forms do nothing for a null pointer.
    void SetInt32(std::string_view key, const int32_t* value, int32_t flags);
    void SetInt64(std::string_view key, const int64_t* value, int32_t flags);
    void SetString(std::string_view key, const char* value, int32_t flags);
    void SetString(std::string_view key, const std::string& value, int32_t flags);

    // `expectedType` 0 accepts any type.
    PropertyResult GetProperty(std::string_view key, int32_t expectedType) const;
    // The stored text of a string property, else an empty text.
    const std::string& GetStringRef(std::string_view key) const;

    // Writes every persistent property to "properties.bin" when persistence is on.
    void Save();
    // Nothing is read back: every launch starts from the facts written at start-up.
    void Load();

    // Each answers the previous value.
    bool SetLogChanges(bool on);
    bool SetPersist(bool on);

    const std::map<std::string, Property, std::less<>>& GetProperties() const {
        return properties_;
    }

private:
    void FillHardwareProperties();

    std::string emptyText_;
    std::map<std::string, Property, std::less<>> properties_;
    bool logChanges_ = false;
    bool persist_ = false;
};

// The process-wide map, or null when none exists.
PropertyMap* GetPropertyMap();

}  // namespace kqf
