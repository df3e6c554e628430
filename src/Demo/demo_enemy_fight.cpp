/*
 * Places the hero at a crossing, lets the level's enemies fight him and prints what changes as
 * "[fight]" lines. Start switches on the fighters' graphs and takes the hero's hit points as the
 * first value to compare with. Update then runs once a frame: it moves the engaged enemies first,
 * and after that compares the fighters with the values kept in mSeen under their ids, so that a
 * state is printed when it changes and not on every frame. The hero's state is traced in the same
 * way. At one chosen frame the hero's formation is drawn through CFightPicture and written as a
 * PNG.
 */
#include "demo_enemy_fight.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "battle_form.h"
#include "bc_manager.h"
#include "camera_settings.h"
#include "enemy_objects.h"
#include "graph_instance.h"
#include "graph_node_records.h"
#include "kqf/console.h"
#include "main_character.h"
#include "motion_component.h"
#include "object_manager.h"
#include "platform/image.h"
#include "visual_manager.h"

namespace {

// Whole units, without a "-0" for a value just below zero.
double FightUnits(float value) {
    // Rounding -0.3 gives -0.0, which would print as "-0"; adding 0.0 turns it into plain 0.
    return std::round(double(value)) + 0.0;
}

// How long a shot's line stays, fading out, with the trails run.
constexpr float kShotTrailMs = 600.0f;

// With the trails run, a shot draws its line from the gun's muzzle to the
// hero's chest ("HeliBullet" of "BulletTrailLine"), fading as it goes.
void AddShotTrail(const CGameObject& gunner) {
    CVisualManager* visual = CVisualManager::GetInstance();
    CGameObjectManager* objects = CGameObjectManager::GetInstance();
    CGameObject* hero = objects != nullptr ? objects->GetPlayer() : nullptr;
    // Without a visual manager or a hero no line is drawn; the shot itself is still printed by
    // TraceFighter.
    if (visual == nullptr || hero == nullptr) {
        return;
    }
    // A model without the named node falls back to the object's centre, so a line is drawn in any
    // case.
    const auto nodePosition = [](const CGameObject& object, const char* name) {
        vertix::scene::ISceneNode* node = object.sceneNode != nullptr
                                              ? FindChildNodeNoCase(object.sceneNode.get(), name)
                                              : nullptr;
        return node != nullptr ? PlacedNodePosition(*node) : object.GetCenter();
    };
    vertix::Ref<CTwoPointTracer> line(new CTwoPointTracer());
    line->points[0] = nodePosition(gunner, "dummy_muzzlew");
    line->points[1] = nodePosition(*hero, "dummy_chest");
    // The fade starts before the line is handed over. The two points are set once and not moved
    // afterwards, so the line stays where the shot was even if the gunner or the hero walks on.
    line->Stop(kShotTrailMs);
    visual->AddTrail("HeliBullet", line.get(), "BulletTrailLine");
}

// The members' colours in the picture, in member order (RGB).
constexpr uint32_t kMemberColours[] = {0xF08C28, 0x28C8F0, 0xE040C0, 0xF0F050};
constexpr uint32_t kBackground = 0x282830;
constexpr uint32_t kRingColour = 0x646478;
constexpr uint32_t kPointColour = 0xFFFFFF;
constexpr uint32_t kOwnerColour = 0x3CDC50;

// Draws on an image it borrows: the image must outlive it and have its width, height and pixel
// buffer set before the first Put. World points are placed relative to the centre given here,
// which falls on the middle of the picture. Later shapes paint over earlier ones.
class CFightPicture {
public:
    CFightPicture(platform::Image& image, const Vec3& centre) : mImage(image), mCentre(centre) {}

