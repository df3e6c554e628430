// Where each backend library registers the constructor of its backend and
// the device's availability test, per network. The facade creates backends
// only through it, so it links no backend itself; a program links the
// backends it ships and registers them at start-up.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace sociallib {

class SNSWrapperBase;

struct SNSBackendEntry {
    std::function<std::unique_ptr<SNSWrapperBase>()> create;
    // Whether the device can serve the network now (mail, text messages,
    // Game Center); null means always.
    std::function<bool()> available;
    // Receives configuration texts of the network's section ("appID",
    // "appSecret"); may be null.
    std::function<void(const std::string& key, const std::string& value)> configure;
};

// Replaces the network's entry.
void RegisterSNSBackend(int32_t network, SNSBackendEntry entry);
void UnregisterSNSBackend(int32_t network);
// A copy of the network's entry; false when none is registered.
bool FindSNSBackend(int32_t network, SNSBackendEntry& entry);

}  // namespace sociallib
