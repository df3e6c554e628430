// Named notifications, posted synchronously to their observers on the posting
// thread. The stand-in OS posts its own on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

// Names of the notifications the stand-in OS posts.
inline constexpr const char* kDeviceOrientationDidChange =
    "UIDeviceOrientationDidChangeNotification";
inline constexpr const char* kScreenDidConnect = "UIScreenDidConnectNotification";
inline constexpr const char* kScreenDidDisconnect = "UIScreenDidDisconnectNotification";
inline constexpr const char* kTextFieldTextDidChange = "UITextFieldTextDidChangeNotification";
inline constexpr const char* kKeyboardWillHide = "UIKeyboardWillHideNotification";
inline constexpr const char* kStatusBarFrameDidChange =
    "UIApplicationDidChangeStatusBarFrameNotification";
// Posted on the main thread as the application enters the background and as
// it comes back to the foreground (before the delegate hears of it).
inline constexpr const char* kApplicationDidEnterBackground =
    "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* kApplicationWillEnterForeground =
    "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* kReachabilityChanged = "kNetworkReachabilityChangedNotification";

struct Notification {
    std::string name;
    void* object = nullptr;  // the sender (a screen, a text field, a watcher), or null
};

class NotificationCenter {
public:
    using ObserverId = uint64_t;
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& Default();

    // Observes `name` from `object` (null: from any sender).
    ObserverId AddObserver(const std::string& name, void* object, Handler handler);
    // Safe while a notification is being posted: a removed observer is not
    // called any more, even by the post in progress.
    void RemoveObserver(ObserverId id);
    void Post(const std::string& name, void* object = nullptr);
    size_t ObserverCount(const std::string& name) const;

private:
    struct Entry {
        ObserverId id;
        std::string name;
        void* object;
        std::shared_ptr<Handler> handler;
    };
    bool IsRegistered(ObserverId id) const;

    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    ObserverId next_ = 1;
};

}  // namespace platform
