// The player: it owns the contexts and root clips of the movies it runs and
// finds clips by path for the game.
#pragma once

#include <cstdint>

#include "ui/display/root.h"
#include "ui/display/sprite.h"
#include "ui/script/containers.h"
#include "ui/script/ref_counted.h"

namespace swf {

// What the game hears from the movies a player runs. The base ignores
// every FS command.
class PlayerListener {
public:
    virtual ~PlayerListener() = default;
    virtual void onFsCommand(const char* /*command*/, const char* /*arguments*/) {}
    // An AS3 class (an ASClass) finished its first initialisation.
    virtual void onClassInitialised(ASObject* /*cls*/) {}
};

class Player : public RefCounted {
public:
    Player() = default;
    ~Player() override;

    // A new movie context of this player (one reference for the player), in
    // the runtime context given (the runtime-wide one when null).
    PlayerContext* createContext(RuntimeContext* runtime = nullptr);

    // The player interface over one movie; defined with the movie loader
    // (ui/script/timeline.h), which sits above this library.
    // Makes a context of this player (the runtime-wide runtime context when
    // `runtime` is null), sets its working directory to the file name's
    // folder (up to its last '/' or '\\') and creates the movie; the root
    // becomes the player's current one. Null when the movie could not be
    // made (the error lines say why).
    Root* load(const char* fileName, RuntimeContext* runtime = nullptr);
    // Advances the current movie by `milliseconds`.
    void advance(int32_t milliseconds, bool catchUp);
    // Places the current movie on the screen (Root::setViewport); false
    // without a movie or for a rectangle without area.
    bool setViewport(int32_t x, int32_t y, int32_t width, int32_t height, int32_t scaleMode) {
        return current_ && current_->setViewport(x, y, width, height, scaleMode);
    }
    // Runs the current movie's display pass.
    void display();
    Root* currentRoot() { return current_.get(); }
    // Makes a sprite the root of a movie (id -1, no parent); the player
    // keeps it.
    void addRoot(sprite* root);
    const SwfArray<sprite*>& roots() const { return roots_; }
    // Keeps a movie's root (its context only links to it weakly).
    void keepRoot(Root* root) { movieRoots_.push_back(RefPtr<Root>(root)); }

    // The listener is not owned; null (the default) ignores FS commands.
    void setListener(PlayerListener* listener) { listener_ = listener; }
    // Passes an FS command to the listener; nothing without one.
    void fsCommand(const char* command, const char* arguments);
    // Tells the listener a class was initialised; nothing without one.
    void classInitialised(ASObject* cls);

    // Null for a null or empty path. With a start clip, the path relative to
    // it first; then from the movie's root ("/" leading means the root; "/"
    // and "." both separate names); then a breadth search by instance names
    // under the start clip, then under the roots.
    Character* findCharacter(const char* path, Character* start);

    // Moves keyboard focus to `target` (null takes it away); with `notify`
    // the old focus hears onFocusOut and the new one onFocusIn. `index` is
    // the tab position, which the runtime does not use.
    void setFocus(Character* target, int32_t index, bool notify);
    Character* focus() { return static_cast<Character*>(focus_.get()); }
    // A framework input event: keys (204 pressed, 205 released) become a
    // "keyDown"/"keyUp" KeyboardEvent dispatched on the focused character,
    // the character code of a letter key (10 to 35) lowered by 32 with
    // shift held; a focused input text field then edits, unless a listener
    // stopped the event at once. True when a key reached a field. Defined
    // with the movie loader, which sits above the text fields.
    bool onInputEvent(int32_t eventType, int32_t keyCode, int32_t character, int32_t modifiers);

private:
    SwfArray<PlayerContext*> contexts_;
    SwfArray<sprite*> roots_;
    SwfArray<RefPtr<Root>> movieRoots_;
    PlayerListener* listener_ = nullptr;
    RefPtr<Root> current_;
    WeakPtr<ASObject> focus_;
};

}  // namespace swf
