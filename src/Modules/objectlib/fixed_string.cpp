#include "fixed_string.h"

#include <map>
#include <mutex>

#include "fixed_string128.h"

namespace {

// Names are made on the main thread, but loading tasks may read tables that
// intern names; an uncontended lock on a path that runs once per new name is
// cheaper than a torn map.
std::mutex& PoolLock() {
    static std::mutex lock;
    return lock;
}

std::map<uint64_t, std::string>& Pool() {
    static auto* pool = new std::map<uint64_t, std::string>();
    return *pool;
}

}  // namespace

uint64_t FixedString::Hash(const char* text) {
    return HashNameStep(text, 0);
}

FixedString::FixedString(const char* text) : mValue(Hash(text)) {
    std::lock_guard<std::mutex> guard(PoolLock());
    // A value already pooled keeps the text it was first made from.
    Pool().emplace(mValue, text != nullptr ? text : "");
}

FixedString FixedString::FromValue(uint64_t value) {
    FixedString name;
    name.mValue = value;
    return name;
}

const std::string& FixedString::c_str() const {
    static const std::string kEmpty = "FixedString is empty";
    static const std::string kNotCached = "FixedString not cached in pool";
    std::lock_guard<std::mutex> guard(PoolLock());
    auto found = Pool().find(mValue);
    if (found != Pool().end()) {
        return found->second;
    }
    return mValue == 0 ? kEmpty : kNotCached;
}
