// The instance of a definition that needs no instance class of its own
// (shapes, morph shapes and other plain kinds): a display object that holds
// its definition for life and lets it draw the instance and answer point
// tests. Also the character factories of the display objects.
#pragma once

#include <cstdint>

#include "ui/display/character.h"
#include "ui/movie/character_definition.h"

namespace swf {

class sprite;

class GenericCharacter : public Character {
public:
    static constexpr int32_t kClassId = 3;

    // Takes a reference on the definition, copies its bounds and starts
    // without wanting advances.
    GenericCharacter(PlayerContext* context, CharacterDefinition* definition, Character* parent,
                     int32_t id);
    ~GenericCharacter() override;

    bool is(int32_t classId) const override {
        return classId == kClassId || Character::is(classId);
    }
    // The character when the definition's point test hits the point, given
    // in the parent's space and mapped through the inverse matrix.
    Character* hitTest(float x, float y) override;
    // Whether hitTest finds the character; the shape flag is not consulted.
    bool hitTestPoint(bool shapeFlag, float x, float y) override;
    // Nothing while hidden; otherwise the definition draws the instance and
    // the render callback, if any, runs after it.
    void display() override;
    CharacterDefinition* getDefinition() override { return definition_.get(); }
    // The definition's bounds as copied at construction.
    const Rect& definitionBounds() const { return bounds_; }
    // Copies the definition's bounds again (a canvas that was drawn into).
    void refreshBounds();

private:
    RefPtr<CharacterDefinition> definition_;
    Rect bounds_;
};

// The character factories: each allocates an instance and runs its
// constructor (no reference is taken; null without a definition where
// one is needed).
sprite* createSpriteInstance(PlayerContext* context, SpriteDefinition* definition,
                             Character* parent, int32_t id);
GenericCharacter* createGenericCharacter(PlayerContext* context, CharacterDefinition* definition,
                                         Character* parent, int32_t id);
// Tells the definition base how to make generic instances (idempotent).
void installGenericCharacterFactory();

}  // namespace swf
