/*
 * Runs a staged fight between the hero and the level's enemies, tracing it as text and optionally
 * as one picture. Start has to come first, once the hero exists, since it places the hero and sets
 * the enemies' graphs running. Update then walks the engaged enemies, builds a line describing
 * roles and formation, and prints it only when it differs from the last one. At the picture frame
 * it hands the hero's formation to DrawPicture, which paints through CFightPicture into a plain
 * RGBA buffer. Enemies and formation are looked up afresh on each call; only the last printed line
 * and the picture's path are kept between frames.
 */
#include "demo_enemy_fight.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "battle_form.h"
#include "enemy_objects.h"
#include "kqf/console.h"
#include "object_manager.h"
#include "platform/image.h"

namespace {

// Whole units, without a "-0" for a value just below zero.
double FightUnits(float value) {
    // Rounding -0.3 gives -0.0, which would print as "-0"; adding 0.0 makes it a positive zero.
    return std::round(double(value)) + 0.0;
}

// The members' colours in the picture, in member order (RGB).
constexpr uint32_t kMemberColours[] = {0xF08C28, 0x28C8F0, 0xE040C0, 0xF0F050};
constexpr uint32_t kBackground = 0x282830;
constexpr uint32_t kRingColour = 0x646478;
constexpr uint32_t kPointColour = 0xFFFFFF;
constexpr uint32_t kOwnerColour = 0x3CDC50;

class CFightPicture {
public:
    // The image is held by reference, so it must outlive the picture, and its size and buffer must
    // be set before the first Put.
    CFightPicture(platform::Image& image, const Vec3& centre) : mImage(image), mCentre(centre) {}

    // All drawing ends here, so this one bounds test lets lines, squares and circles run past the
    // edges. Pixels are stored row by row, four bytes each, and come out fully opaque.
    void Put(int x, int y, uint32_t rgb) {
        if (x < 0 || y < 0 || x >= mImage.width || y >= mImage.height) {
            return;
        }
        uint8_t* pixel = &mImage.rgba[(size_t(y) * size_t(mImage.width) + size_t(x)) * 4];
        pixel[0] = uint8_t(rgb >> 16);
        pixel[1] = uint8_t(rgb >> 8);
        pixel[2] = uint8_t(rgb);
        pixel[3] = 255;
    }
    // North up: world y grows toward the top of the picture.
    std::pair<int, int> ToPixel(const Vec3& world) const {
        // The centre lands on pixel (256, 256) of a 512-pixel picture. A point 300 units east and
        // 150 north of it lands on (256 + 100, 256 - 50) = (356, 206).
        const float half = float(mImage.width) * 0.5f;
        return {int(std::lround(half + (world.x - mCentre.x) / CDemoEnemyFight::kUnitsPerPixel)),
                int(std::lround(half - (world.y - mCentre.y) / CDemoEnemyFight::kUnitsPerPixel))};
    }
    // The side is 2 * radius + 1 pixels, so radius 2 gives 5 by 5. Without `filled` only the
    // outermost ring of pixels is drawn.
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
        // Stepping along the longer axis moves at most one pixel a step on either axis, which
        // leaves no gaps. From (0, 0) to (10, 4) takes 10 steps with y rising 0.4 each.
        const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int i = 0; i <= steps; ++i) {
            // Both ends on the same pixel give zero steps; the test avoids 0 / 0 and one pixel is
            // drawn.
            const float t = steps == 0 ? 0.0f : float(i) / float(steps);
            Put(int(std::lround(float(x0) + float(x1 - x0) * t)),
                int(std::lround(float(y0) + float(y1 - y0) * t)), rgb);
        }
    }
    void Circle(float radius, uint32_t rgb) {
        // A circle is about 6.28 times its pixel radius around, so 7 points per pixel of radius
        // leave no gaps: 600 units are 200 pixels and take 1400 points. The minimum of 16 keeps a
        // tiny circle from vanishing.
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
    // The pointers are borrowed from the grid, which owns the objects; use the list at once and
    // don't keep it across frames.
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

// Gives -1 both without a formation and for an enemy that has no entry in it, so the trace can
// print the result either way.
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

// Null covers three cases: no hero, a hero without a formation, and a formation of another type.
CBattleForm* HeroFormation(const CGameObjectManager& objects) {
    CGameObject* hero = objects.GetPlayer();
    return hero != nullptr ? dynamic_cast<CBattleForm*>(hero->formation.get()) : nullptr;
}

}  // namespace

CDemoEnemyFight::CDemoEnemyFight(std::string ringPng) : mRingPng(std::move(ringPng)) {}