    void Put(int x, int y, uint32_t rgb) {
        // Shapes may reach over the border; the pixels outside are dropped here, so the other
        // methods need no clipping of their own.
        if (x < 0 || y < 0 || x >= mImage.width || y >= mImage.height) {
            return;
        }
        // Four bytes per pixel, row by row from the top. In a picture 10 wide, pixel (2, 1) starts
        // at byte (1 * 10 + 2) * 4 = 48. The colour 0xF08C28 is stored as F0, 8C, 28 and an opaque
        // 255.
        uint8_t* pixel = &mImage.rgba[(size_t(y) * size_t(mImage.width) + size_t(x)) * 4];
        pixel[0] = uint8_t(rgb >> 16);
        pixel[1] = uint8_t(rgb >> 8);
        pixel[2] = uint8_t(rgb);
        pixel[3] = 255;
    }
    // North up: world y grows toward the top of the picture.
    std::pair<int, int> ToPixel(const Vec3& world) const {
        // Half the width serves both axes, so the centre is right only in a square picture. With
        // 400 pixels and 10 units per pixel, a point 50 units east and 100 north of the centre
        // lands on (205, 190).
        const float half = float(mImage.width) * 0.5f;
        return {int(std::lround(half + (world.x - mCentre.x) / CDemoEnemyFight::kUnitsPerPixel)),
                int(std::lround(half - (world.y - mCentre.y) / CDemoEnemyFight::kUnitsPerPixel))};
    }
    // The radius is in pixels, not world units: radius 2 covers 5 by 5 pixels. Unfilled, only the
    // outermost pixels are drawn.
    void Square(const Vec3& world, int radius, uint32_t rgb, bool filled) {
        const auto [cx, cy] = ToPixel(world);
        for (int y = -radius; y <= radius; ++y) {
            for (int x = -radius; x <= radius; ++x) {
                const bool edge = std::abs(x) == radius || std::abs(y) == radius;
                if (filled || edge) {
                    Put(cx + x, cy + y, rgb);
                }
            }
        }
    }
    void Line(const Vec3& from, const Vec3& to, uint32_t rgb) {
        const auto [x0, y0] = ToPixel(from);
        const auto [x1, y1] = ToPixel(to);
        // One step per pixel along the longer axis leaves no gaps. From (0, 0) to (4, 2) there are
        // 4 steps and 5 pixels, both ends included. When both ends fall on the same pixel, steps
        // is 0 and the test below avoids a division by zero.
        const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int i = 0; i <= steps; ++i) {
            const float t = steps == 0 ? 0.0f : float(i) / float(steps);
            Put(int(std::lround(float(x0) + float(x1 - x0) * t)),
                int(std::lround(float(y0) + float(y1 - y0) * t)), rgb);
        }
    }
    void Circle(float radius, uint32_t rgb) {
        // A circle is about 6.28 radii long, so 7 points per pixel of radius put neighbours less
        // than a pixel apart: a radius of 100 pixels gets 700 points for a length of about 628.
        // Small circles get at least 16.
        const int steps = std::max(16, int(radius / CDemoEnemyFight::kUnitsPerPixel * 7.0f));
        for (int i = 0; i < steps; ++i) {
            const double a = 2.0 * 3.14159265358979 * double(i) / double(steps);
            const Vec3 at =
                mCentre + Vec3(radius * float(std::cos(a)), radius * float(std::sin(a)), 0.0f);
            const auto [x, y] = ToPixel(at);
            Put(x, y, rgb);
        }
    }

private:
    platform::Image& mImage;
    Vec3 mCentre;
};

// The level's enemies bound to enemy data in id order (the grid's map keeps
// that order); the target dummies, which have none, stay out.
std::vector<CEnemy*> LevelEnemies(const CGameObjectManager& objects) {
    // The pointers are borrowed from the grid and hold only as long as it keeps the objects.
    std::vector<CEnemy*> enemies;
    for (const auto& [id, object] : objects.Grid().objects) {
        (void)id;
        auto* enemy = dynamic_cast<CEnemy*>(object.get());
        if (enemy != nullptr && enemy->Record() != nullptr) {
            enemies.push_back(enemy);
        }
    }
    return enemies;
}

// Everything that fights in the run, in id order: the enemies bound to
// enemy data (the waves' enemies too, as they come) and the street crowds.
std::vector<CGameObject*> LevelFighters(const CGameObjectManager& objects) {
    // Built afresh on each call, which is how enemies that arrive later are picked up. A crowd
    // counts by its type alone, while an enemy also needs its record.
    std::vector<CGameObject*> fighters;
    for (const auto& [id, object] : objects.Grid().objects) {
        (void)id;
        auto* enemy = dynamic_cast<CEnemy*>(object.get());
        if ((enemy != nullptr && enemy->Record() != nullptr) ||
            dynamic_cast<CEnemyGroup*>(object.get()) != nullptr) {
            fighters.push_back(object.get());
        }
    }
    return fighters;
}

