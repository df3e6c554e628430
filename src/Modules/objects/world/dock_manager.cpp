/*
 * Keeps a level's dock points in a flat grid of square cells and picks from them the ones the hero
 * can grapple to. The grid's id map owns the points, while cells and the moving list hold bare
 * pointers, so a point must leave both before it is deleted. Update refreshes the range limits,
 * then advances the moving points and drops those without a target. FindGrabTargets turns the
 * camera or the hero's heading into a look direction, gathers points from the cells around the
 * eye, passes them through ScoreDockPoint and collects the hits with AddCandidate. The attach
 * methods reuse a moving point already tied to an object before asking the object manager for a
 * new one.
 */
#include "dock_manager.h"

#include <algorithm>
#include <cmath>

#include "motion_component.h"
#include "object_axes.h"
#include "object_manager.h"
#include "settings_manager.h"
#include "vertix/logger.h"

using vertix::scene::ISceneNode;
using vertix::scene::SCameraFrustum;

namespace {

// Order matters: the constructor pairs these by index with the fields it fills, as it does with
// kDockKeys.
const char* const kGridKeys[] = {"StartX", "StartY", "EndX", "EndY", "Size"};
const char* const kDockKeys[] = {"MaxGrabDist", "MaxVerticalDist", "MaxGrabHeliDist"};

// The point is raised this much before its height is compared with the eye's.
constexpr float kPointLift = 20.0f;
// The sight ray stops this short of a moving or a fixed point.
constexpr float kMovingSightShort = 90.0f;
constexpr float kFixedSightShort = 60.0f;
// Cosine of about 45.6 degrees, the half-angle of the cone around the look direction in which
// points count.
constexpr float kMinCosine = 0.7f;
constexpr float kScoreScale = 15.0f;
constexpr float kPreferredBoost = 100.0f;
// A camera that moved less than 50 units and turned by less than about
// 25.8 degrees counts as still.
constexpr float kStillCameraDistanceSquared = 2500.0f;
constexpr float kStillCameraCosine = 0.9f;
constexpr float kPadMinX = 0.3f;
constexpr float kPadMaxY = 0.7f;
const char* const kStandZoneNode = "dummy_stand_zone_01";

// Without a settings manager it returns false and leaves the value as it was, so callers keep
// their earlier number.
bool readFloat(const char* table, const char* group, const char* key, float& value) {
    const CSettingsManager* settings = CSettingsManager::GetInstance();
    return settings != nullptr &&
           settings->GetFloat(group, FixedString128(key), value, FixedString128(table));
}

Vec3 normalised(Vec3 v) {
    NormaliseAxis(v);
    return v;
}

// An id of -1 means no object and is answered with null before the manager is asked.
CGameObject* liveObject(int32_t id) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    return manager != nullptr && id != -1 ? manager->GetObject(id) : nullptr;
}

// Whether a point lies outside the frustum's box or on the outer side of
// one of its planes.
bool outsideFrustum(const SCameraFrustum& frustum, const Vec3& p) {
    const auto& box = frustum.boundingBox;
    if (p.x < box.minEdge.x || p.y < box.minEdge.y || p.z < box.minEdge.z || p.x > box.maxEdge.x ||
        p.y > box.maxEdge.y || p.z > box.maxEdge.z) {
        return true;
    }
    for (const auto& plane : frustum.planes) {
        // Normals point outwards, so a positive distance is outside; a point exactly on a plane
        // still counts as inside.
        if (plane.normal.dotProduct(p) + plane.d > 0.0f) {
            return true;
        }
    }
    return false;
}

}  // namespace

// --- Cells ---

void DockCell::Add(CDockPoint& point) {
    // The old cell is left first, so adding a point to the cell it is already in does not list it
    // twice. The bounds test also covers an index kept from a grid whose cells have since been
    // cleared.
    if (point.gridCell >= 0 && point.gridCell < grid->CellCount()) {
        grid->cells[static_cast<size_t>(point.gridCell)].RemovePoint(point);
    }
    point.gridCell = index;
    points.push_back(&point);
}

bool DockCell::RemovePoint(const CDockPoint& point) {
    for (size_t i = 0; i < points.size(); ++i) {
        if (points[i] == &point) {
            // Order within a cell carries no meaning, so the last entry fills the gap and nothing
            // has to shift. For the last entry itself this is a self-assignment followed by the
            // pop.
            points[i] = points.back();
            points.pop_back();
            return true;
        }
    }
    return false;
}

