#include "platform/view.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

#include "platform/application.h"
#include "platform/device.h"
#include "platform/run_loop.h"
#include "platform/screen.h"

namespace platform {
namespace {

Window* g_keyWindow = nullptr;  // main thread only
std::atomic<bool> g_animationsEnabled{true};
// How long the interface takes to turn, as the device reports it.
constexpr double kRotationDuration = 0.3;

// A finger stays with the view it touched first, as on the device.
struct TouchTarget {
    View* view;
    std::weak_ptr<bool> alive;
    float offsetX;  // the view's origin in window coordinates
    float offsetY;
};
std::map<uintptr_t, TouchTarget>& TouchTargets() {
    static auto* targets = new std::map<uintptr_t, TouchTarget>();
    return *targets;
}

View* HitTest(View* view, float x, float y, float& originX, float& originY) {
    if (view->Hidden() || !view->UserInteractionEnabled() || !view->Bounds().Contains(x, y)) {
        return nullptr;
    }
    const std::vector<View*>& children = view->Subviews();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        Rect frame = (*it)->Frame();
        float childX = originX + frame.x;
        float childY = originY + frame.y;
        if (View* hit = HitTest(*it, x - frame.x, y - frame.y, childX, childY)) {
            originX = childX;
            originY = childY;
            return hit;
        }
    }
    return view;
}

}  // namespace

View::View(const Rect& frame) : frame_(frame), alive_(std::make_shared<bool>(true)) {}

View::~View() {
    *alive_ = false;
    for (View* child : subviews_) {
        child->superview_ = nullptr;
    }
    RemoveFromSuperview();
}

void View::SetFrame(const Rect& frame) {
    bool resized = frame.width != frame_.width || frame.height != frame_.height;
    frame_ = frame;
    if (resized) {
        UpdateDrawableSize();
        SetNeedsLayout();
    }
}

void View::SetContentScaleFactor(float scale) {
    scale_ = scale >= 1.0f ? scale : 1.0f;
    UpdateDrawableSize();
}

void View::UpdateDrawableSize() {
    if (drawable_) {
        drawable_->SetPixelSize(static_cast<int>(frame_.width * scale_),
                                static_cast<int>(frame_.height * scale_));
    }
}

void View::AddSubview(View* view) {
    if (view == nullptr || view == this) {
        return;
    }
    view->RemoveFromSuperview();
    view->superview_ = this;
    subviews_.push_back(view);
    view->SetNeedsLayout();
    DidAddSubview(view);
}

void View::DidAddSubview(View* subview) {
    if (didAddSubviewHook_) {
        SubviewHook hook = didAddSubviewHook_;  // the hook may replace itself
        hook(*this, *subview);
    }
}

void View::BringSubviewToFront(View* view) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end()) {
        return;
    }
    subviews_.erase(it);
    subviews_.push_back(view);
}

void View::RemoveFromSuperview() {
    if (superview_ != nullptr) {
        auto& siblings = superview_->subviews_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
        superview_ = nullptr;
    }
}

Window* View::GetWindow() const {
    const View* view = this;
    while (view->superview_ != nullptr) {
        view = view->superview_;
    }
    // Only a window is a root that is not somebody's subview; windows mark
    // themselves through their class.
    return const_cast<Window*>(dynamic_cast<const Window*>(view));
}

void View::SetNeedsLayout() {
    needsLayout_ = true;
    if (layoutQueued_) {
        return;
    }
    layoutQueued_ = true;
    std::weak_ptr<bool> alive = alive_;
    RunLoop::Main().Perform([this, alive] {
        auto flag = alive.lock();
        if (!flag || !*flag) {
            return;
        }
        layoutQueued_ = false;
        LayoutIfNeeded();
    });
}

void View::LayoutIfNeeded() {
    if (needsLayout_) {
        needsLayout_ = false;
        LayoutSubviews();
    }
}

Drawable& View::GetDrawable() {
    if (!drawable_) {
        drawable_ = std::make_unique<Drawable>();
        UpdateDrawableSize();
    }
    return *drawable_;
}

void View::TouchesBegan(const std::vector<Touch>& touches) {
    if (superview_ != nullptr)
        superview_->TouchesBegan(touches);
}
void View::TouchesMoved(const std::vector<Touch>& touches) {
    if (superview_ != nullptr)
        superview_->TouchesMoved(touches);
}
void View::TouchesEnded(const std::vector<Touch>& touches) {
    if (superview_ != nullptr)
        superview_->TouchesEnded(touches);
}
void View::TouchesCancelled(const std::vector<Touch>& touches) {
    if (superview_ != nullptr)
        superview_->TouchesCancelled(touches);
}

