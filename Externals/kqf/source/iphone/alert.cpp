#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "kqf/device.h"
#include "kqf/lock.h"
#include "kqf/thread.h"
#include "platform/alert.h"
#include "platform/run_loop.h"

namespace {

constexpr int32_t kPollMs = 10;
// A caller on another thread gives the main thread this long to put the
// alert up before it starts polling.
constexpr int32_t kWorkerFirstWaitMs = 1000;

std::atomic<bool> gShowingModal{false};

// Alerts are shown one at a time.
kqf::Mutex& AlertMutex() {
    static kqf::Mutex* mutex = new kqf::Mutex();  // lives until the process ends
    return *mutex;
}

}  // namespace

MyAlert::MyAlert() = default;

bool MyAlert::IsShowingModal() {
    return gShowingModal.load();
}

int32_t MyAlert::showModal(const char* title, const char* message, const char* cancel,
                           const std::vector<std::string>& elems) {
    kqf::Mutex& mutex = AlertMutex();
    if (platform::IsMainThread()) {
        // An alert of another thread may hold the lock while it waits for
        // the main thread to put it on screen: keep the main loop turning
        // until it is done, rather than block the thread it waits for.
        while (!mutex.TryLock()) {
            if (platform::RunLoop::Main().RunOnce(0.0) !=
                platform::RunLoop::Result::kHandledSource) {
                kqf::Thread::Sleep(kPollMs);
            }
        }
    } else {
        mutex.Lock();
    }
    MyAlert delegate;
    auto view = std::make_shared<platform::AlertView>(title != nullptr ? title : "",
                                                      message != nullptr ? message : "",
                                                      cancel != nullptr ? cancel : "", elems);
    const int32_t result = delegate.show(view);
    mutex.Unlock();
    return result;
}

int32_t MyAlert::showModal(const char* title, const char* message, const char* cancel,
                           const char* const* others) {
    std::vector<std::string> elems;
    for (const char* const* other = others; other != nullptr && *other != nullptr; ++other) {
        elems.emplace_back(*other);
    }
    return showModal(title, message, cancel, elems);
}

void MyAlert::alertViewClickedButtonAtIndex(int32_t index) {
    buttonResult.store(index);
}

int32_t MyAlert::show(const std::shared_ptr<platform::AlertView>& alertView) {
    if (platform::IsMainThread()) {
        gShowingModal.store(true);
        alertView->Show([this](int index) { alertViewClickedButtonAtIndex(index); });
        platform::RunLoop& loop = platform::RunLoop::Main();
        while (buttonResult.load() == -1) {
            if (loop.RunOnce(0.0) != platform::RunLoop::Result::kHandledSource) {
                kqf::Thread::Sleep(kPollMs);
            }
        }
        kqf::Thread::Sleep(kPollMs);
        gShowingModal.store(false);
        return buttonResult.load();
    }
    // The main thread owns the screen: it shows the alert, this thread waits.
    // The view is kept alive by the queued call until it has been answered.
    std::shared_ptr<platform::AlertView> view = alertView;
    platform::RunLoop::Main().Perform(
        [view, this] { view->Show([this](int index) { alertViewClickedButtonAtIndex(index); }); });
    kqf::Thread::Sleep(kWorkerFirstWaitMs);
    while (buttonResult.load() == -1) {
        kqf::Thread::Sleep(kPollMs);
    }
    return buttonResult.load();
}
