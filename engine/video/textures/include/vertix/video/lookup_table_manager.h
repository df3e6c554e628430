// The driver's registry of textures used as lookup tables (colour grading and
// similar tables that shaders sample), by name and by 16-bit id. Each entry
// carries a counted properties record. An entry leaves when the registry
// holds the texture's last reference, or when forced. The driver owns one
// manager.
#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "vertix/core/ided_collection.h"
#include "vertix/ref_counted.h"
#include "vertix/video/texture.h"

namespace vertix::video {

class IVideoDriver;

namespace detail {
// What the registry keeps beside a lookup-table texture.
struct SLookupTableProperties : IRefCounted {
    struct SEntry {
        Ref<SLookupTableProperties> record;
    };
    struct SCollection {};
};
}  // namespace detail

using CLookupTableRegistry =
    core::detail::SIDedCollection<boost::intrusive_ptr<ITexture>, unsigned short, false,
                                  detail::SLookupTableProperties,
                                  core::detail::sidedcollection::SValueTraits, 1>;

class CLookupTableManager {
public:
    explicit CLookupTableManager(IVideoDriver* driver) : driver_(driver) {}
    // Removes every entry the registry alone holds; the collection then
    // releases the rest.
    ~CLookupTableManager() { registry_.removeAll(false); }
    CLookupTableManager(const CLookupTableManager&) = delete;
    CLookupTableManager& operator=(const CLookupTableManager&) = delete;

    // Registers `table` under a copy of `name`; the id, or 0xFFFF without a
    // name or table or when every id is taken. A second table under a taken
    // name gets an id but is not found by name.
    uint16_t add(const char* name, ITexture* table);
    boost::intrusive_ptr<ITexture> find(const char* name) const { return registry_.find(name); }
    boost::intrusive_ptr<ITexture> get(uint16_t id) const { return registry_.get(id); }
    uint16_t getId(const char* name) const { return registry_.getId(name); }
    // The entry's properties record, null for a free id.
    detail::SLookupTableProperties* getProperties(uint16_t id) const;
    // Removes the entry when the registry holds the table's last reference,
    // or always with `force`.
    bool remove(uint16_t id, bool force) { return registry_.remove(id, force); }
    // `remove` on every entry; answers how many went.
    uint16_t removeAll(bool force) { return registry_.removeAll(force); }
    // Removes every entry nothing but the registry holds.
    void removeUnreferenced() { registry_.removeAll(false); }
    size_t getCount() const { return registry_.getEntryCount(); }
    IVideoDriver* getDriver() const { return driver_; }

private:
    IVideoDriver* driver_;
    mutable CLookupTableRegistry registry_;
};

}  // namespace vertix::video
