// A CRM action from any bytes, handed to the online start-up's action
// handler, and the same bytes as the offline store the catalogue is built
// from.
#include <cstddef>
#include <cstdint>
#include <string>

#include "bootstrap_host_double.h"
#include "online_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ScriptedBootstrapHost host;
    host.reachable = false;
    host.offlineStore = text;
    host.section["_inventory"]["coins"] = 9999000;
    host.section["_go"]["3"] = 2147483000;
    COnlineBootstrap boot(&host);
    for (int i = 0; i < 6; ++i)
        boot.Update(16);
    Json::Value action;
    if (ParseOnlineJson(text, action, false)) {
        boot.HandleCrmAction(action);
        host.reachable = true;
        boot.HandleCrmAction(action);
    }
    // A gift never takes cash away nor passes the cap.
    const Json::Value& coins = host.section["_inventory"]["coins"];
    if (!coins.isInt64() || coins.asInt64() < 9999000 || coins.asInt64() > 9999999)
        __builtin_trap();
    return 0;
}
