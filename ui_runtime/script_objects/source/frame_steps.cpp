#include "ui/script_objects/frame_steps.h"

#include <utility>
#include <vector>

#include "ui/script/host.h"

namespace swf {

namespace {

struct CarriedRun {
    const void* owner;
    std::function<void()> run;
};

int64_t gBudget = kFrameStepBudget;
int64_t gSpent = 0;
// The root whose frame is running (null between frames).
const void* gOwner = nullptr;
int32_t gCarriedThisFrame = 0;
int32_t gDroppedThisFrame = 0;
// The frames a frame's script started inside it (one player advancing
// another): each outer frame's account waits here and comes back whole.
struct OuterFrame {
    const void* owner;
    int64_t spent;
    int32_t carried;
    int32_t dropped;
    std::vector<CarriedRun>* replayOut;
};
std::vector<OuterFrame> gOuterFrames;
std::vector<CarriedRun> gCarried;
// The movie whose run spent the frame's budget, for the frame's line.
std::string gSpender;
// While a frame replays its carried runs, what they carry again goes here,
// ahead of the runs not reached.
std::vector<CarriedRun>* gReplayOut = nullptr;

}  // namespace

void FrameSteps::beginFrame(const void* owner) {
    if (gOwner != nullptr) {
        gOuterFrames.push_back(
            OuterFrame{gOwner, gSpent, gCarriedThisFrame, gDroppedThisFrame, gReplayOut});
        gReplayOut = nullptr;
    }
    gOwner = owner;
    gSpent = 0;
    gSpender.clear();
    gCarriedThisFrame = 0;
    gDroppedThisFrame = 0;
    // The owner's carried runs leave the queue in order; each runs while
    // the budget lasts, and the rest go back ahead of whatever is carried
    // meanwhile.
    std::vector<std::function<void()>> mine;
    std::vector<CarriedRun> others;
    for (CarriedRun& entry : gCarried) {
        if (entry.owner == owner) {
            mine.push_back(std::move(entry.run));
        } else {
            others.push_back(std::move(entry));
        }
    }
    gCarried = std::move(others);
    if (mine.empty()) {
        return;
    }
    std::vector<CarriedRun> waiting;
    gReplayOut = &waiting;
    size_t i = 0;
    for (; i < mine.size() && gSpent < gBudget; ++i) {
        const std::function<void()> run = std::move(mine[i]);
        run();
    }
    gReplayOut = nullptr;
    if (i < mine.size() || !waiting.empty()) {
        for (; i < mine.size(); ++i) {
            waiting.push_back(CarriedRun{owner, std::move(mine[i])});
            ++gCarriedThisFrame;
        }
        for (CarriedRun& entry : gCarried) {
            waiting.push_back(std::move(entry));
        }
        gCarried = std::move(waiting);
    }
}

void FrameSteps::endFrame() {
    if (gCarriedThisFrame > 0 || gDroppedThisFrame > 0) {
        logError(
            "error: a script of '%s' found the %lld steps of its frame spent: %d runs wait for "
            "the next frame, %d are skipped\n",
            gSpender.empty() ? "(unnamed movie)" : gSpender.c_str(),
            static_cast<long long>(gBudget), gCarriedThisFrame, gDroppedThisFrame);
    }
    gCarriedThisFrame = 0;
    gDroppedThisFrame = 0;
    gOwner = nullptr;
    if (!gOuterFrames.empty()) {
        const OuterFrame outer = gOuterFrames.back();
        gOuterFrames.pop_back();
        gOwner = outer.owner;
        gSpent = outer.spent;
        gCarriedThisFrame = outer.carried;
        gDroppedThisFrame = outer.dropped;
        gReplayOut = outer.replayOut;
    }
}

void FrameSteps::spentBy(const char* movieName) {
    gSpender = movieName != nullptr ? movieName : "";
}

bool FrameSteps::spent() {
    return gOwner != nullptr && gSpent >= gBudget;
}

bool FrameSteps::charge(int64_t steps) {
    const bool before = gSpent >= gBudget;
    if (steps > 0 && gSpent < INT64_MAX - steps) {
        gSpent += steps;
    }
    return !before && gSpent >= gBudget && gOwner != nullptr;
}

void FrameSteps::carry(std::function<void()> run) {
    if (gOwner == nullptr) {
        // Outside a frame nothing is carried: the run goes now.
        run();
        return;
    }
    const size_t waiting = gCarried.size() + (gReplayOut != nullptr ? gReplayOut->size() : 0);
    if (waiting >= static_cast<size_t>(kMaxCarriedRuns)) {
        ++gDroppedThisFrame;
        return;
    }
    (gReplayOut != nullptr ? *gReplayOut : gCarried).push_back(CarriedRun{gOwner, std::move(run)});
    ++gCarriedThisFrame;
}

void FrameSteps::skip() {
    ++gDroppedThisFrame;
}

void FrameSteps::dropCarried(const void* owner) {
    // The closures may hold the owner's last clips: they are destroyed
    // after the queue no longer lists them.
    std::vector<CarriedRun> gone;
    std::vector<CarriedRun> kept;
    for (CarriedRun& entry : gCarried) {
        (entry.owner == owner ? gone : kept).push_back(std::move(entry));
    }
    gCarried = std::move(kept);
}

int32_t FrameSteps::carriedCount(const void* owner) {
    int32_t n = 0;
    for (const CarriedRun& entry : gCarried) {
        n += entry.owner == owner ? 1 : 0;
    }
    return n;
}

void FrameSteps::setBudget(int64_t steps) {
    gBudget = steps > 0 ? steps : kFrameStepBudget;
}

}  // namespace swf