// --- Grid ---

CDockGrid::~CDockGrid() {
    // The points die with the grid; the cells only point at them.
    cells.clear();
    idMap.clear();
}

// On failure the new layout stays stored but there are no cells, so CellIndexOf returns -1 for
// every position and points are kept by id alone. Existing points are untouched in the id map
// either way.
bool CDockGrid::Build(const DockGridLayout& newLayout) {
    cells.clear();
    columns = 0;
    rows = 0;
    layout = newLayout;
    if (!std::isfinite(layout.startX) || !std::isfinite(layout.startY) ||
        !std::isfinite(layout.endX) || !std::isfinite(layout.endY) || layout.cellSize < 1) {
        return false;
    }
    // The extent divided rounding up: the sums in single precision, the 1 taken
    // off in double, the division truncating.
    const float size = static_cast<float>(layout.cellSize);
    // Adding one size and taking off 1 before the integer division rounds up. With start 0, end
    // 1000 and size 300: 1300 - 1 = 1299, and 1299 / 300 gives 4 columns; with end 900, 1199 / 300
    // gives exactly 3.
    const float spanX = layout.endX + size - layout.startX;
    const float spanY = layout.endY - layout.startY + size;
    const double roundedX = std::trunc(static_cast<double>(spanX) - 1.0);
    const double roundedY = std::trunc(static_cast<double>(spanY) - 1.0);
    // Bounding both values before the cast keeps the conversion to an integer defined, and keeps
    // the product of columns and rows below within 64 bits.
    if (roundedX < 1.0 || roundedY < 1.0 || roundedX > 2e9 || roundedY > 2e9) {
        return false;
    }
    const int64_t cols = static_cast<int64_t>(roundedX) / layout.cellSize;
    const int64_t rowCount = static_cast<int64_t>(roundedY) / layout.cellSize;
    if (cols < 1 || rowCount < 1 || cols * rowCount > kMaxCells) {
        return false;
    }
    columns = static_cast<int32_t>(cols);
    rows = static_cast<int32_t>(rowCount);
    cells.reserve(static_cast<size_t>(cols * rowCount));
    for (int32_t i = 0; i < columns * rows; ++i) {
        cells.emplace_back(*this, i);
    }
    // Points kept while the grid had no cells are filed now.
    for (auto& [pointId, point] : idMap) {
        // File returns early when the cell number is unchanged, so an old number that happened to
        // match would leave the point out of the freshly made, empty cell.
        point->gridCell = -1;
        File(*point);
    }
    return true;
}

// With start 0, size 300 and 4 columns, (650, 310) is column 2, row 1, flat index 6. Nothing is
// clamped: (-400, 310) gives -1 + 4 = 3, the last cell of row 0. QueryNeighbourhood therefore
// checks each index itself.
int64_t CDockGrid::FlatIndexOf(const Vec3& p) const {
    if (layout.cellSize < 1) {
        return -1;
    }
    const double dx = std::trunc(static_cast<double>(p.x - layout.startX));
    const double dy = std::trunc(static_cast<double>(p.y - layout.startY));
    // Positions this far away name no cell of any grid kept here.
    if (!(std::fabs(dx) < 4e9) || !(std::fabs(dy) < 4e9)) {
        // Low enough that adding one column and one row still gives a negative index in any grid
        // of fewer than kMaxCells columns, so the neighbour query finds nothing. The negated
        // comparisons above send NaN here too.
        return -1 - kMaxCells;
    }
    return static_cast<int64_t>(dx) / layout.cellSize +
           int64_t{columns} * (static_cast<int64_t>(dy) / layout.cellSize);
}

int32_t CDockGrid::CellIndexOf(const Vec3& p) const {
    // Having cells implies that Build accepted the layout, so the cell size divided by below is at
    // least 1.
    if (cells.empty()) {
        return -1;
    }
    const double dx = std::trunc(static_cast<double>(p.x - layout.startX));
    const double dy = std::trunc(static_cast<double>(p.y - layout.startY));
    if (!(std::fabs(dx) < 4e9) || !(std::fabs(dy) < 4e9)) {
        return -1;
    }
    // Truncation toward zero puts up to one cell size below the origin in
    // column or row 0; past the far edges the flat index would wrap into the
    // next row, so those positions name no cell.
    const int64_t column = static_cast<int64_t>(dx) / layout.cellSize;
    const int64_t row = static_cast<int64_t>(dy) / layout.cellSize;
    if (column < 0 || column >= columns || row < 0 || row >= rows) {
        return -1;
    }
    return static_cast<int32_t>(column + int64_t{columns} * row);
}

