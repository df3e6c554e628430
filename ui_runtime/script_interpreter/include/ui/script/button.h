// Buttons: the definition read from DefineButton (7), DefineButton2 (34)
// and DefineButtonSound (17), and the instance that shows its records per
// pointer state, hit-tests the pointer against its hit-test records, plays
// the transition sounds and has its parent clip run the condition actions
// of each pointer or key transition.
#pragma once

#include <cstdint>

#include "ui/display/character.h"
#include "ui/movie/character_definition.h"
#include "ui/movie/movie_stream.h"
#include "ui/movie/sprite_definition.h"
#include "ui/script/action_buffer.h"
#include "ui/script/containers.h"
#include "ui/script/records.h"

namespace swf {

// The pointer and key events buttons hear (the clip-event numbering).
enum ButtonEventId : int32_t {
    kButtonPress = 1,
    kButtonRelease = 2,
    kButtonReleaseOutside = 3,
    kButtonRollOver = 4,
    kButtonRollOut = 5,
    kButtonDragOver = 6,
    kButtonDragOut = 7,
    kButtonKeyPress = 8,
};

struct ButtonRecord {
    uint8_t up = 0, over = 0, down = 0, hitTest = 0;
    uint8_t hasFilters = 0, hasBlendMode = 0;
    int32_t characterId = -1;
    // Resolved on the first instance and kept; weak, since the movie's
    // dictionary owns it and buttons may name each other.
    WeakPtr<CharacterDefinition> definition;
    int32_t depth = 0;
    Matrix matrix;
    ColorTransform colorTransform;
    SwfArray<FilterRecord> filters;
    int32_t blendMode = 0;
};

struct ButtonCondAction {
    // The conditions word: transition bits, the key code in bits 9 to 15.
    int32_t conditions = 0;
    SwfArray<ActionBuffer> actions;
};

// One entry of DefineButtonSound with its SOUNDINFO.
struct ButtonSound {
    int32_t soundId = 0;
    RefPtr<CharacterDefinition> sample;
    uint8_t syncStop = 0, syncNoMultiple = 0, hasEnvelope = 0, hasLoops = 0;
    uint8_t hasOutPoint = 0, hasInPoint = 0;
    uint32_t inPoint = 0, outPoint = 0;
    int32_t loopCount = 0;
    struct EnvelopePoint {
        uint32_t position44 = 0;
        uint16_t left = 0, right = 0;
    };
    SwfArray<EnvelopePoint> envelope;
};

class ButtonDefinition : public CharacterDefinition {
public:
    // Key codes of key-press conditions 1 .. 31 and what key event each
    // answers; -1: none.
    static int32_t conditionKeyToKeyCode(int32_t conditionKey);

    ButtonDefinition(PlayerContext* context, SpriteDefinition* movie);
    int32_t definitionKind() const override { return kButton; }
    Character* createInstance(Character* parent, int32_t id) override;

    // The tag body after the button id. Records cut by the tag's end and
    // condition actions outside it are logged and dropped; what came
    // before stays.
    void read(MovieStream& stream, int32_t tagCode);
    // DefineButtonSound after the button id: four entries, in the order
    // OverUpToIdle, IdleToOverUp, OverUpToOverDown, OverDownToOverUp.
    void readSounds(MovieStream& stream);

    // The record's definition: the kept one, else the movie's by id.
    CharacterDefinition* recordDefinition(ButtonRecord& record);

    bool trackAsMenu = 0;
    SwfArray<ButtonRecord> records;
    SwfArray<ButtonCondAction> condActions;
    // Absent until a DefineButtonSound names the button.
    bool hasSounds = false;
    ButtonSound sounds[4];

    PlayerContext* context() { return context_.get(); }

private:
    WeakPtr<PlayerContext> context_;
    WeakPtr<SpriteDefinition> movie_;
};

class ButtonCharacter : public Character {
public:
    enum MouseState : int32_t { kUp = 0, kDown = 1, kOver = 2 };

    ButtonCharacter(PlayerContext* context, ButtonDefinition* definition, Character* parent,
                    int32_t id);
    ~ButtonCharacter() override;

    const char* typeName() const override { return "button"; }
    // Only the clips shown in the button's state play; a button always
    // wants the next advance, since its state changes with the pointer.
    void advance(float seconds) override;
    // Pointer events (1 press ... 7 drag out) and key presses (8).
    bool onEvent(int32_t eventId, int32_t keyCode) override;
    // The button itself when a hit-test record is under the point (of the
    // parent's space); null for a hidden button.
    Character* findTopmostMouseEntity(float x, float y) override;
    // A button is picked as a whole, and always takes the pointer.
    Character* findMouseEntity(const PickRay&, float x, float y) override {
        return findTopmostMouseEntity(x, y);
    }
    bool canHandleMouse() override { return true; }
    // The shown children's bounds through the button's matrix; empty
    // (minimum above maximum) when none is shown.
    Rect getBounds() override;
    void releaseReferences() override;
    // The button's world transforms, then its state children's, which
    // hang below it.
    void updateWorldMatrix() override;
    void updateWorldColorTransform() override;
    void markReferences() override {
        for (RefPtr<Character>& child : children_) {
            markObject(child.get());
        }
        Character::markReferences();
    }

    ButtonDefinition* definition() const { return definition_.get(); }
    int32_t mouseState() const { return mouseState_; }
    // Whether the record is shown in the current state.
    bool isShown(int32_t record) const;
    // The record's instance (null when it could not be made).
    Character* recordChild(int32_t record) const {
        return record >= 0 && record < children_.size() ? children_[record].get() : nullptr;
    }
    bool hasKeyHandler() const;

private:
    void playSound(int32_t entry);
    bool runActions(Character* parent, int32_t mask, int32_t keyCode);

    RefPtr<ButtonDefinition> definition_;
    SwfArray<RefPtr<Character>> children_;
    int32_t mouseState_ = kUp;
};

// Tag readers: DefineButton and DefineButton2 add a button to the movie's
// dictionary, DefineButtonSound gives a defined button its sounds.
void readDefineButton(MovieStream& stream, int32_t tagCode, SpriteDefinition* movie);
void readDefineButtonSound(MovieStream& stream, SpriteDefinition* movie);

}  // namespace swf
