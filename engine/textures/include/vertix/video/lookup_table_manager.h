// The driver's registry of named lookup tables (colour-grading and similar
// tables shaders sample). Entries are counted objects; releaseResources
// drops those only the registry still holds. The driver owns one manager.
#pragma once

#include <string>
#include <unordered_map>

#include "vertix/ref_counted.h"

namespace vertix::video {

class IVideoDriver;

class CLookupTableManager {
public:
    explicit CLookupTableManager(IVideoDriver* driver) : driver_(driver) {}

    // Registers `table` under `name`, replacing an earlier entry.
    void add(const char* name, IRefCounted* table);
    IRefCounted* find(const char* name) const;
    // Removes every entry nothing but the registry holds.
    void removeUnreferenced();
    size_t getCount() const { return tables_.size(); }
    IVideoDriver* getDriver() const { return driver_; }

private:
    IVideoDriver* driver_;
    std::unordered_map<std::string, Ref<IRefCounted>> tables_;
};

}  // namespace vertix::video
