// The level's dock points and the hero's grapple-target query. The dock
// manager lives from level creation to level removal and publishes itself
// while it exists; its grid owns every dock point and files them in a
// uniform grid over the ground plane so that the per-frame query scores only
// the points of the nine cells around the hero. Game thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dock_point.h"
#include "vertix/scene/camera_frustum.h"

class CDockGrid;

// One grid cell: the points filed in it, unordered.
class DockCell {
public:
    DockCell(CDockGrid& grid, int32_t index) : grid(&grid), index(index) {}

    // Files the point here, taking it out of the cell it was filed in.
    void Add(CDockPoint& point);
    // Takes the point out by swapping it with the last entry; false when it
    // is not here. Points are matched by identity, not by id, so a second
    // point filed under a taken id cannot push the first one out.
    bool RemovePoint(const CDockPoint& point);

    bool visited = false;
    std::vector<CDockPoint*> points;
    CDockGrid* grid;
    int32_t index;
};

// The grid layout as the level's settings give it.
struct DockGridLayout {
    float startX = 0.0f;
    float startY = 0.0f;
    float endX = 0.0f;
    float endY = 0.0f;
    // "Size" read as a float and truncated.
    int32_t cellSize = 0;
};

class CDockGrid {
public:
    // Far more cells than a level asks for; a layout beyond it is a damaged
    // settings table.
    static constexpr int64_t kMaxCells = int64_t{1} << 20;

    CDockGrid() = default;
    ~CDockGrid();
    CDockGrid(const CDockGrid&) = delete;
    CDockGrid& operator=(const CDockGrid&) = delete;

    // Lays out the cells: the extent divided rounding up. False, with no
    // cells, for a cell size below 1, a non-finite corner, an empty extent
    // or more cells than kMaxCells.
    bool Build(const DockGridLayout& layout);
    bool IsBuilt() const { return !cells.empty(); }

    // Files the point under its id (a point already filed under that id is
    // taken out and deleted) and in the cell of its position. The grid owns
    // the point from here on.
    void Insert(std::unique_ptr<CDockPoint> point);
    // Takes the point out of its cell and the id map; the caller owns it.
    std::unique_ptr<CDockPoint> Remove(CDockPoint& point);
    CDockPoint* Find(int32_t id) const;

    // The cell of a horizontal position, -1 when it names no cell.
    int32_t CellIndexOf(const Vec3& p) const;
    // The flat index of the cell containing a position, unchecked, widened
    // so that far positions cannot overflow.
    int64_t FlatIndexOf(const Vec3& p) const;
    // Files the point in the cell of its position, or in none when the
    // position is outside the grid.
    void File(CDockPoint& point);

    // The points of the cell around `centre` and its eight flat-index
    // neighbours, each distinct cell once.
    std::vector<CDockPoint*> QueryNeighbourhood(const Vec3& centre);

    int32_t CellCount() const { return static_cast<int32_t>(cells.size()); }

    std::map<int32_t, std::unique_ptr<CDockPoint>> idMap;
    // Row-major: index = column + columns × row.
    std::vector<DockCell> cells;
    DockGridLayout layout;
    int32_t columns = 0;
    int32_t rows = 0;
};

// A scored candidate of the grapple query.
struct DockCandidate {
    int32_t id = -1;
    float score = 0.0f;
};

// What the dock manager reads of the hero beside its game object.
class IDockHero {
public:
    static constexpr int32_t kAbilityFixedDock = 32;
    static constexpr int32_t kAbilityMovingDock = 64;

    virtual ~IDockHero() = default;
    virtual bool HasAbility(int32_t ability) const = 0;
    // Used when 0 or more.
    virtual float GrabDistanceOverride() const { return -1.0f; }
    virtual float VerticalLimitOverride() const { return -1.0f; }
    // Only NPC cars count as moving targets.
    virtual bool CarsOnly() const { return false; }
    // The dock point the hero aims at, stands on and grapples to (its
    // grapple state's point); -1 when none.
    virtual int32_t AimedDockId() const { return -1; }
    virtual int32_t CurrentDockId() const { return -1; }
    virtual int32_t GrappleDockId() const { return -1; }
};

