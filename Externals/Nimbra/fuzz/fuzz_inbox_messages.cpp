// Feeds arbitrary bytes, large ones too, as a retrieved inbox through the
// data-centre rule: on any transport but the secured one nothing is
// consumed, a consumed message never has a sender, and every message is
// either handed back or consumed.
//
// The stored choice is written through the user defaults, a synced file per
// change: the sandbox is made once, on a memory file system where there is
// one (a synced write on a disk cost more than the rest of an inbox of a
// few hundred switches), and removed when the run ends. Every input starts
// from no stored choice.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Nimbra/KeychainStore.h"
#include "Nimbra/NimbraFerrin.h"
#include "Nimbra/ServiceManagers/ServiceMessage.h"
#include "platform/bundle.h"

namespace {

std::string& SandboxFolder() {
    static std::string folder;
    return folder;
}

void RemoveSandbox() {
    std::error_code ignored;
    std::filesystem::remove_all(SandboxFolder(), ignored);
}

bool MakeSandbox() {
    struct stat info {};
    const bool memory = ::stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode);
    const char* temporary = std::getenv("TMPDIR");
    std::string folder = std::string(memory ? "/dev/shm" : temporary ? temporary : "/tmp") +
                         "/fuzz-inbox-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr)
        return false;
    SandboxFolder() = folder;
    std::atexit(RemoveSandbox);
    platform::SetSandboxRoot(folder);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool sandboxed = MakeSandbox();
    if (!sandboxed)
        return 0;
    static DataCenterSelection selection{std::weak_ptr<Nimbra>()};
    KeychainStore::GetInstance().RemoveDefault("SELECTED_DC");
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