// The name of the graph state the object is in ("-" without a graph).
std::string GraphStateOf(const CGameObject& object) {
    // A leaf state without a label is named by its node type as a number, so the result is never
    // an empty string unless a label is missing altogether from the comparison. TraceFighter
    // compares these names to find a change of state.
    const CGraphState* leaf =
        object.graph != nullptr ? object.graph->GetCurrentLeafState() : nullptr;
    if (leaf == nullptr || leaf->node == nullptr) {
        return "-";
    }
    return leaf->node->label.empty() ? std::to_string(leaf->node->nodeType) : leaf->node->label;
}

// An object without a combat part reads as 0 hit points.
int32_t HitPointsOf(const CGameObject& object) {
    return object.combat != nullptr ? object.combat->GetCombatValue() : 0;
}

// -1 stands for no target as well as for no combat part.
int32_t TargetIdOf(const CGameObject& object) {
    const CGameObject* target = object.combat != nullptr ? object.combat->GetTarget() : nullptr;
    return target != nullptr ? target->id : -1;
}

// No enemy state walks the navigation mesh's paths yet: an enemy chasing its
// target with the attack token (its graph's action 175) is run straight at
// it until it stands well inside the chase range, as the walk to a key point
// is, and stays there while it holds the token. True while the token keeps it
// off its key point.
bool RunAtTarget(CEnemy& enemy, int32_t dt) {
    // Needs a target, a motion part, elapsed time and the attack role. Otherwise it returns false
    // without touching the motion, and Update walks the enemy to its key point.
    const CGameObject* target = enemy.combat != nullptr ? enemy.combat->GetTarget() : nullptr;
    if (target == nullptr || enemy.motion == nullptr || dt <= 0 ||
        enemy.battleRole != battle_role::kAttack) {
        return false;
    }
    // Held by the hero's finishing move it keeps its token but stands where
    // the move put it (its walk stops it).
    const auto* hero = dynamic_cast<const CMainCharacter*>(CGameObject::Player());
    if (hero != nullptr && hero->HoldsInFinisher(enemy)) {
        return false;
    }
    // The chase is over: it strikes from where it stands until it gives
    // the token back.
    if (enemy.chaseFlag != 1) {
        // Returning true with the speed at zero matters: false would let Update walk the enemy
        // back to its key point in the middle of its attack.
        enemy.motion->SetSpeed(0.0f);
        return true;
    }
    Vec3 to = target->position - enemy.position;
    // Distance and direction are taken on the ground plane, so a difference in height neither
    // lengthens the run nor tilts it.
    to.z = 0.0f;
    // What is left to run before the stopping distance, a share of the enemy's own chase range. At
    // zero or below the enemy is close enough and stands still.
    const float left = to.getLength() - enemy.chaseRange * CDemoEnemyFight::kChaseStop;
    if (left <= 0.0f) {
        enemy.motion->SetSpeed(0.0f);
        return true;
    }
    enemy.motion->SetDirection(to / to.getLength());
    // The speed is capped so that one frame covers no more than what is left. With 10 units left
    // and a frame of 20 ms the cap is 10 * 1000 / 20 = 500 units per second, which is just those
    // 10 units.
    enemy.motion->SetSpeed(
        std::min(CDemoEnemyFight::kRunSpeed, left * 1000.0f / static_cast<float>(dt)));
    return true;
}

// Returns the point of the first ground entry with this member id, or -1 when there is no
// formation or no entry. Callers test for >= 0, since 0 is a valid result.
int32_t KeyPointOf(const CBattleForm* form, int32_t id) {
    if (form == nullptr) {
        return -1;
    }
    for (const CBattleForm::KeyPointEntry& entry : form->groundEntries) {
        if (entry.memberId == id) {
            return entry.point;
        }
    }
    return -1;
}

// The three parts of the finishing move, by their attack ids.
bool IsFinishingMove(int32_t combatInfoId) {
    return combatInfoId >= 11 && combatInfoId <= 13;
}

// Null when there is no hero, when he has no formation, or when his formation is of another class.
CBattleForm* HeroFormation(const CGameObjectManager& objects) {
    CGameObject* hero = objects.GetPlayer();
    return hero != nullptr ? dynamic_cast<CBattleForm*>(hero->formation.get()) : nullptr;
}

}  // namespace

CDemoEnemyFight::CDemoEnemyFight(std::string ringPng, bool shotTrails)
    : mRingPng(std::move(ringPng)), mShotTrails(shotTrails) {}

