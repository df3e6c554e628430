// The enemy-fight run of the level demo: the hero starts at the crossing
// where the level's three enemies stand, they find it, join its formation
// and take key points on its rings, and the formation hands out attack
// tokens and assist turns. Every frame whose roles, tokens, key points or
// move states differ from the last printed ones is printed ("[fight]"), and
// every 30th frame the enemies' positions and destinations: on a fixed frame
// time with seeded random numbers the trace repeats and a golden text holds
// it. A top-down picture of the rings, the enemies and their destinations is
// written at the picture frame when a file is named. Owned by the level.
#pragma once

#include <cstdint>
#include <string>

class CGameObjectManager;
class CBattleForm;

namespace platform {
struct Image;
}

class CDemoEnemyFight {
public:
    // Where the hero starts: the crossing of the enemies' streets.
    static constexpr float kCrossingX = 12000.0f;
    static constexpr float kCrossingY = 14000.0f;
    // The frame whose end writes the picture.
    static constexpr uint32_t kPictureFrame = 300;
    // How fast an enemy walks to its key point (units a second).
    static constexpr float kWalkSpeed = 300.0f;
    // The picture: kPictureSide pixels a side, kUnitsPerPixel world units a
    // pixel, centred on the hero.
    static constexpr int kPictureSide = 512;
    static constexpr float kUnitsPerPixel = 3.0f;

    explicit CDemoEnemyFight(std::string ringPng);

    // Moves the hero to the crossing once the level's objects are placed and
    // starts the enemies' graphs.
    void Start(CGameObjectManager& objects);
    // After the frame's objects moved: walks the members of the hero's
    // formation to their key points, prints what changed and, at the
    // picture frame, writes the picture.
    void Update(CGameObjectManager& objects, uint32_t frame, int32_t deltaMs);

    // Draws the formation's rings about its owner, each member's position
    // and destination, and the owner, into `image` (kPictureSide square).
    static void DrawPicture(const CGameObjectManager& objects, const CBattleForm& form,
                            platform::Image& image);

private:
    std::string mRingPng;
    std::string mLastState;
};