// Moves a point to the cell its present position calls for. The cell number stored in the point
// must match the cell that lists it, because both the early return here and the removals rely on
// it.
void CDockGrid::File(CDockPoint& point) {
    const int32_t cell = CellIndexOf(point.position);
    if (cell == point.gridCell) {
        return;
    }
    if (cell < 0) {
        if (point.gridCell >= 0 && point.gridCell < CellCount()) {
            cells[static_cast<size_t>(point.gridCell)].RemovePoint(point);
        }
        point.gridCell = -1;
        return;
    }
    cells[static_cast<size_t>(cell)].Add(point);
}

void CDockGrid::Insert(std::unique_ptr<CDockPoint> point) {
    if (point == nullptr) {
        return;
    }
    CDockPoint& raw = *point;
    auto found = idMap.find(raw.id);
    if (found != idMap.end() && found->second.get() != &raw) {
        // A second point under one id: the first one leaves its cell before
        // it is deleted, so no cell keeps pointing at it.
        std::unique_ptr<CDockPoint> old = Remove(*found->second);
        // The old point is still alive in this block, so the moving list drops its pointer before
        // the deletion at the closing brace.
        if (CDockManager* manager = CDockManager::GetInstance()) {
            auto& list = manager->moving;
            list.erase(std::remove(list.begin(), list.end(), old.get()), list.end());
        }
    }
    // A point filed by its placement before the grid took it is in a cell of
    // this grid already; keep it there.
    idMap[raw.id] = std::move(point);
    // Points that are not grid-filed can be reached by id only and never turn up in the
    // neighbourhood query through this path.
    if (raw.IsGridFiled()) {
        File(raw);
    }
}

// The cell is cleaned by identity even if another point now holds the id; in that case the result
// is null and that other point stays. Dropping the returned pointer deletes the point.
std::unique_ptr<CDockPoint> CDockGrid::Remove(CDockPoint& point) {
    if (point.gridCell >= 0 && point.gridCell < CellCount()) {
        cells[static_cast<size_t>(point.gridCell)].RemovePoint(point);
    }
    point.gridCell = -1;
    auto found = idMap.find(point.id);
    if (found == idMap.end() || found->second.get() != &point) {
        return nullptr;
    }
    std::unique_ptr<CDockPoint> owned = std::move(found->second);
    idMap.erase(found);
    return owned;
}

CDockPoint* CDockGrid::Find(int32_t id) const {
    auto found = idMap.find(id);
    return found != idMap.end() ? found->second.get() : nullptr;
}

// Covers at least one cell size in each direction from the centre, so a point within grab range
// but several cells away is not returned. The pointers stay valid only until a point is removed
// from the grid.
std::vector<CDockPoint*> CDockGrid::QueryNeighbourhood(const Vec3& centre) {
    std::vector<CDockPoint*> result;
    if (cells.empty()) {
        return result;
    }
    const int64_t c = FlatIndexOf(centre);
    const int64_t w = columns;
    // Neighbours are plain offsets on the flat index, so at a row's end c + 1 is the first cell of
    // the next row. In narrow grids offsets coincide: with one column, c + 1 and c + w are the
    // same cell.
    const int64_t order[9] = {c,         c + w,     c - w,     c + 1,    c - 1,
                              c + 1 + w, c + 1 - w, c - 1 + w, c - 1 - w};
    DockCell* picked[9] = {};
    size_t pickedCount = 0;
    size_t total = 0;
    for (int64_t index : order) {
        if (index < 0 || index >= static_cast<int64_t>(cells.size())) {
            continue;
        }
        DockCell* cell = &cells[static_cast<size_t>(index)];
        // The flag drops such repeats, so no point is scored twice. It must be cleared again
        // below, or the next query would skip the cell.
        if (cell->visited) {
            continue;
        }
        cell->visited = true;
        picked[pickedCount++] = cell;
        total += cell->points.size();
    }
    result.reserve(total);
    for (size_t i = 0; i < pickedCount; ++i) {
        result.insert(result.end(), picked[i]->points.begin(), picked[i]->points.end());
        picked[i]->visited = false;
    }
    return result;
}

