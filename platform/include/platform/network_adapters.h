// The link-layer addresses of the device's network interfaces, in the order
// the system lists them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct LinkAddress {
    std::string name;  // may be empty
    bool ethernet = false;
    std::vector<uint8_t> address;
};

// False when the interface list cannot be read.
bool ListLinkAddresses(std::vector<LinkAddress>& out);

// Test hook: answers in place of the system (null restores it).
using LinkAddressSource = bool (*)(std::vector<LinkAddress>& out);
void SetLinkAddressSourceForTesting(LinkAddressSource source);

}  // namespace platform
