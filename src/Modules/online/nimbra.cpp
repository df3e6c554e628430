/*
 * Holds the process-wide client as a weak reference beside the factory that makes it, both guarded
 * by one mutex; callers own the client, so once their last handle is gone CreateSingleInstance can
 * make another.
 */
#include "nimbra.h"

#include <utility>

namespace {

std::mutex gNimbraMutex;
std::weak_ptr<Nimbra> gNimbra;
Nimbra::Factory gNimbraFactory;

}  // namespace

Nimbra::~Nimbra() = default;

std::shared_ptr<Nimbra> Nimbra::CreateSingleInstance(const std::string& clientId,
                                                     std::weak_ptr<void> /*platform*/) {
    const std::lock_guard<std::mutex> lock(gNimbraMutex);
    if (!gNimbra.expired()) {
        return nullptr;
    }
    // The factory runs while gNimbraMutex is held, so it must not call GetInstance or SetFactory:
    // one thread cannot lock a std::mutex twice.
    std::shared_ptr<Nimbra> client =
        gNimbraFactory ? gNimbraFactory(clientId) : std::make_shared<COfflineNimbra>(clientId);
    gNimbra = client;
    return client;
}

std::weak_ptr<Nimbra> Nimbra::GetInstance() {
    const std::lock_guard<std::mutex> lock(gNimbraMutex);
    return gNimbra;
}

void Nimbra::SetFactory(Factory factory) {
    const std::lock_guard<std::mutex> lock(gNimbraMutex);
    gNimbraFactory = std::move(factory);
}

NimbraDeviceInfo Nimbra::GetDeviceInfo() const {
    const std::lock_guard<std::mutex> lock(mDeviceMutex);
    return mDeviceInfo;
}

void Nimbra::SetDeviceInfo(const NimbraDeviceInfo& info) {
    const std::lock_guard<std::mutex> lock(mDeviceMutex);
    mDeviceInfo = info;
}