void CDemoEnemyFight::Start(CGameObjectManager& objects) {
    CGameObject* hero = objects.GetPlayer();
    if (hero == nullptr) {
        kqf::Console::Println("[fight] no hero in the level: the enemies have no one to fight");
        return;
    }
    // Only x and y are replaced; the hero keeps the height the level gave him.
    hero->SetPosition(Vec3(kCrossingX, kCrossingY, hero->position.z));
    // The value Update compares with. Taken here, it keeps the hero's starting hit points from
    // being printed as a change.
    mHeroHitPoints = HitPointsOf(*hero);
    // The fighters' graphs run from now on only: every graph node draws a
    // random number on entry, and the level's other runs repeat on the
    // seeded sequence without them.
    const std::vector<CGameObject*> fighters = LevelFighters(objects);
    for (CGameObject* fighter : fighters) {
        fighter->SetFlags(object_flags::kRunGraph, true);
    }
    // The enemies are a subset of the fighters, as both lists use the same test for them, so the
    // subtraction can't go below zero and leaves the crowds.
    kqf::Console::Println(
        "[fight] the hero starts at the crossing (%.0f, %.0f, %.0f) with %d hit points, %zu "
        "enemies and %zu crowds",
        FightUnits(hero->position.x), FightUnits(hero->position.y), FightUnits(hero->position.z),
        mHeroHitPoints, LevelEnemies(objects).size(),
        fighters.size() - LevelEnemies(objects).size());
}

void CDemoEnemyFight::TraceFighter(const CGameObject& fighter, uint32_t frame) {
    // Must be read before the next line, because operator[] adds an entry for an id it doesn't
    // know.
    const bool known = mSeen.count(fighter.id) != 0;
    Seen& seen = mSeen[fighter.id];
    const auto line = [&](const char* what) {
        kqf::Console::Println("[fight] frame %u: %d %s", frame, fighter.id, what);
    };
    char text[160];
    if (!known) {
        std::snprintf(text, sizeof(text), "%s (type %d) at (%.0f, %.0f) with %d hit points",
                      fighter.names[3].c_str().c_str(), fighter.typeId,
                      FightUnits(fighter.position.x), FightUnits(fighter.position.y),
                      HitPointsOf(fighter));
        line(text);
        // Stored at first sight, so that the comparison at the end doesn't report the starting hit
        // points as a change.
        seen.hitPoints = HitPointsOf(fighter);
    }
    const std::string state = GraphStateOf(fighter);
    if (state != seen.state) {
        std::snprintf(text, sizeof(text), "-> %s", state.c_str());
        line(text);
        seen.state = state;
    }
    const auto* enemy = dynamic_cast<const CEnemy*>(&fighter);
    // Crowds stop here: they get the line at first sight and their graph states, but none of the
    // enemy lines below.
    if (enemy == nullptr) {
        return;
    }
    // The formation's attack token and assist turns.
    if (enemy->battleRole != seen.role) {
        std::snprintf(text, sizeof(text), "role %d -> %d", seen.role, enemy->battleRole);
        line(text);
        seen.role = enemy->battleRole;
    }
    // Joining the formation: the first key point taken.
    if (!seen.joined && mForm != nullptr && KeyPointOf(mForm, enemy->id) >= 0) {
        std::snprintf(text, sizeof(text), "joins the formation at key point %d",
                      KeyPointOf(mForm, enemy->id));
        line(text);
        seen.joined = true;
    }
    const auto* gunner = dynamic_cast<const CGunEnemy*>(enemy);
    if (gunner != nullptr) {
        // The sight is tested at the start of the gunner's frame: a target
        // found later in that frame is first tested in the next one.
        const bool tested = TargetIdOf(*gunner) >= 0 && seen.hadTarget;
        seen.hadTarget = TargetIdOf(*gunner) >= 0;
        // -1 means no target. In the first frame with a target the old value is kept, because the
        // gunner's flag is not yet a result for that target. If a target appears in frame 11, the
        // first clear or blocked line can come in frame 12.
        const int32_t visible = !seen.hadTarget         ? -1
                                : !tested               ? seen.visible
                                : gunner->targetVisible ? 1
                                                        : 0;
        if (visible != seen.visible && (visible >= 0 || seen.visible >= 0)) {
            line(visible < 0   ? "has no target"
                 : visible > 0 ? "line of sight to its target: clear"
                               : "line of sight to its target: blocked");
            seen.visible = visible;
        }
        // Compares the counter and not a flag, so two shots in a row are told apart even when both
        // hit.
        if (gunner->shotsFired != seen.shots) {
            if (mShotTrails) {
                AddShotTrail(fighter);
            }
            std::snprintf(text, sizeof(text), "fires shot %d at %d: %s", gunner->shotsFired,
                          TargetIdOf(*gunner), gunner->attackConnected ? "hit" : "missed");
            line(text);
            seen.shots = gunner->shotsFired;
            seen.connected = gunner->attackConnected;
        }
    } else if (enemy->attackConnected != seen.connected) {
        if (enemy->attackConnected) {
            std::snprintf(text, sizeof(text), "strikes %d", TargetIdOf(*enemy));
            line(text);
        }
        seen.connected = enemy->attackConnected;
    }
    // A new kind of hurt is printed; the return to 0 is only stored, so that the same kind is
    // reported again at the next blow.
    if (enemy->HurtKind() != seen.hurt) {
        if (enemy->HurtKind() != 0) {
            std::snprintf(text, sizeof(text), "hurt (kind %d), now fighting %d", enemy->HurtKind(),
                          TargetIdOf(*enemy));
            line(text);
        }
        seen.hurt = enemy->HurtKind();
    }
    if (HitPointsOf(*enemy) != seen.hitPoints) {
        std::snprintf(text, sizeof(text), "hit points %d -> %d", seen.hitPoints,
                      HitPointsOf(*enemy));
        line(text);
        seen.hitPoints = HitPointsOf(*enemy);
    }
}

