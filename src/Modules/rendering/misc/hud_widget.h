// The game's side of the HUD movie: a handle on one clip, the movie that
// finds clips by their dotted paths, and the base of a HUD element bound to
// one clip. The UI runtime's movies fill `CSwfMovie` and `IHudClip`; the
// widgets only ever talk to these, so they are driven and checked without a
// player.
#pragma once

#include <cstdint>

// One clip of a movie as the game drives it. The movie owns its clips.
class IHudClip {
public:
    virtual ~IHudClip() = default;
    virtual void SetVisible(bool visible) = 0;
    virtual void GotoAndStop(int32_t frame) = 0;
    // False when the clip has no such frame label.
    virtual bool GotoAndStop(const char* label) = 0;
    virtual bool GotoAndPlay(const char* label) = 0;
    virtual void SetText(const char* text) = 0;
};

// The game's handle on a clip. An empty handle (no clip had the path)
// ignores every command and answers false.
class CharacterHandle {
public:
    CharacterHandle() = default;
    explicit CharacterHandle(IHudClip* clip) : mClip(clip) {}

    bool isValid() const { return mClip != nullptr; }
    IHudClip* clip() const { return mClip; }

    void setVisible(bool visible);
    void gotoAndStop(int32_t frame);
    bool gotoAndStop(const char* label);
    bool gotoAndPlay(const char* label);
    void setText(const char* text);

private:
    IHudClip* mClip = nullptr;
};

// A loaded movie; it outlives the handles it gives out.
class CSwfMovie {
public:
    virtual ~CSwfMovie() = default;
    // The clip at a dotted path ("Save.SaveHp.Failed"); an empty handle when
    // no clip has that path.
    virtual CharacterHandle FindCharacter(const char* path) = 0;
};

// Base of a HUD element bound to one clip of the HUD movie. The HUD manager
// owns its widgets and calls `Tick` every frame; `Update` runs only while
// the widget is visible.
class CHudWidget {
public:
    explicit CHudWidget(CSwfMovie* movie) : mMovie(movie) {}
    virtual ~CHudWidget() = default;
    CHudWidget(const CHudWidget&) = delete;
    CHudWidget& operator=(const CHudWidget&) = delete;

    virtual void OnShow() {}
    virtual void OnHide() {}
    virtual void Init() {}
    virtual void Update(int32_t /*ms*/) {}
    virtual void OnTouch() {}
    // Shows or hides the widget's clip; `animated` asks for the clip's show
    // or hide animation instead of an instant change.
    virtual void SetVisible(bool visible, bool animated);

    // Animated show, then OnShow.
    void Show();
    // OnHide, then animated hide.
    void Hide();
    void Tick(int32_t ms);

    bool IsVisible() const { return mVisible; }
    bool WasAnimated() const { return mAnimated; }
    CharacterHandle& Clip() { return mClip; }
    CSwfMovie* Movie() const { return mMovie; }

protected:
    // The clip at `path`, or an empty handle without a movie.
    CharacterHandle Find(const char* path) const;

    CharacterHandle mClip;
    CSwfMovie* mMovie = nullptr;
    bool mVisible = false;
    bool mAnimated = false;
};
