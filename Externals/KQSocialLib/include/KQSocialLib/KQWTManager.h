// The makers' own network's web-transport manager. The facade pumps it on
// every update and holds its queue while an exchange is in flight. Until
// that network's backend exists it has no exchanges: Update does nothing
// and it is never busy unless a caller marks it so.
#pragma once

#include <atomic>

namespace sociallib {

class KQWTManager {
public:
    static KQWTManager* GetInstance();
    // Deletes the singleton when it exists.
    static void DestroyInstance();

    void Update() {}
    bool IsBusy() const { return m_exchangeInProgress.load(std::memory_order_acquire); }
    void SetBusy(bool busy) { m_exchangeInProgress.store(busy, std::memory_order_release); }

private:
    std::atomic<bool> m_exchangeInProgress{false};
};

}  // namespace sociallib
