// The enemy-fight run of the level demo: the hero starts at the crossing
// where the level's street fight stands. Three street enemies find it, join
// its formation, take key points on its rings and wait for the attack
// tokens the formation hands out, then close in and strike; a handgun
// gunner up the street and a sniper behind a block aim and fire only with a
// clear line to the hero; the street crowd strikes the enemies, which are
// hurt; the wave spawner at the crossing sends its first wave. Every
// behaviour-graph state change, attack token, strike, shot, sight change,
// hurt and wave is printed as one line ("[fight]"), and every 150th frame
// the fighters' positions: on a fixed frame time with seeded random numbers
// the trace repeats and a golden text holds it. A top-down picture of the
// rings, the enemies and their destinations is written at the picture frame
// when a file is named. The hero's finishing move, when a macro has it fight
// back, is traced too: the move, the enemy it holds and the camera
// animation filming it. Owned by the level.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class CGameObjectManager;
class CGameObject;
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
    // How fast an enemy with the attack token runs at its target, and the
    // share of its chase range where it stops.
    static constexpr float kRunSpeed = 500.0f;
    static constexpr float kChaseStop = 0.75f;
    // The picture: kPictureSide pixels a side, kUnitsPerPixel world units a
    // pixel, centred on the hero.
    static constexpr int kPictureSide = 512;
    static constexpr float kUnitsPerPixel = 3.0f;

    // With `shotTrails`, each shot draws its line ("HeliBullet" of
    // "BulletTrailLine").
    CDemoEnemyFight(std::string ringPng, bool shotTrails);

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
    // What the trace last printed of one fighter; a line goes out whenever
    // a part of it changes.
    struct Seen {
        std::string state;
        int32_t role = 0;
        bool connected = false;
        int32_t shots = 0;
        int32_t visible = -1;
        int32_t hurt = 0;
        int32_t hitPoints = 0;
        bool joined = false;
        bool hadTarget = false;
    };

    void TraceFighter(const CGameObject& fighter, uint32_t frame);
    // The hero's finishing move: which part plays on which target, whether
    // the hero holds its lock on it and whether the camera animation films
    // it. A line goes out whenever one of these changes.
    void TraceFinisher(const CGameObject& hero, uint32_t frame);

    std::string mRingPng;
    bool mShotTrails = false;
    std::map<int32_t, Seen> mSeen;
    // The hero's formation of the frame being traced; null before it exists.
    const CBattleForm* mForm = nullptr;
    int32_t mHeroHitPoints = 0;
    int32_t mFinisherMove = -1;
    bool mFinisherFilmed = false;
    // Whether the hero's graph stood in its hurt reaction last frame.
    bool mHeroHurt = false;
};
