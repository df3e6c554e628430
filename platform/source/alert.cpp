#include "platform/alert.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <mutex>

#include "platform/run_loop.h"
#include "platform/settings.h"

namespace platform {
namespace {

struct Visible {
    AlertView* alert;
    std::weak_ptr<bool> alive;
    bool answered;
};

std::mutex g_alertMutex;
std::deque<int> g_answers;
// Never destroyed: an alert the game keeps in a static (the device-limit
// notice) goes at exit, after this file's statics would have.
std::vector<Visible>& g_visible = *new std::vector<Visible>();

// Gives a queued answer to the oldest alert still waiting; main-thread delivery.
// Called with g_alertMutex held.
void MatchAnswersLocked() {
    for (Visible& entry : g_visible) {
        if (g_answers.empty()) {
            return;
        }
        if (entry.answered || !entry.alert->HasButtons()) {
            continue;
        }
        entry.answered = true;
        int index = g_answers.front();
        g_answers.pop_front();
        AlertView* alert = entry.alert;
        std::weak_ptr<bool> alive = entry.alive;
        RunLoop::Main().Perform([alert, alive, index] {
            auto flag = alive.lock();
            if (flag && *flag) {
                alert->PressButton(index);
            }
        });
    }
}

}  // namespace

AlertView::AlertView(std::string title, std::string message, std::string cancelTitle,
                     std::vector<std::string> otherTitles)
    : title_(std::move(title)), message_(std::move(message)), alive_(std::make_shared<bool>(true)) {
    buttons_.push_back(std::move(cancelTitle));
    for (std::string& other : otherTitles) {
        buttons_.push_back(std::move(other));
    }
}

AlertView::~AlertView() {
    *alive_ = false;
    std::lock_guard<std::mutex> lock(g_alertMutex);
    g_visible.erase(std::remove_if(g_visible.begin(), g_visible.end(),
                                   [this](const Visible& v) { return v.alert == this; }),
                    g_visible.end());
}

const std::string& AlertView::ButtonTitle(int index) const {
    static const std::string none;
    return index >= 0 && index < ButtonCount() ? buttons_[static_cast<size_t>(index)] : none;
}

void AlertView::Show(std::function<void(int)> clicked) {
    std::lock_guard<std::mutex> lock(g_alertMutex);
    if (std::any_of(g_visible.begin(), g_visible.end(),
                    [this](const Visible& v) { return v.alert == this; })) {
        return;
    }
    clicked_ = std::move(clicked);
    g_visible.push_back(Visible{this, alive_, false});
    if (g_answers.empty() && HasButtons()) {
        int automatic = static_cast<int>(GetSettingInt("alert.autoAnswer", 0, -1, INT32_MAX));
        if (automatic >= 0) {
            g_answers.push_back(automatic);
        }
    }
    MatchAnswersLocked();
}

bool AlertView::IsVisible() const {
    std::lock_guard<std::mutex> lock(g_alertMutex);
    return std::any_of(g_visible.begin(), g_visible.end(),
                       [this](const Visible& v) { return v.alert == this; });
}

void AlertView::PressButton(int index) {
    if (index < 0 || index >= ButtonCount()) {
        // A script that names a button the alert does not have presses cancel.
        std::fprintf(stderr, "[platform] alert \"%s\" has no button %d; cancelled\n",
                     title_.c_str(), index);
        index = 0;
    }
    {
        std::lock_guard<std::mutex> lock(g_alertMutex);
        auto it = std::find_if(g_visible.begin(), g_visible.end(),
                               [this](const Visible& v) { return v.alert == this; });
        if (it == g_visible.end()) {
            return;  // not on screen (any more)
        }
        g_visible.erase(it);
    }
    std::function<void(int)> clicked = std::move(clicked_);
    clicked_ = nullptr;
    if (clicked) {
        clicked(index);
    }
}

void QueueAlertAnswer(int buttonIndex) {
    std::lock_guard<std::mutex> lock(g_alertMutex);
    g_answers.push_back(buttonIndex);
    MatchAnswersLocked();
}

size_t QueuedAlertAnswers() {
    std::lock_guard<std::mutex> lock(g_alertMutex);
    return g_answers.size();
}

std::vector<std::string> VisibleAlertTitles() {
    std::lock_guard<std::mutex> lock(g_alertMutex);
    std::vector<std::string> titles;
    for (const Visible& v : g_visible) {
        titles.push_back(v.alert->Title());
    }
    return titles;
}

}  // namespace platform