void CDemoEnemyFight::TraceFinisher(const CGameObject& heroObject, uint32_t frame) {
    const auto* hero = dynamic_cast<const CMainCharacter*>(&heroObject);
    if (hero == nullptr) {
        return;
    }
    // Attacks other than the finishing parts count as -1, so a change between two ordinary attacks
    // prints nothing.
    const int32_t move =
        IsFinishingMove(hero->currentCombatInfoId) ? hero->currentCombatInfoId : -1;
    const CCameraSettings* camera = CCameraSettings::GetInstance();
    const bool filmed = camera != nullptr && !camera->AnimationPlays().empty();
    // The move and the camera animation are compared as a pair. Either one changing gives a new
    // line, so an animation that starts a frame after the move is printed too.
    if (move == mFinisherMove && filmed == mFinisherFilmed) {
        return;
    }
    mFinisherMove = move;
    mFinisherFilmed = filmed;
    // The camera animation may outlast the move. A second line then follows when the animation
    // stops, since the pair changes again.
    if (move < 0) {
        kqf::Console::Println("[fight] frame %u: the hero's finishing move is over%s", frame,
                              filmed ? ", the camera animation plays on" : "");
        return;
    }
    const CGameObject* target = hero->combat != nullptr ? hero->combat->GetTarget() : nullptr;
    if (target == nullptr) {
        kqf::Console::Println("[fight] frame %u: the hero's finishing move %d has no target", frame,
                              move);
        return;
    }
    kqf::Console::Println(
        "[fight] frame %u: the hero's finishing move %d holds %d (%d hit points, %s, %s), "
        "camera animation %s",
        frame, move, target->id, HitPointsOf(*target), GraphStateOf(*target).c_str(),
        hero->keepLockTarget ? "locked on" : "not locked on", filmed ? "playing" : "not playing");
}

