// Views and windows of the stand-in OS. A view has a frame in points, a content
// scale, subviews and, for OpenGL views, a drawable. Touches reach views only
// through injection (a test or a macro stands in for the finger), always on
// the main thread. Views do not own their subviews; a view removes itself
// from its parent when destroyed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/gl_context.h"

namespace platform {

class Screen;
class Window;

struct Touch {
    uintptr_t id = 0;  // the same for every phase of one finger
    float x = 0.0f;    // location in the receiving view, points
    float y = 0.0f;
};

enum class TouchPhase { kBegan, kMoved, kEnded, kCancelled };

class View {
public:
    explicit View(const Rect& frame = Rect{});
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    Rect Frame() const { return frame_; }
    // A new size asks for a layout pass and resizes the drawable.
    void SetFrame(const Rect& frame);
    Rect Bounds() const { return Rect{0.0f, 0.0f, frame_.width, frame_.height}; }
    float ContentScaleFactor() const { return scale_; }
    void SetContentScaleFactor(float scale);

    bool UserInteractionEnabled() const { return userInteraction_; }
    void SetUserInteractionEnabled(bool on) { userInteraction_ = on; }
    bool MultipleTouchEnabled() const { return multipleTouch_; }
    void SetMultipleTouchEnabled(bool on) { multipleTouch_ = on; }
    bool ExclusiveTouch() const { return exclusiveTouch_; }
    void SetExclusiveTouch(bool on) { exclusiveTouch_ = on; }
    bool Opaque() const { return opaque_; }
    void SetOpaque(bool on) { opaque_ = on; }
    bool Hidden() const { return hidden_; }
    void SetHidden(bool hidden) { hidden_ = hidden; }

    void AddSubview(View* view);
    void RemoveFromSuperview();
    // Moves a subview to the end of the list: in front of its siblings.
    void BringSubviewToFront(View* view);
    // Called after a subview was added; the default calls the hook, if set.
    // The device swaps the method of a whole class; here one view's hook is
    // replaced, which is all that watching one container needs.
    using SubviewHook = std::function<void(View& receiver, View& subview)>;
    virtual void DidAddSubview(View* subview);
    void SetDidAddSubviewHook(SubviewHook hook) { didAddSubviewHook_ = std::move(hook); }
    const SubviewHook& DidAddSubviewHook() const { return didAddSubviewHook_; }
    int64_t Tag() const { return tag_; }
    void SetTag(int64_t tag) { tag_ = tag; }
    View* Superview() const { return superview_; }
    const std::vector<View*>& Subviews() const { return subviews_; }
    // The window this view is in, or null.
    Window* GetWindow() const;

    // Layout runs on a later turn of the main loop, once per request.
    void SetNeedsLayout();
    void LayoutIfNeeded();
    virtual void LayoutSubviews() {}

    // The layer's colour buffer for OpenGL drawing, made on first use; its
    // pixel size follows the bounds times the content scale.
    Drawable& GetDrawable();
    bool HasDrawable() const { return drawable_ != nullptr; }

    // Touch handlers; the default passes the touches to the parent view.
    virtual void TouchesBegan(const std::vector<Touch>& touches);
    virtual void TouchesMoved(const std::vector<Touch>& touches);
    virtual void TouchesEnded(const std::vector<Touch>& touches);
    virtual void TouchesCancelled(const std::vector<Touch>& touches);

    // Delivers a touch set to this view on the main thread (any thread). Views
    // that take no interaction get nothing; without multiple touch only the
    // first touch of the set arrives.
    void InjectTouches(TouchPhase phase, const std::vector<Touch>& touches);

    // Responder chain: views that can become first responder (text fields).
    virtual bool CanBecomeFirstResponder() const { return false; }

    // Whether changes of views (a rotation among them) are animated; on by
    // default, for the whole process.
    static void SetAnimationsEnabled(bool on);
    static bool AreAnimationsEnabled();

private:
    friend class Window;
    void Dispatch(TouchPhase phase, std::vector<Touch> touches);
    void UpdateDrawableSize();

    Rect frame_;
    float scale_ = 1.0f;
    bool userInteraction_ = true;
    bool multipleTouch_ = false;
    bool exclusiveTouch_ = false;
    bool opaque_ = false;
    bool hidden_ = false;
    bool needsLayout_ = false;
    bool layoutQueued_ = false;
    int64_t tag_ = 0;
    SubviewHook didAddSubviewHook_;
    View* superview_ = nullptr;
    std::vector<View*> subviews_;
    std::unique_ptr<Drawable> drawable_;
    std::shared_ptr<bool> alive_;  // lets queued deliveries see that the view is gone
};

// Decides which interface orientations a window's content may take.
class ViewController {
public:
    virtual ~ViewController() = default;
    virtual bool ShouldAutorotate() const { return true; }
    // A mask of InterfaceOrientationMask bits.
    virtual uint32_t SupportedInterfaceOrientations() const;
    // Told before and after the interface turns to another orientation.
    virtual void WillRotateToInterfaceOrientation(int32_t orientation, double duration) {
        (void)orientation;
        (void)duration;
    }
    virtual void DidRotateFromInterfaceOrientation(int32_t fromOrientation) {
        (void)fromOrientation;
    }
    View* GetView() const { return view_; }
    void SetView(View* view) { view_ = view; }

private:
    View* view_ = nullptr;
};

class Window : public View {
public:
    explicit Window(const Rect& frame);
    ~Window() override;

    Screen* GetScreen() const { return screen_; }
    void SetScreen(Screen* screen) { screen_ = screen; }
    // Puts the root controller's view into the window (not owned).
    void SetRootViewController(ViewController* controller);
    ViewController* RootViewController() const { return root_; }

    // Shows the window and makes it the one that receives injected touches.
    void MakeKeyAndVisible();
    bool IsKeyWindow() const;
    static Window* KeyWindow();

    // Touches for the key window: delivered to its deepest interactive view
    // under the first touch (window coordinates in, view coordinates out).
    static void InjectTouchesToKeyWindow(TouchPhase phase, const std::vector<Touch>& touches);

    // Asks the key window's root controller whether the interface follows a
    // device orientation; when it does (and the bundle allows it) the status
    // bar turns. Main thread.
    static void AutorotateKeyWindow(int32_t deviceOrientation);

private:
    Screen* screen_ = nullptr;
    ViewController* root_ = nullptr;
};

}  // namespace platform
