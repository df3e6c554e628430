// Modal alerts. Nobody sits in front of this machine, so the buttons are
// pressed by script: answers queued with QueueAlertAnswer are used in order by
// the alerts shown next. An alert shown with no queued answer is answered with
// the setting "alert.autoAnswer" (default 0, the cancel button), or stays on
// screen until an answer is queued when that setting is -1.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class AlertView {
public:
    // Button 0 is the cancel button, the others follow in order.
    AlertView(std::string title, std::string message, std::string cancelTitle,
              std::vector<std::string> otherTitles);
    ~AlertView();  // dismisses it without an answer
    AlertView(const AlertView&) = delete;
    AlertView& operator=(const AlertView&) = delete;

    // Shows the alert; `clicked` gets the chosen button's index on a later turn
    // of the main loop, and the alert is then gone. Main thread.
    void Show(std::function<void(int buttonIndex)> clicked);
    bool IsVisible() const;

    const std::string& Title() const { return title_; }
    const std::string& Message() const { return message_; }
    int ButtonCount() const { return static_cast<int>(buttons_.size()); }
    const std::string& ButtonTitle(int index) const;
    // An empty cancel title and no others: a notice nobody can press, which
    // takes no queued or automatic answer and goes only when it is destroyed.
    bool HasButtons() const { return buttons_.size() > 1 || !buttons_[0].empty(); }

    // The user presses a button now (main thread): the alert goes away and
    // reports it. An index the alert does not have presses cancel.
    void PressButton(int index);

private:
    std::string title_;
    std::string message_;
    std::vector<std::string> buttons_;
    std::function<void(int)> clicked_;
    std::shared_ptr<bool> alive_;
};

// Queues the button the user will press on the next alert (any thread). An
// alert that is already waiting takes it at once.
void QueueAlertAnswer(int buttonIndex);
size_t QueuedAlertAnswers();
// Titles of the alerts on screen, oldest first.
std::vector<std::string> VisibleAlertTitles();

}  // namespace platform
