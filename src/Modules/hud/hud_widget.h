// One HUD element bound to one clip of the in-game HUD movie, and the base
// of the quick-time panels, whose outcome flags the hero's code polls. The
// HUD manager owns its widgets, binds them to the HUD screen's movie,
// updates them every frame and offers them touches; a widget reports only
// through flags others poll.
#pragma once

#include <cstdint>

#include "kqf/event.h"
#include "ui/script/character_handle.h"

class CSwfMovie;

class CHudWidget {
public:
    CHudWidget() = default;
    virtual ~CHudWidget() = default;
    CHudWidget(const CHudWidget&) = delete;
    CHudWidget& operator=(const CHudWidget&) = delete;

    virtual void OnShow() {}
    virtual void OnHide() {}
    // Binds the widget's clips; most widgets leave themselves hidden.
    virtual void Init() {}
    virtual void Update(int32_t ms) { (void)ms; }
    // True when the widget took the touch.
    virtual bool OnTouch(const kqf::CoreEvent& event) {
        (void)event;
        return false;
    }
    // Stores the flag on a change (even when the clip cannot be reached);
    // animated with animated show set, showing makes the clip visible and
    // plays "show", hiding plays "hide" and leaves the clip to its movie.
    virtual void SetVisible(bool visible, bool animated);

    // Stores the movie, visible false and animated show on, then Init.
    void Bind(CSwfMovie* movie);
    void UpdateIfVisible(int32_t ms);
    bool OnTouchIfVisible(const kqf::CoreEvent& event);
    // SetVisible, then OnShow: OnShow finds the widget visible.
    void Show() { ShowAnimated(true); }
    void ShowAnimated(bool animated);
    // OnHide, then SetVisible: OnHide finds the widget still visible.
    void Hide() { HideAnimated(true); }
    void HideAnimated(bool animated);

    bool IsVisible() const { return mVisible; }
    bool IsAnimatedShow() const { return mAnimatedShow; }
    swf::CharacterHandle& Clip() { return mClip; }
    CSwfMovie* Movie() const { return mMovie; }

protected:
    // The clip at a dotted path, or an empty handle without a movie.
    swf::CharacterHandle Find(const char* path) const;

    swf::CharacterHandle mClip;
    CSwfMovie* mMovie = nullptr;
    bool mVisible = false;
    bool mAnimatedShow = false;
};

class CHudQteWidget : public CHudWidget {
public:
    // The quick-time event's number (-1 for the finishing-move prompts).
    explicit CHudQteWidget(int32_t index) : mIndex(index) {}

    virtual void SetFailed(bool failed) { mFailed = failed; }
    virtual void SetPosition(int32_t x, int32_t y) {
        (void)x;
        (void)y;
    }
    virtual void LayoutHitArea() {}
    // Clears the outcome and the value; the index stays.
    virtual void Reset();

    int32_t GetIndex() const { return mIndex; }
    int32_t GetValue() const { return mValue; }
    bool HasSucceeded() const { return mSucceeded; }
    bool HasFailed() const { return mFailed; }
    bool IsFinished() const { return mFinished; }

protected:
    bool mSucceeded = false;
    bool mFailed = false;
    bool mFinished = false;
    int32_t mIndex;
    int32_t mValue = 0;
};
