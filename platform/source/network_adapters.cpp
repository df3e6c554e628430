/*
 * Lists the link-layer address of each network interface that the system reports one for, or hands
 * the whole question to a replacement source when one is set.
 */
#include "platform/network_adapters.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if_arp.h>
#include <sys/socket.h>

#include <atomic>

namespace platform {
namespace {

std::atomic<LinkAddressSource> g_linkAddressSource{nullptr};

}  // namespace

// Appends to out without clearing it. When the system query fails, nothing is added.
bool ListLinkAddresses(std::vector<LinkAddress>& out) {
    if (LinkAddressSource source = g_linkAddressSource.load()) {
        return source(out);
    }
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return false;
    }
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // The system gives an interface one entry per address family, and some have no address at
        // all; only AF_PACKET entries hold a hardware address.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET) {
            continue;
        }
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        LinkAddress address;
        address.name = entry->ifa_name != nullptr ? entry->ifa_name : "";
        address.ethernet = link->sll_hatype == ARPHRD_ETHER;
        // A length that does not fit sll_addr (8 bytes) counts as none: 6 gives six bytes, 20
        // gives an empty address, and the interface is listed either way.
        const size_t length = link->sll_halen <= sizeof link->sll_addr ? link->sll_halen : 0;
        address.address.assign(link->sll_addr, link->sll_addr + length);
        out.push_back(std::move(address));
    }
    ::freeifaddrs(list);
    return true;
}

void SetLinkAddressSourceForTesting(LinkAddressSource source) {
    g_linkAddressSource.store(source);
}

}  // namespace platform
