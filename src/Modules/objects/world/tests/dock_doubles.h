// A level for the dock tests: settings tables with the grid and dock keys,
// the recording object services, a hero, a camera view and the dock manager.
#pragma once

#include <memory>
#include <string>

#include "dock_manager.h"
#include "object_doubles.h"
#include "settings_manager.h"

// The hero's state as plain fields that a test sets between queries. By default it has both dock
// abilities, and the overrides and dock ids are -1.
class DockHero : public IDockHero {
public:
    // One shared bit is enough: asked with a mask of two abilities, it answers true when the hero
    // has either.
    bool HasAbility(int32_t ability) const override { return (abilities & ability) != 0; }
    float GrabDistanceOverride() const override { return grabOverride; }
    float VerticalLimitOverride() const override { return verticalOverride; }
    bool CarsOnly() const override { return carsOnly; }
    int32_t AimedDockId() const override { return aimed; }
    int32_t CurrentDockId() const override { return current; }
    int32_t GrappleDockId() const override { return grapple; }

    int32_t abilities = kAbilityFixedDock | kAbilityMovingDock;
    float grabOverride = -1.0f;
    float verticalOverride = -1.0f;
    bool carsOnly = false;
    int32_t aimed = -1;
    int32_t current = -1;
    int32_t grapple = -1;
};

// A camera with an open frustum (a box over everything, no planes in the
// way) and an orthographic projection: x and y are the pixels.
class DockView : public IDockView {
public:
    DockView() {
        pose.frustum.boundingBox = vertix::core::aabbox3df(Vec3(-1e9f), Vec3(1e9f));
        for (auto& plane : pose.frustum.planes) {
            // With a zero normal the signed distance is D alone, so each point measures -1 and
            // lies on the inner side.
            plane = vertix::core::plane3df(0.0f, 0.0f, 0.0f, -1.0f);
        }
    }
    bool GetCameraPose(DockCameraPose& out) const override {
        // The pose is written even when hasCamera is false, so the return value alone says whether
        // there is a camera.
        out = pose;
        return hasCamera;
    }
    bool GetPadDirection(float& x, float& y) const override {
        x = padX;
        y = padY;
        return padTouched;
    }
    // The pad's x turns to the right of the direction.
    Vec3 PadToWorld(float x, float /*y*/, const Vec3& direction, const Vec3& up) const override {
        // With direction (1, 0, 0) and up (0, 0, 1) the cross product is (0, -1, 0), so a positive
        // x steers right when looking along +x.
        return direction.crossProduct(up) * x;
    }
    void GetScreenSize(int32_t& width, int32_t& height) const override {
        width = screenWidth;
        height = screenHeight;
    }
    bool ProjectToScreen(const Vec3& world, int32_t& x, int32_t& y) const override {
        x = static_cast<int32_t>(world.x);
        y = static_cast<int32_t>(world.y);
        return true;
    }

    DockCameraPose pose;
    bool hasCamera = true;
    bool padTouched = false;
    float padX = 0.0f;
    float padY = 0.0f;
    // A tenth of 960 by 640 is 96 by 64, the rectangle size that the screen test expects.
    int32_t screenWidth = 960;
    int32_t screenHeight = 640;
};

// The defaults give a grid of 5 columns and 3 rows, since 4500 and 2500 are rounded up to whole
// cells of 1000. The cell size is a float here but is truncated to a whole number for the grid.
struct DockSettings {
    float startX = 0.0f;
    float startY = 0.0f;
    float endX = 4500.0f;
    float endY = 2500.0f;
    float size = 1000.0f;
    float grab = 3000.0f;
    float vertical = 1000.0f;
    float heli = 5000.0f;
    // A key left out of the tables.
    std::string missing;
};

class DockLevel {
public:
    // Both tables are adopted before the manager is made, because by the end of this constructor
    // the grid is already built or its error logged. Settings changed afterwards need a new level.
    explicit DockLevel(const DockSettings& values = DockSettings()) {
        auto level = std::make_unique<CParamGroupSet>();
        CParamBlock& grid = level->GetOrCreateGroup("Grid");
        const std::pair<const char*, float> gridKeys[] = {{"StartX", values.startX},
                                                          {"StartY", values.startY},
                                                          {"EndX", values.endX},
                                                          {"EndY", values.endY},
                                                          {"Size", values.size}};
        for (const auto& [key, value] : gridKeys) {
            if (values.missing != key) {
                grid.SetFloat(FixedString128(key), value);
            }
        }
        settings.AdoptTable("LevelSettings", std::move(level));
        auto mc = std::make_unique<CParamGroupSet>();
        CParamBlock& dock = mc->GetOrCreateGroup("Dock");
        const std::pair<const char*, float> dockKeys[] = {{"MaxGrabDist", values.grab},
                                                          {"MaxVerticalDist", values.vertical},
                                                          {"MaxGrabHeliDist", values.heli}};
        for (const auto& [key, value] : dockKeys) {
            if (values.missing != key) {
                dock.SetFloat(FixedString128(key), value);
            }
        }
        settings.AdoptTable("MCSettings", std::move(mc));
        docks = std::make_unique<CDockManager>();
        docks->SetHero(&heroState);
        docks->SetView(&view);
        hero = world.Create(object_type::kPlayer);
        world.collision.hasGround = false;
    }

    // A fixed point filed under `id`.
    CDockPoint* AddFixed(int32_t id, const Vec3& where) {
        auto point = std::make_unique<CDockPoint>();
        point->id = id;
        point->SetPosition(where);
        // The raw pointer is taken before the move empties the unique_ptr. The manager owns the
        // point from then on, so the result is valid only while the point stays filed.
        CDockPoint* raw = point.get();
        docks->AddDockPoint(std::move(point));
        return raw;
    }

    CSettingsManager settings;
    ObjectWorld world;
    DockHero heroState;
    DockView view;
    // Declared after the hero and the view, so it is destroyed before them and its pointers to
    // both stay valid for its whole life.
    std::unique_ptr<CDockManager> docks;
    CGameObject* hero = nullptr;
};
