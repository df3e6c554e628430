#include "KQSocialLib/SNSBackendRegistry.h"

#include <map>
#include <mutex>

namespace sociallib {

namespace {

std::mutex gRegistryLock;

std::map<int32_t, SNSBackendEntry>& Entries() {
    static auto* entries = new std::map<int32_t, SNSBackendEntry>();
    return *entries;
}

}  // namespace

void RegisterSNSBackend(int32_t network, SNSBackendEntry entry) {
    std::lock_guard<std::mutex> lock(gRegistryLock);
    Entries()[network] = std::move(entry);
}

void UnregisterSNSBackend(int32_t network) {
    std::lock_guard<std::mutex> lock(gRegistryLock);
    Entries().erase(network);
}

bool FindSNSBackend(int32_t network, SNSBackendEntry& entry) {
    std::lock_guard<std::mutex> lock(gRegistryLock);
    auto found = Entries().find(network);
    if (found == Entries().end() || !found->second.create)
        return false;
    entry = found->second;
    return true;
}

}  // namespace sociallib
