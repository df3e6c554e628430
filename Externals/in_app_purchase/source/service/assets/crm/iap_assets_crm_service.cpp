#include "service/assets/crm/iap_assets_crm_service.h"

namespace iap {

AssetsCRMService::AssetsCRMService() : UnavailableService({"download_icons", "check_metadata"}) {}

}  // namespace iap