void View::InjectTouches(TouchPhase phase, const std::vector<Touch>& touches) {
    std::weak_ptr<bool> alive = alive_;
    RunLoop::Main().Perform([this, alive, phase, touches] {
        auto flag = alive.lock();
        if (flag && *flag) {
            Dispatch(phase, touches);
        }
    });
}

void View::Dispatch(TouchPhase phase, std::vector<Touch> touches) {
    if (!userInteraction_ || hidden_ || touches.empty()) {
        return;
    }
    if (!multipleTouch_) {
        touches.resize(1);
    }
    switch (phase) {
        case TouchPhase::kBegan:
            TouchesBegan(touches);
            break;
        case TouchPhase::kMoved:
            TouchesMoved(touches);
            break;
        case TouchPhase::kEnded:
            TouchesEnded(touches);
            break;
        case TouchPhase::kCancelled:
            TouchesCancelled(touches);
            break;
    }
}

uint32_t ViewController::SupportedInterfaceOrientations() const {
    // Like the device's default on a phone: everything but upside down.
    return InterfaceOrientationMask(kInterfaceOrientationPortrait) |
           InterfaceOrientationMask(kInterfaceOrientationLandscapeLeft) |
           InterfaceOrientationMask(kInterfaceOrientationLandscapeRight);
}

Window::Window(const Rect& frame) : View(frame), screen_(&Screen::Main()) {
    SetHidden(true);
}

Window::~Window() {
    if (g_keyWindow == this) {
        g_keyWindow = nullptr;
    }
}

void Window::SetRootViewController(ViewController* controller) {
    if (root_ != nullptr && root_->GetView() != nullptr && root_->GetView()->Superview() == this) {
        root_->GetView()->RemoveFromSuperview();
    }
    root_ = controller;
    if (root_ != nullptr && root_->GetView() != nullptr) {
        root_->GetView()->SetFrame(Bounds());
        AddSubview(root_->GetView());
    }
}

void Window::MakeKeyAndVisible() {
    SetHidden(false);
    g_keyWindow = this;
    SetNeedsLayout();
}

bool Window::IsKeyWindow() const {
    return g_keyWindow == this;
}

Window* Window::KeyWindow() {
    return g_keyWindow;
}

void Window::InjectTouchesToKeyWindow(TouchPhase phase, const std::vector<Touch>& touches) {
    RunLoop::Main().Perform([phase, touches] {
        Window* window = g_keyWindow;
        if (window == nullptr || touches.empty()) {
            return;
        }
        auto& targets = TouchTargets();
        if (phase == TouchPhase::kBegan) {
            float originX = 0.0f;
            float originY = 0.0f;
            View* view = HitTest(window, touches[0].x, touches[0].y, originX, originY);
            if (view == nullptr) {
                return;
            }
            for (const Touch& touch : touches) {
                targets[touch.id] = TouchTarget{view, view->alive_, originX, originY};
            }
        }
        auto it = targets.find(touches[0].id);
        if (it == targets.end()) {
            return;  // a finger that never began
        }
        TouchTarget target = it->second;
        if (phase == TouchPhase::kEnded || phase == TouchPhase::kCancelled) {
            for (const Touch& touch : touches) {
                targets.erase(touch.id);
            }
        }
        auto alive = target.alive.lock();
        if (!alive || !*alive) {
            return;
        }
        std::vector<Touch> local = touches;
        for (Touch& touch : local) {
            touch.x -= target.offsetX;
            touch.y -= target.offsetY;
        }
        target.view->Dispatch(phase, std::move(local));
    });
}

void Window::AutorotateKeyWindow(int32_t deviceOrientation) {
    // Device orientations 1 to 4 have the interface orientation of the same number.
    if (deviceOrientation < kDeviceOrientationPortrait ||
        deviceOrientation > kDeviceOrientationLandscapeRight) {
        return;
    }
    Window* window = g_keyWindow;
    if (window == nullptr || window->root_ == nullptr || !window->root_->ShouldAutorotate()) {
        return;
    }
    uint32_t bit = InterfaceOrientationMask(deviceOrientation);
    if ((window->root_->SupportedInterfaceOrientations() & bit) == 0 ||
        (Application::BundleOrientationMask() & bit) == 0) {
        return;
    }
    Application& application = Application::Shared();
    const int32_t from = application.StatusBarOrientation();
    ViewController* root = window->root_;
    const bool turns = from != deviceOrientation;
    if (turns) {
        root->WillRotateToInterfaceOrientation(deviceOrientation, kRotationDuration);
    }
    application.SetStatusBarOrientation(deviceOrientation, View::AreAnimationsEnabled());
    if (turns) {
        root->DidRotateFromInterfaceOrientation(from);
    }
}

void View::SetAnimationsEnabled(bool on) {
    g_animationsEnabled.store(on);
}

bool View::AreAnimationsEnabled() {
    return g_animationsEnabled.load();
}

}  // namespace platform