// --- Manager ---

CDockManager::CDockManager() {
    // Published before the settings are read, so a manager whose grid could not be built is still
    // reachable and keeps points by id.
    sInstance = this;
    DockGridLayout layout;
    float size = 0.0f;
    // The cell size goes through a separate float because the layout stores it as an integer.
    float* gridValues[] = {&layout.startX, &layout.startY, &layout.endX, &layout.endY, &size};
    const char* missing = nullptr;
    for (size_t i = 0; i < 5; ++i) {
        // The read comes first in the condition, so every key is tried even after one has failed,
        // and the log names the first one that did.
        if (!readFloat("LevelSettings", "Grid", kGridKeys[i], *gridValues[i]) &&
            missing == nullptr) {
            missing = kGridKeys[i];
        }
    }
    float* dockValues[] = {&mGrabDistance, &verticalLimit, &heliLimit};
    for (size_t i = 0; i < 3; ++i) {
        if (!readFloat("MCSettings", "Dock", kDockKeys[i], *dockValues[i]) && missing == nullptr) {
            missing = kDockKeys[i];
        }
    }
    grabRangeSquared = mGrabDistance * mGrabDistance;
    // Without every key there is no layout to trust: the grid stays without
    // cells (points are still kept by id) rather than dividing by a cell size
    // nobody set.
    if (missing != nullptr) {
        vertix::logf(vertix::ELL_ERROR, "dock grid not built: settings key \"%s\" is missing",
                     missing);
        return;
    }
    // Casting a float outside the integer range is undefined, so such sizes and NaN become 0,
    // which Build rejects. A size of 0.5 also truncates to 0.
    layout.cellSize = std::isfinite(size) && std::fabs(size) < 2e9 ? static_cast<int32_t>(size) : 0;
    if (!grid.Build(layout)) {
        vertix::logf(vertix::ELL_ERROR, "dock grid not built: layout (%g, %g)-(%g, %g) size %g",
                     static_cast<double>(layout.startX), static_cast<double>(layout.startY),
                     static_cast<double>(layout.endX), static_cast<double>(layout.endY),
                     static_cast<double>(size));
    }
}

// Members are destroyed after this body, so the grid deletes its points once the moving list is
// empty and this manager is withdrawn.
CDockManager::~CDockManager() {
    moving.clear();
    if (sInstance == this) {
        sInstance = nullptr;
    }
}

void CDockManager::AddDockPoint(std::unique_ptr<CDockPoint> point) {
    if (point == nullptr) {
        return;
    }
    // The raw pointer outlives the move because the grid keeps the point. Insert must run before
    // the push below: it takes a previous holder of the id off the moving list.
    CDockPoint* raw = point.get();
    grid.Insert(std::move(point));
    if (raw->IsMoving()) {
        moving.push_back(static_cast<CMovingDockPoint*>(raw));
    }
}

// Starts from the settings again on each call, so an override the hero no longer gives does not
// linger. An override of 0 counts; a grab override of 500 gives a squared range of 250000.
void CDockManager::readLimits() {
    readFloat("MCSettings", "Dock", "MaxGrabDist", mGrabDistance);
    readFloat("MCSettings", "Dock", "MaxVerticalDist", verticalLimit);
    grabRangeSquared = mGrabDistance * mGrabDistance;
    if (mHero != nullptr) {
        const float grab = mHero->GrabDistanceOverride();
        if (grab >= 0.0f) {
            grabRangeSquared = grab * grab;
        }
        const float vertical = mHero->VerticalLimitOverride();
        if (vertical >= 0.0f) {
            verticalLimit = vertical;
        }
    }
}