// The active camera as the query sees it.
struct DockCameraPose {
    // The camera node's absolute position.
    Vec3 position;
    // Its box centre when the node is flagged to use it, else `position`.
    Vec3 nodeCentre;
    Vec3 target;
    vertix::scene::SCameraFrustum frustum;
};

// The camera, the screen and the HUD's virtual pad.
class IDockView {
public:
    virtual ~IDockView() = default;
    // False when there is no active camera.
    virtual bool GetCameraPose(DockCameraPose& pose) const = 0;
    // True while the in-game HUD is on top and its pad is touched; the pad
    // direction in `x`, `y`.
    virtual bool GetPadDirection(float& /*x*/, float& /*y*/) const { return false; }
    // The pad direction turned into the world relative to `direction` and
    // `up`.
    virtual Vec3 PadToWorld(float x, float y, const Vec3& direction, const Vec3& up) const = 0;
    virtual void GetScreenSize(int32_t& width, int32_t& height) const = 0;
    // Screen pixels of a world point; false behind the camera.
    virtual bool ProjectToScreen(const Vec3& world, int32_t& x, int32_t& y) const = 0;
};

class CDockManager {
public:
    // The collision mask of the line-of-sight ray.
    static constexpr int32_t kSightMask = 119;
    static constexpr float kEyeHeight = 220.0f;

    // Reads "Grid" of "LevelSettings" and "Dock" of "MCSettings" and builds
    // the grid; publishes the manager.
    CDockManager();
    // Deletes every dock point and withdraws the manager.
    ~CDockManager();
    CDockManager(const CDockManager&) = delete;
    CDockManager& operator=(const CDockManager&) = delete;

    static CDockManager* GetInstance() { return sInstance; }

    void SetHero(const IDockHero* hero) { mHero = hero; }
    void SetView(const IDockView* view) { mView = view; }
    void SetMultiCandidate(bool on) { multiCandidate = on; }

    // Takes ownership; moving points also join the moving list.
    void AddDockPoint(std::unique_ptr<CDockPoint> point);
    void Update(int32_t dt);
    CDockPoint* FindDockPoint(int32_t id) const { return grid.Find(id); }
    CMovingDockPoint* FindMovingDockPoint(int32_t id, const std::string& node) const;
    CMovingDockPoint* AttachStandZone(CGameObject& object);
    CMovingDockPoint* AttachToNode(CGameObject& object, const std::string& node);
    void DisableForObject(const CGameObject& object);
    // The state word a street mission gives its vehicles' grab zones.
    static constexpr int32_t kMarkedGrabZone = 256;
    // Every grab zone (stand zone) that rides on the object gets the state
    // word kMarkedGrabZone; an object without one is left alone.
    void MarkObjectZones(const CGameObject& object);

    // Fills `out` with the grapple targets around the hero, best first.
    void FindGrabTargets(CGameObject& hero, int32_t preferredId, bool cameraMode,
                         std::vector<DockCandidate>& out, float minDistanceSquared);
    // Scores one point; false when it is no target. `best` is raised when
    // the point's line of sight is clear.
    bool ScoreDockPoint(CDockPoint& point, CGameObject& hero, const Vec3& eye, const Vec3& look,
                        float& best, float& score, const vertix::scene::SCameraFrustum* frustum,
                        float minDistanceSquared) const;
    void AddCandidate(int32_t id, std::vector<DockCandidate>& list, float score) const;

    const std::vector<CMovingDockPoint*>& MovingPoints() const { return moving; }
    const IDockView* View() const { return mView; }

    CDockGrid grid;
    std::vector<CMovingDockPoint*> moving;
    Vec3 rememberedPosition;
    Vec3 rememberedLook;
    float grabRangeSquared = 0.0f;
    float verticalLimit = 0.0f;
    float heliLimit = 0.0f;
    bool multiCandidate = false;

private:
    // A reused or new moving point for an object, enabled and following.
    CMovingDockPoint* reuseOrCreate(CMovingDockPoint* reused);
    void readLimits();

    static inline CDockManager* sInstance = nullptr;
    const IDockHero* mHero = nullptr;
    const IDockView* mView = nullptr;
    float mGrabDistance = 0.0f;
};
