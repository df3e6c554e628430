// Feeds arbitrary bytes, large ones too, as a retrieved inbox through the
// data-centre rule: on any transport but the secured one nothing is
// consumed, a consumed message never has a sender, and every message is
// either handed back or consumed.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Nimbra/NimbraFerrin.h"
#include "Nimbra/ServiceManagers/ServiceMessage.h"
#include "platform/bundle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool sandboxed = [] {
        char folder[] = "/tmp/fuzz-inbox-XXXXXX";
        const char* made = mkdtemp(folder);
        if (made != nullptr)
            platform::SetSandboxRoot(made);
        return made != nullptr;
    }();
    if (!sandboxed)
        return 0;
    static DataCenterSelection selection{std::weak_ptr<Nimbra>()};
    std::vector<ServiceMessage> parsed;
    if (ServiceText::ParseMessages(data, size, parsed, 1) != 0)
        return 0;
    for (int32_t transport : {2, 3}) {
        std::vector<NimbraResponse> messages;
        for (const ServiceMessage& message : parsed)
            messages.push_back(NimbraResponse{message.value, 1});
        const size_t before = messages.size();
        size_t consumable = 0;
        for (const NimbraResponse& message : messages)
            if (Nimbra_Ferrin::MayMoveDataCenter(transport, message.value))
                ++consumable;
        const std::vector<std::string> ids =
            Nimbra_Ferrin::SortInbox(transport, selection, &messages);
        const size_t consumed = before - messages.size();
        if (consumed > consumable || ids.size() > consumed)
            std::abort();
        if (transport != 3 && consumed != 0)
            std::abort();
    }
    return 0;
}