void CDockManager::Update(int32_t dt) {
    readLimits();
    const int32_t aimed = mHero != nullptr ? mHero->AimedDockId() : -1;
    const int32_t current = mHero != nullptr ? mHero->CurrentDockId() : -1;
    const int32_t grapple = mHero != nullptr ? mHero->GrappleDockId() : -1;
    // Removal waits until the loop is over, since changing the moving list would upset the
    // iteration. For the same reason a point's Update must not add to or take from that list.
    std::vector<CMovingDockPoint*> collected;
    for (CMovingDockPoint* point : moving) {
        point->Update(dt);
        // A point that lost its target goes, unless the hero still needs it.
        if (point->targetId == -1 && point->id != aimed && point->id != current &&
            point->id != grapple) {
            collected.push_back(point);
        }
    }
    for (CMovingDockPoint* point : collected) {
        auto found = std::find(moving.begin(), moving.end(), point);
        if (found != moving.end()) {
            *found = moving.back();
            moving.pop_back();
        }
        // The returned owner is discarded, which deletes the point here; its entry in the moving
        // list has to be gone by now.
        grid.Remove(*point);
    }
}

// The id is tried first as a dock point's own id, then as the id of the object a point rides on,
// together with the node name. An id that names a fixed point gives null without trying the second
// reading.
CMovingDockPoint* CDockManager::FindMovingDockPoint(int32_t id, const std::string& node) const {
    if (CDockPoint* point = grid.Find(id)) {
        return point->IsMoving() ? static_cast<CMovingDockPoint*>(point) : nullptr;
    }
    for (CMovingDockPoint* point : moving) {
        if (point->targetId == id && point->nodeName == node) {
            return point;
        }
    }
    return nullptr;
}

// Re-enabling undoes DisableForObject. Callers must still call Attach, as neither path here sets
// the target or the position.
CMovingDockPoint* CDockManager::reuseOrCreate(CMovingDockPoint* reused) {
    if (reused != nullptr) {
        reused->enabled = true;
        reused->suspended = false;
        return reused;
    }
    CGameObjectManager* objects = CGameObjectManager::GetInstance();
    if (objects == nullptr) {
        return nullptr;
    }
    // The object manager numbers the point and files it here.
    int32_t newId = -1;
    objects->CreateObject(CMovingDockPoint::kTypeId, &newId);
    CDockPoint* made = grid.Find(newId);
    return made != nullptr && made->IsMoving() ? static_cast<CMovingDockPoint*>(made) : nullptr;
}

// Any moving point on the object will do, whatever its node name, so one made by AttachToNode can
// be taken over.
CMovingDockPoint* CDockManager::AttachStandZone(CGameObject& object) {
    CMovingDockPoint* reused = nullptr;
    for (CMovingDockPoint* point : moving) {
        if (point->targetId == object.id) {
            reused = point;
            break;
        }
    }
    CMovingDockPoint* point = reuseOrCreate(reused);
    if (point == nullptr) {
        return nullptr;
    }
    Vec3 where = object.position;
    const float height = object.motion != nullptr ? object.motion->GetCentreHeight() : 0.0f;
    ISceneNode* zone = FindChildNodeNoCase(object.sceneNode.get(), kStandZoneNode);
    if (zone != nullptr) {
        // The node's height is read after the sync, so keep this order. Quest characters keep the
        // object's own height; without the node, the motion's centre height is added instead, or 0
        // if there is no motion.
        object.SyncSceneNode(true);
        if (!object.IsQuestCharacter()) {
            where.z = zone->getSortPosition().z;
        }
    } else {
        where.z += height;
    }
    point->Attach(where, object.id, std::string());
    return point;
}

// Matches object and node name together, so one object can carry a separate point for each node.
CMovingDockPoint* CDockManager::AttachToNode(CGameObject& object, const std::string& node) {
    CMovingDockPoint* reused = nullptr;
    for (CMovingDockPoint* point : moving) {
        if (point->targetId == object.id && point->nodeName == node) {
            reused = point;
            break;
        }
    }
    CMovingDockPoint* point = reuseOrCreate(reused);
    if (point != nullptr) {
        point->Attach(object.position, object.id, node);
    }
    return point;
}

// The points keep their target and stay in the moving list, so a later attach finds and revives
// them instead of creating more.
void CDockManager::DisableForObject(const CGameObject& object) {
    for (CMovingDockPoint* point : moving) {
        if (point->targetId == object.id) {
            point->enabled = false;
            point->suspended = true;
        }
    }
}

void CDockManager::MarkObjectZones(const CGameObject& object) {
    for (CMovingDockPoint* point : moving) {
        if (point->targetId == object.id) {
            point->stateWord = kMarkedGrabZone;
        }
    }
}

