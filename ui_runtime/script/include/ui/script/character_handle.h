// The game's hold on a clip of a loaded movie. A handle never keeps its clip
// alive: it watches it through the clip's weak proxy and resolves itself at
// every use; once the clip is gone it answers with neutral values and
// ignores commands. A handle with keepPath set re-finds its clip by path
// once the clip has left its display list or died.
#pragma once

#include <cstdint>

#include "ui/display/character.h"
#include "ui/script/containers.h"
#include "ui/script/records.h"
#include "ui/script/ref_counted.h"
#include "ui/script/swf_string.h"
#include "ui/script_objects/as_value.h"

namespace swf {

class Player;

class CharacterHandle {
public:
    explicit CharacterHandle(Character* character = nullptr);
    CharacterHandle(const CharacterHandle& other);
    CharacterHandle& operator=(const CharacterHandle& other);
    ~CharacterHandle();

    void setCharacter(Character* character);
    Character* getCharacter();
    bool isValid() { return getCharacter() != nullptr; }
    bool operator==(Character* character) { return getCharacter() == character; }
    bool operator!=(Character* character) { return getCharacter() != character; }
    bool operator==(CharacterHandle& other) { return getCharacter() == other.getCharacter(); }

    const SwfString& getName();
    CharacterHandle getParent();
    void getChildren(SwfArray<CharacterHandle>& out);

    // Script access.
    void setMember(const SwfString& name, const ASValue& value);
    ASValue getMember(const SwfString& name);
    ASValue invokeMethod(const SwfString& name, const ASValue* args, int32_t count);
    void loadMovie(const char* path);

    // Timeline (sprites only; zero-based frames).
    void play();
    void stop();
    bool gotoAndPlay(const char* label);
    bool gotoAndStop(const char* label);
    void gotoAndPlay(int32_t frame);
    void gotoAndStop(int32_t frame);
    int32_t getFrameOfLabel(const char* label);
    int32_t getFrameCount();
    int32_t getCurrentFrame();
    bool isPlaying();
    void setEnabled(int32_t value);

    // Visibility and state.
    bool isVisible();
    void setVisible(bool visible);
    bool isEnabled();

    // Geometry, in the parent's coordinates unless named world.
    Point getPosition();
    void setPosition(float x, float y);
    void setX(float x);
    void setY(float y);
    void setRotation(float degrees);
    Matrix getMatrix();
    void setMatrix(const Matrix& m);
    Point getWorldPosition();
    void getWorldBounds(Rect& out);

    // Text fields only.
    const SwfString& getText();
    int32_t setText(const char* text);
    int32_t setHtmlText(const char* text);
    void refreshText();

    // Re-find by path on a later resolve; no operation of the runtime sets it.
    uint8_t keepPath = 0;

private:
    void release();
    void hold(Character* character);

    // The player that owns the clip's movie, through a weak link: a handle
    // that outlives its player becomes empty instead of re-finding through
    // freed memory.
    WeakPtr<Player> player_;
    WeakProxy* proxy_ = nullptr;
    Character* character_ = nullptr;
    SwfString path_;
};

}  // namespace swf
