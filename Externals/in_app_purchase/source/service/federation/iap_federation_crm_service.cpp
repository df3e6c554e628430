#include "service/federation/iap_federation_crm_service.h"

namespace iap {

FederationCRMService::FederationCRMService()
    : UnavailableService({"get_contentlist", "get_game_object"}) {}

}  // namespace iap