// The list must already be in descending order in multi-candidate mode. Scores 900, 400 and 650
// end up as 900, 650, 400, and equal scores keep their order of arrival.
void CDockManager::AddCandidate(int32_t id, std::vector<DockCandidate>& list, float score) const {
    if (multiCandidate) {
        for (const DockCandidate& entry : list) {
            // The first score for an id wins. This keeps the boosted score of a preferred point
            // when FindGrabTargets scores it a second time.
            if (entry.id == id) {
                return;
            }
        }
        auto at = std::find_if(list.begin(), list.end(),
                               [score](const DockCandidate& e) { return e.score < score; });
        list.insert(at, DockCandidate{id, score});
        return;
    }
    if (list.empty()) {
        list.push_back(DockCandidate{id, score});
    } else if (score > list.front().score) {
        list.front() = DockCandidate{id, score};
        list.resize(1);
    }
}

// Cheap rejections run first and the collision ray last. The score is written before the ray is
// cast, so it means something only when the result is true.
bool CDockManager::ScoreDockPoint(CDockPoint& point, CGameObject& hero, const Vec3& eye,
                                  const Vec3& look, float& best, float& score,
                                  const SCameraFrustum* frustum, float minDistanceSquared) const {
    if (!point.enabled) {
        return false;
    }
    float rangeSquared = grabRangeSquared;
    float vertical = verticalLimit;
    CGameObject* target = nullptr;
    if (point.IsMoving()) {
        if (mHero == nullptr || !mHero->HasAbility(IDockHero::kAbilityMovingDock)) {
            return false;
        }
        target = liveObject(static_cast<CMovingDockPoint&>(point).targetId);
        if (target == nullptr) {
            return false;
        }
        if (mHero->CarsOnly() && !target->IsNpcCar()) {
            return false;
        }
        if (target->IsHelicopterAvailable()) {
            // One setting serves as both the height limit and the radius for helicopters.
            vertical = heliLimit;
            rangeSquared = heliLimit * heliLimit;
        } else if (target->IsQuestCharacter()) {
            // Quest characters carry the hero wherever they walk: no
            // distance, cone or sight test.
            return true;
        }
    } else if (mHero == nullptr || !mHero->HasAbility(IDockHero::kAbilityFixedDock)) {
        return false;
    }
    if (mHero != nullptr && point.id == mHero->CurrentDockId()) {
        return false;
    }
    if (frustum != nullptr && outsideFrustum(*frustum, point.position)) {
        return false;
    }
    // With the hero at height 0 the eye is at 220, so a point at 300 gives 320 - 220 = 100.
    const float h = (point.position.z + kPointLift) - eye.z;
    if (std::fabs(h) > vertical) {
        return false;
    }
    const float dx = point.position.x - eye.x;
    const float dy = point.position.y - eye.y;
    const float l = dx * dx + dy * dy + h * h;
    // Written as a negated range test so that a NaN distance is rejected as well.
    if (!(minDistanceSquared <= l && l <= rangeSquared)) {
        return false;
    }
    Vec3 u(dx, dy, h);
    // A point exactly at the eye keeps a zero direction; its cosine is then 0 and the cone test
    // drops it.
    if (l != 0.0f) {
        u = normalised(u);
    }
    // This is a cosine only if the look vector has unit length, which FindGrabTargets sees to.
    const float c = look.dotProduct(u);
    if (c < kMinCosine) {
        return false;
    }
    // Nearer and better centred points score higher. For a range of 1000 and an offset of (600, 0,
    // 100), l is 370000; looking along x, c is about 0.986 and the score 630000 * 15 * 0.986,
    // about 9.3 million.
    score = (rangeSquared - l) * kScoreScale * c;
    // With a single candidate, a point that cannot beat the best so far is dropped before the ray
    // is spent on it.
    if (!multiCandidate && !(score > best)) {
        return false;
    }
    // The sight ray stops short of the point so the point's own prop does
    // not block it; a point closer than that has nothing between.
    const float length = std::sqrt(l) - (point.IsMoving() ? kMovingSightShort : kFixedSightShort);
    ICollisionWorld* collision = CGameObject::Services().collision;
    if (length > 0.0f && collision != nullptr) {
        const void* heroBody = hero.motion != nullptr ? hero.motion->GetCollisionObject() : nullptr;
        const void* targetBody = nullptr;
        if (target != nullptr && target->IsVehicle() && target->motion != nullptr &&
            target->motion->enabled) {
            targetBody = target->motion->GetCollisionObject();
        }
        if (collision->SegmentHitsIgnoring(eye, eye + u * length, 1, kSightMask, heroBody,
                                           targetBody)) {
            return false;
        }
    }
    // Raised only after the sight test, so a blocked point does not keep a lower-scoring visible
    // one from winning.
    best = score;
    return true;
}

