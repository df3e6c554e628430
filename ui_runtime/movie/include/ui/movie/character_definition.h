// The base of every definition a movie's dictionary holds by character id:
// sprites, buttons, shapes and sound samples. A definition is shared and,
// once loaded, never changes; many instances may show one definition.
// Instances are display objects, which live above the movie reader: a
// definition without an instance class of its own is shown by the display
// side's generic character, whose maker the display library installs.
#pragma once

#include <cstdint>

#include "ui/script/records.h"
#include "ui/script/ref_counted.h"

namespace swf {

class Character;
class CharacterDefinition;
class PlayerContext;
class SwfString;

// Makes the plain instance of a definition (the generic character) for the
// player context, or null when it cannot.
using GenericInstanceFactory = Character* (*)(PlayerContext* context,
                                              CharacterDefinition* definition, Character* parent,
                                              int32_t id);
void setGenericInstanceFactory(GenericInstanceFactory factory);
GenericInstanceFactory genericInstanceFactory();

class CharacterDefinition : public RefCounted {
public:
    // The kinds a dictionary entry can be; the numbers are the class tests
    // scripts use on the instances (16: a sound sample, which has none).
    enum Kind : int32_t { kButton = 1, kSprite = 2, kShape = 3, kSoundSample = 16 };
    // The type test of definitions: every one is a character definition.
    static constexpr int32_t kClassId = 13;

    virtual int32_t definitionKind() const = 0;
    virtual bool is(int32_t classId) const { return classId == kClassId; }
    // Draws the definition for one instance; the base draws nothing.
    virtual void display(Character* /*instance*/) {}
    // Whether a point of the definition's own space hits it.
    virtual bool pointTest(float /*x*/, float /*y*/) { return false; }
    // The definition's own bounds; the base leaves the rectangle as it is.
    virtual void getBound(Rect& /*out*/) {}
    // A new instance (no reference taken yet) under `parent`, or null. The
    // base makes a generic character for the definition's player, none
    // once that player has died.
    virtual Character* createInstance(Character* parent, int32_t id);
    // Applies a CSMTextSettings record (text definitions only).
    virtual void readCsmTextSettings(void* /*stream*/, int32_t /*tagCode*/) {}
    // Binds the ActionScript 3 class registered for the instance's id.
    virtual void bindSymbolClass(Character* /*instance*/) {}
    // The definition registered under an ActionScript 3 class name.
    virtual CharacterDefinition* findDefinitionByClassName(const SwfString& /*className*/,
                                                           int32_t* /*outId*/) {
        return nullptr;
    }

    // The player the definition was read for, while it lives (a weak link:
    // the player's library holds its definitions, not the reverse).
    PlayerContext* definitionPlayer() { return playerLink_.get() ? player_ : nullptr; }
    // A template so that this header needs no complete player type.
    template <class P>
    void setDefinitionPlayer(P* player) {
        playerLink_ = player;
        player_ = player;
    }

private:
    WeakPtr<RefCounted> playerLink_;
    PlayerContext* player_ = nullptr;
};

}  // namespace swf
