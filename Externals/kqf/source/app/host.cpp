#include "kqf/host.h"

#include <atomic>

#include "kqf/console.h"
#include "platform/application.h"

namespace kqf {
namespace {

std::atomic<Host*> gHost{nullptr};

// The host the process actually builds. It adds nothing on this platform but
// keeps the platform's own type apart from the shared one.
class PlatformHost final : public Host {
public:
    ~PlatformHost() override = default;
};

}  // namespace

Host::Host() : mPlatform(&mEvents) {
    gHost.store(this, std::memory_order_release);
}

Host::~Host() {
    Host* self = this;
    gHost.compare_exchange_strong(self, nullptr);
}

void Host::Create(int argc, char** argv) {
    if (gHost.load(std::memory_order_acquire) != nullptr) {
        return;
    }
    // Never destroyed: the host lives as long as the process.
    Host* host = new PlatformHost();
    host->SetArguments(argc, argv);
}

Host* Host::GetInstance() {
    return gHost.load(std::memory_order_acquire);
}

int RunApplication(int argc, char** argv) {
    Host::Create(argc, argv);
    const int result = platform::ApplicationMain(argc, argv, kGameDelegateClassName);
    return result == 0 && IsFunctionalTestFailed() ? 1 : result;
}

}  // namespace kqf