// Results are added to the list without clearing it, so entries left from an earlier query would
// compete with the new ones.
void CDockManager::FindGrabTargets(CGameObject& hero, int32_t preferredId, bool cameraMode,
                                   std::vector<DockCandidate>& out, float minDistanceSquared) {
    const Vec3 eye = hero.position + Vec3(0.0f, 0.0f, kEyeHeight);
    const Vec3 heading = hero.GetPlanarHeading();
    DockCameraPose pose;
    Vec3 view;
    if (cameraMode) {
        if (mView == nullptr || !mView->GetCameraPose(pose)) {
            return;  // no camera to aim with
        }
        view = normalised(pose.target - pose.position);
    }
    // A null frustum switches off the frustum test when aiming by the hero's heading.
    const SCameraFrustum* frustum = cameraMode ? &pose.frustum : nullptr;

    bool steering = false;
    Vec3 steer;
    float padX = 0.0f;
    float padY = 0.0f;
    if (mView != nullptr && mView->GetPadDirection(padX, padY) && padX > kPadMinX &&
        padY < kPadMaxY) {
        const Vec3 d = cameraMode ? view : heading;
        const Vec3 up(0.0f, 0.0f, 1.0f);
        // A direction near zero, or a unit one pointing straight up or down, is not handed to
        // PadToWorld, and steering stays off.
        if (d.getLengthSQ() > 0.1f && std::fabs(d.dotProduct(up)) < 1.0f) {
            steer = mView->PadToWorld(padX, padY, d, up);
            steering = true;
        }
    }

    // Shared by all scoring calls of this query, so each call sees the highest score accepted so
    // far.
    float best = 0.0f;
    Vec3 look;
    if (cameraMode) {
        const Vec3 cameraPosition = pose.nodeCentre;
        look = view;
        if (steering) {
            look = normalised(look + steer);
        } else if ((cameraPosition - rememberedPosition).getLengthSQ() <
                       kStillCameraDistanceSquared &&
                   look.dotProduct(rememberedLook) > kStillCameraCosine) {
            // A still camera keeps the point the hero already aims at.
            CDockPoint* preferred = preferredId != -1 ? grid.Find(preferredId) : nullptr;
            float score = 0.0f;
            if (preferred != nullptr && ScoreDockPoint(*preferred, hero, eye, look, best, score,
                                                       frustum, minDistanceSquared)) {
                AddCandidate(preferredId, out, score * kPreferredBoost);
                // Returning here leaves the remembered pose alone, so slow drift adds up: after
                // two moves of 30 units the camera is 60 from the remembered place and no longer
                // counts as still.
                if (!multiCandidate) {
                    return;
                }
            } else {
                // Clearing the id avoids the separate scoring below; the neighbourhood loop then
                // treats the point like any other.
                preferredId = -1;
            }
        }
        rememberedPosition = cameraPosition;
        // The unsteered view is stored, so pad input alone does not count as turning the camera.
        rememberedLook = view;
    } else {
        look = normalised(heading);
        if (steering) {
            look = normalised(look + steer);
        }
    }

    // Scored apart from the rest because it may lie outside the nine cells. Going first, it also
    // wins ties when only one candidate is kept.
    if (preferredId != -1) {
        if (CDockPoint* preferred = grid.Find(preferredId)) {
            float score = 0.0f;
            if (ScoreDockPoint(*preferred, hero, eye, look, best, score, frustum,
                               minDistanceSquared)) {
                AddCandidate(preferredId, out, score);
            }
        }
    }
    for (CDockPoint* point : grid.QueryNeighbourhood(eye)) {
        if (point->id == preferredId) {
            continue;
        }
        float score = 0.0f;
        if (ScoreDockPoint(*point, hero, eye, look, best, score, frustum, minDistanceSquared)) {
            AddCandidate(point->id, out, score);
        }
    }
}
