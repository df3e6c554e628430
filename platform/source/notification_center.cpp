/*
 * Delivers named notifications synchronously, on the posting thread, to the handlers registered
 * for them. Post picks its targets under the mutex and calls them after releasing it, so handlers
 * may add, remove or post in turn.
 */
#include "platform/notification_center.h"

#include <algorithm>
#include <memory>

namespace platform {

NotificationCenter& NotificationCenter::Default() {
    static NotificationCenter* center = new NotificationCenter();
    return *center;
}

NotificationCenter::ObserverId NotificationCenter::AddObserver(const std::string& name,
                                                               void* object, Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    ObserverId id = next_++;
    // The handler is shared so that a Post under way can keep it alive after its entry is erased.
    entries_.push_back(Entry{id, name, object, std::make_shared<Handler>(std::move(handler))});
    return id;
}

void NotificationCenter::RemoveObserver(ObserverId id) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [id](const Entry& e) { return e.id == id; }),
                   entries_.end());
}

bool NotificationCenter::IsRegistered(ObserverId id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::any_of(entries_.begin(), entries_.end(),
                       [id](const Entry& e) { return e.id == id; });
}

void NotificationCenter::Post(const std::string& name, void* object) {
    // A snapshot: observers added by a handler during this post are not called for it.
    std::vector<std::pair<ObserverId, std::shared_ptr<Handler>>> targets;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Entry& e : entries_) {
            // An observer with a null object hears every sender. A post with a null object reaches
            // only those observers.
            if (e.name == name && (e.object == nullptr || e.object == object)) {
                targets.emplace_back(e.id, e.handler);
            }
        }
    }
    Notification note{name, object};
    for (auto& [id, handler] : targets) {
        // Skips an observer that an earlier handler has just removed. IsRegistered locks the mutex
        // itself, so it must not be held here.
        if (IsRegistered(id)) {
            (*handler)(note);
        }
    }
}

size_t NotificationCenter::ObserverCount(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(),
                                             [&](const Entry& e) { return e.name == name; }));
}

}  // namespace platform
