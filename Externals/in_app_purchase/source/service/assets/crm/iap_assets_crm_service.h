// The assets service: the item icons and their metadata. Until its server side is built it is the
// form that answers every request as not available.
#pragma once

#include "service/common/iap_unavailable_service.h"

namespace iap {

class AssetsCRMService : public UnavailableService {
public:
    AssetsCRMService();
};

}  // namespace iap