void CDemoEnemyFight::Start(CGameObjectManager& objects) {
    CGameObject* hero = objects.GetPlayer();
    if (hero == nullptr) {
        kqf::Console::Println("[fight] no hero in the level: the enemies have no one to fight");
        return;
    }
    // Only x and y are replaced; the hero keeps the height it was placed at.
    hero->SetPosition(Vec3(kCrossingX, kCrossingY, hero->position.z));
    // The enemies' graphs run from now on only: every graph node draws a
    // random number on entry, and the level's other runs repeat on the
    // seeded sequence without them.
    for (CEnemy* enemy : LevelEnemies(objects)) {
        enemy->SetFlags(object_flags::kRunGraph, true);
    }
    kqf::Console::Println("[fight] the hero starts at the crossing (%.0f, %.0f, %.0f), %zu enemies",
                          FightUnits(hero->position.x), FightUnits(hero->position.y),
                          FightUnits(hero->position.z), LevelEnemies(objects).size());
}

void CDemoEnemyFight::Update(CGameObjectManager& objects, uint32_t frame, int32_t deltaMs) {
    CBattleForm* form = HeroFormation(objects);
    const std::vector<CEnemy*> enemies = LevelEnemies(objects);
    // The walk comes before any printing, so the positions in the trace and the picture include
    // this frame's step.
    for (CEnemy* enemy : enemies) {
        if (enemy->IsEngaged()) {
            enemy->WalkToDestination(deltaMs, kWalkSpeed);
        }
    }
    std::string state;
    char part[160];
    for (const CEnemy* enemy : enemies) {
        // snprintf cuts a part that would not fit the buffer instead of writing past its end.
        std::snprintf(part, sizeof(part), "%s%d %s role %d point %d move %d",
                      state.empty() ? "" : ", ", enemy->id, enemy->IsEngaged() ? "engaged" : "idle",
                      enemy->battleRole, KeyPointOf(form, enemy->id), enemy->keyPointMoveState);
        state += part;
    }
    if (form != nullptr) {
        std::snprintf(part, sizeof(part), " - formation of %zu, attack delay %d, assist delay %d",
                      form->memberIds.size(), form->attackDelay, form->assistDelay);
        state += part;
    }
    // The whole text is compared, so a change in any one enemy prints the state of all. With no
    // enemies and no formation the text stays empty and nothing is printed.
    if (state != mLastState) {
        kqf::Console::Println("[fight] frame %u: %s", frame, state.c_str());
        mLastState = state;
    }
    if (frame % 30 == 0) {
        for (const CEnemy* enemy : enemies) {
            kqf::Console::Println(
                "[fight] frame %u: %d at (%.0f, %.0f) to (%.0f, %.0f)", frame, enemy->id,
                FightUnits(enemy->position.x), FightUnits(enemy->position.y),
                FightUnits(enemy->moveDestination.x), FightUnits(enemy->moveDestination.y));
        }
    }
    // The equality test allows one attempt. Without a formation or its leader nothing is drawn,
    // and the Empty test below sends that case to the failure message.
    if (frame == kPictureFrame && !mRingPng.empty()) {
        platform::Image image;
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

// Later marks cover earlier ones: background, rings, key points, members, and the owner on top. An
// image passed in is left untouched when the formation has no leader.
void CDemoEnemyFight::DrawPicture(const CGameObjectManager& objects, const CBattleForm& form,
                                  platform::Image& image) {
    const CGameObject* owner = form.leader;
    if (owner == nullptr) {
        return;
    }
    image.width = kPictureSide;
    image.height = kPictureSide;
    image.rgba.assign(size_t(kPictureSide) * size_t(kPictureSide) * 4, 0);
    CFightPicture picture(image, owner->position);
    // This pass also sets the alpha of every pixel, which the assign above left at 0.
    for (int y = 0; y < kPictureSide; ++y) {
        for (int x = 0; x < kPictureSide; ++x) {
            picture.Put(x, y, kBackground);
        }
    }
    for (const float range : form.settings.ranges) {
        picture.Circle(range, kRingColour);
    }
    // Key points are stored relative to the owner, while members' positions and destinations are
    // in world coordinates.
    for (const Vec3& offset : form.groundPoints) {
        picture.Square(owner->position + offset, 2, kPointColour, true);
    }
    size_t index = 0;
    for (const int32_t id : form.memberIds) {
        const auto* enemy = dynamic_cast<const CEnemy*>(objects.GetObject(id));
        if (enemy == nullptr) {
            continue;
        }
        // The index advances only for ids that resolve to an enemy, so skipped members use up no
        // colour. A fifth enemy gets the first colour again.
        const uint32_t colour = kMemberColours[index++ % std::size(kMemberColours)];
        // A line runs from the filled square at the enemy to the hollow one at its destination.
        picture.Line(enemy->position, enemy->moveDestination, colour);
        picture.Square(enemy->moveDestination, 6, colour, false);
        picture.Square(enemy->position, 4, colour, true);
    }
    picture.Square(owner->position, 5, kOwnerColour, true);
}
