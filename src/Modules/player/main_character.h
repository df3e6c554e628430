// The hero, type 20000. The object manager gives it the fixed id 10000000 and
// updates it before every other object; this class carries what the object
// library needs of it until the player-character subsystem fills it in.
#pragma once

#include <cstdint>
#include <string>

#include "game_object.h"

class CWebLine;

class CMainCharacter : public CGameObject {
public:
    explicit CMainCharacter(int32_t typeId);

    bool IsPlayer() const override { return true; }
    bool IsUnarmed() const override { return false; }
    // Kept for the traversal states, which react to the clip changes of the
    // hero's cross-fading animation component.
    void OnAnimationChange(const std::string& previous, const std::string& next) override {
        previousClip = previous;
        nextClip = next;
    }

    // The nodes of the model the hero's web lines start at (first and second
    // hand); none until the model names them.
    SceneNodeRef handNodes[2];
    // The web lines the hero holds; a line notices that it was let go when
    // neither slot holds it any more. The line clears a slot holding it when
    // it is destroyed.
    CWebLine* webLineA = nullptr;
    CWebLine* webLineB = nullptr;
    // The last clip change of the hero's animation component.
    std::string previousClip;
    std::string nextClip;
};
