/*
 * Holds road-link changes back until the hero has moved away, then passes them on through a
 * replaceable link operation. Registering stores a request in an owning list with the hero's
 * position as its origin. An update pass measures the distance from that origin, and a request
 * that is far enough fires and takes itself off its list. The link call goes to the installed
 * object, or to the city manager when none is installed.
 */
#include "deferred_city_request.h"

#include <vector>

#include "city_manager.h"

namespace {

class CCityManagerLinks : public ICityRoadLinks {
public:
    void LinkRoadNodes(const std::array<int32_t, 4>& n, int32_t state) override {
        CCityManager::GetInstance().SetRoadLink(n[0], n[1], n[2], n[3], state != 0);
    }
};

// Borrowed, not owned: an installed object has to stay alive until another one, or null, replaces
// it.
ICityRoadLinks* gInstalledLinks = nullptr;

}  // namespace

ICityRoadLinks& CityRoadLinks() {
    static CCityManagerLinks cityLinks;
    return gInstalledLinks != nullptr ? *gInstalledLinks : cityLinks;
}

void SetCityRoadLinks(ICityRoadLinks* links) {
    gInstalledLinks = links;
}

bool CDeferredCityRequest::Update(const vertix::core::vector3df& hero) {
    const float away = (hero - origin).getLength();
    // With a distance of 500, a hero 499 units away keeps the request waiting and one at exactly
    // 500 fires it.
    if (away < distance) {
        return false;
    }
    Fire();
    if (list != nullptr) {
        // This call destroys the object it runs in, so nothing after it may read a member.
        list->Remove(this);
    }
    return true;
}

void CDeferredCityRequest::Fire() {
    CityRoadLinks().LinkRoadNodes(nodes, 0);
}

void CDeferredCityRequestList::Append(std::unique_ptr<CDeferredCityRequest> request) {
    mRequests.push_back(std::move(request));
}

void CDeferredCityRequestList::Remove(CDeferredCityRequest* request) {
    mRequests.remove_if([request](const auto& held) { return held.get() == request; });
}

CDeferredCityRequestList& DeferredCityRequests() {
    static CDeferredCityRequestList list;
    return list;
}

void RegisterDeferredCityRequest(CDeferredCityRequestList& list,
                                 const std::array<int32_t, 4>& nodes, int32_t distance,
                                 const vertix::core::vector3df& hero) {
    list.Append(
        std::make_unique<CDeferredCityRequest>(&list, hero, static_cast<float>(distance), nodes));
}

void UpdateDeferredCityRequests(CDeferredCityRequestList& list,
                                const vertix::core::vector3df& hero) {
    // A firing request destroys itself, so the pass walks a copy of the
    // list as it stood: no request is skipped or run twice, and one added
    // while firing waits for the next frame.
    std::vector<CDeferredCityRequest*> pending;
    pending.reserve(list.Size());
    for (const auto& request : list.Requests()) {
        pending.push_back(request.get());
    }
    for (CDeferredCityRequest* request : pending) {
        request->Update(hero);
    }
}