// Movement is set for all fighters before any of them is traced, so the trace doesn't depend on a
// fighter's place in the list.
void CDemoEnemyFight::Update(CGameObjectManager& objects, uint32_t frame, int32_t deltaMs) {
    CBattleForm* form = HeroFormation(objects);
    // The formation is looked up again on each frame and stored before TraceFighter runs, which
    // reads it for the joining line.
    mForm = form;
    const std::vector<CGameObject*> fighters = LevelFighters(objects);
    for (CGameObject* fighter : fighters) {
        // A wave's enemies join the fight as they come.
        if (!fighter->HasFlags(object_flags::kRunGraph)) {
            fighter->SetFlags(object_flags::kRunGraph, true);
        }
        auto* enemy = dynamic_cast<CEnemy*>(fighter);
        // RunAtTarget sets the motion itself, so it is asked only for engaged enemies, and its
        // result decides whether the walk may take over. Calling both for one enemy would
        // overwrite the run.
        if (enemy != nullptr && enemy->IsEngaged() && !RunAtTarget(*enemy, deltaMs)) {
            enemy->WalkToDestination(deltaMs, kWalkSpeed);
        }
    }
    for (const CGameObject* fighter : fighters) {
        TraceFighter(*fighter, frame);
    }
    if (const CGameObject* hero = objects.GetPlayer()) {
        const int32_t hitPoints = HitPointsOf(*hero);
        if (hitPoints != mHeroHitPoints) {
            kqf::Console::Println("[fight] frame %u: the hero's hit points %d -> %d", frame,
                                  mHeroHitPoints, hitPoints);
            mHeroHitPoints = hitPoints;
        }
        TraceFinisher(*hero, frame);
        // A blow of reaction 2 throws the hero into its graph's hurt state.
        const bool hurt = GraphStateOf(*hero) == "fight_hurt";
        if (hurt != mHeroHurt) {
            kqf::Console::Println(hurt ? "[fight] frame %u: the hero reels from the blow"
                                       : "[fight] frame %u: the hero's hurt reaction is over",
                                  frame);
            mHeroHurt = hurt;
        }
    }
    // A summary every 150 frames, frame 0 included. A crowd has no destination, so its own
    // position is printed in that place.
    if (frame % 150 == 0) {
        for (const CGameObject* fighter : fighters) {
            const auto* enemy = dynamic_cast<const CEnemy*>(fighter);
            kqf::Console::Println(
                "[fight] frame %u: %d at (%.0f, %.0f) to (%.0f, %.0f), key point %d", frame,
                fighter->id, FightUnits(fighter->position.x), FightUnits(fighter->position.y),
                FightUnits(enemy != nullptr ? enemy->moveDestination.x : fighter->position.x),
                FightUnits(enemy != nullptr ? enemy->moveDestination.y : fighter->position.y),
                KeyPointOf(form, fighter->id));
        }
    }
    // Tested for equality, so the picture is written once, and only if Update is called with
    // exactly this frame number.
    if (frame == kPictureFrame && !mRingPng.empty()) {
        platform::Image image;
        // Without a formation, or without a leader in DrawPicture, the image stays as it was
        // constructed. The Empty test below then turns that into the failure message instead of
        // writing a file.
        if (form != nullptr) {
            DrawPicture(objects, *form, image);
        }
        if (!image.Empty() && platform::WritePng(mRingPng, image)) {
            kqf::Console::Println(
                "[level] enemy fight: rings, enemies and destinations written to %s",
                mRingPng.c_str());
        } else {
            kqf::Console::Println("[level] enemy fight: could not write the ring picture %s",
                                  mRingPng.c_str());
        }
    }
}

void CDemoEnemyFight::DrawPicture(const CGameObjectManager& objects, const CBattleForm& form,
                                  platform::Image& image) {
    const CGameObject* owner = form.leader;
    // Returns before the image is given a size, which is how Update learns that nothing was drawn.
    if (owner == nullptr) {
        return;
    }
    // Both sides are equal, as ToPixel needs. The size and the buffer have to be in place before
    // CFightPicture draws.
    image.width = kPictureSide;
    image.height = kPictureSide;
    image.rgba.assign(size_t(kPictureSide) * size_t(kPictureSide) * 4, 0);
    CFightPicture picture(image, owner->position);
    // The buffer starts as zeros, alpha included. Painting each pixel through Put gives the
    // background its colour and makes it opaque.
    for (int y = 0; y < kPictureSide; ++y) {
        for (int x = 0; x < kPictureSide; ++x) {
            picture.Put(x, y, kBackground);
        }
    }
    for (const float range : form.settings.ranges) {
        picture.Circle(range, kRingColour);
    }
    // The points are offsets from the leader, so his position is added; the enemies' positions and
    // destinations below are world points already.
    for (const Vec3& offset : form.groundPoints) {
        picture.Square(owner->position + offset, 2, kPointColour, true);
    }
    size_t index = 0;
    for (const int32_t id : form.memberIds) {
        const auto* enemy = dynamic_cast<const CEnemy*>(objects.GetObject(id));
        // An id that no longer leads to an enemy is passed over before the colour index advances,
        // so it uses up no colour.
        if (enemy == nullptr) {
            continue;
        }
        // The colours wrap around: with four of them the fifth enemy drawn gets the first one
        // again.
        const uint32_t colour = kMemberColours[index++ % std::size(kMemberColours)];
        // The line goes first and the markers on top of it: an outlined square at the destination
        // and a smaller filled one where the enemy stands.
        picture.Line(enemy->position, enemy->moveDestination, colour);
        picture.Square(enemy->moveDestination, 6, colour, false);
        picture.Square(enemy->position, 4, colour, true);
    }
    // Drawn last, so that the leader stays visible when an enemy or a line crosses the middle.
    picture.Square(owner->position, 5, kOwnerColour, true);
}
