// Road-link changes that wait until the hero has gone far enough from where
// they were asked for, so the player never sees the road network change.
// Behaviour graphs register them; the game's frame update checks them.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <memory>

#include "vertix/core/vector3d.h"

// The city's road-network link operation on four road nodes. The default
// goes to the city manager; tests install a recorder.
class ICityRoadLinks {
public:
    virtual ~ICityRoadLinks() = default;
    virtual void LinkRoadNodes(const std::array<int32_t, 4>& nodes, int32_t state) = 0;
};

// The installed link operation, or the city manager's.
ICityRoadLinks& CityRoadLinks();
// Null puts the city manager back; the caller keeps ownership.
void SetCityRoadLinks(ICityRoadLinks* links);

class CDeferredCityRequestList;

class CDeferredCityRequest {
public:
    CDeferredCityRequest(CDeferredCityRequestList* list, const vertix::core::vector3df& origin,
                         float distance, const std::array<int32_t, 4>& nodes)
        : list(list), origin(origin), distance(distance), nodes(nodes) {}
    virtual ~CDeferredCityRequest() = default;

    // Fires once the hero stands at least `distance` from `origin`; a fired
    // request leaves its list and is destroyed (do not touch it afterwards).
    // True when it fired.
    virtual bool Update(const vertix::core::vector3df& hero);
    // The link operation with the stored nodes and state 0.
    virtual void Fire();

    CDeferredCityRequestList* list;
    vertix::core::vector3df origin;
    float distance;
    std::array<int32_t, 4> nodes;
};

// The pending requests, owned, in registration order.
class CDeferredCityRequestList {
public:
    void Append(std::unique_ptr<CDeferredCityRequest> request);
    // Destroys the request.
    void Remove(CDeferredCityRequest* request);
    void Clear() { mRequests.clear(); }
    size_t Size() const { return mRequests.size(); }
    const std::list<std::unique_ptr<CDeferredCityRequest>>& Requests() const { return mRequests; }

private:
    std::list<std::unique_ptr<CDeferredCityRequest>> mRequests;
};

// The game's one list, made on first use and gone when the program ends.
CDeferredCityRequestList& DeferredCityRequests();

// A request with the hero's position as its origin; the distance is whole
// game units.
void RegisterDeferredCityRequest(CDeferredCityRequestList& list,
                                 const std::array<int32_t, 4>& nodes, int32_t distance,
                                 const vertix::core::vector3df& hero);
// Once per frame: every request that was pending when the pass began runs
// once, in order; firing ones leave the list.
void UpdateDeferredCityRequests(CDeferredCityRequestList& list,
                                const vertix::core::vector3df& hero);
