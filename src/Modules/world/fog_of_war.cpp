/*
 * Keeps the fog over the world map in two grids: fine cells that hold the opacity to draw, and
 * coarse squares with one explored bit each, which are all that is saved. UpdateHero clears the
 * fine cells around the hero and marks the coarse square under him; the changed cells go on a
 * dirty list, from which Draw fades them and paints the canvas. After ResetView the fine cells are
 * made again from the explored bits, a few squares per draw. Draw uses up the frame time that Tick
 * sets, so a Tick has to come between two draws. Newly explored squares also lead to a progress
 * report and a save through the game services.
 */
#include "fog_of_war.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "fixed_string128.h"
#include "kqf/console.h"
#include "mem_stream.h"
#include "param_block.h"
#include "platform/image.h"
#include "settings_manager.h"

namespace {

constexpr const char* kFogLevelTable = "LevelSettings";
// A reveal walks every cell of the unlock radius at each hero update, and a
// rebuild every explored square's: a side of 256 cells (64 K cells, four
// times the shipped map's per side) keeps either within a frame. A cell edge
// that would make more is widened to fit, with a line.
constexpr int32_t kMaxFogGridSide = 256;

// Without a settings manager the value passed in stays, so callers fill it with the default first.
void ReadFogFloat(const char* group, const char* key, float& value) {
    if (CSettingsManager* settings = CSettingsManager::GetInstance()) {
        settings->GetFloat(group, FixedString128(key), value, FixedString128(kFogLevelTable));
    }
}

// (int)((edge - 1 + extent) / edge), with a non-positive or absurd edge
// giving no grid rather than an undefined conversion.
int32_t FogGridSide(float extent, float edge) {
    // Written as a negated comparison so that a NaN edge is caught as well.
    if (!(edge > 0.0f) || !std::isfinite(extent)) {
        return 0;
    }
    // Rounds a whole extent up to full cells: 1000 over an edge of 64 gives 1063 / 64 = 16.6, so
    // 16 cells, the last reaching past the map.
    const double side = (double(edge) - 1.0 + double(extent)) / double(edge);
    if (!(side > 0.0)) {
        return 0;
    }
    return side >= kMaxFogGridSide ? kMaxFogGridSide : int32_t(side);
}

// The position of a value along one axis of the map, counted in cells from
// the left-up corner towards the right-down one: the truncated distance
// divided by the cell edge. Negative before the corner; no edge gives -1.
int64_t FogGridPosition(float value, float origin, float far, float edge) {
    if (!(edge > 0.0f)) {
        return -1;
    }
    // The axis may run either way: from an origin of 500 towards -500, the value 300 lies at
    // distance 200.
    const double distance = (double(value) - double(origin)) * (far >= origin ? 1.0 : -1.0);
    if (!(distance >= 0.0)) {
        return -1;
    }
    // The distance loses its fraction before the division: 129.9 with an edge of 64 counts as 129
    // / 64, which is cell 2. Both caps keep huge values within what an int64_t can hold.
    const double position = double(int64_t(std::min(distance, 1.0e12))) / double(edge);
    return int64_t(std::min(position, 1.0e12));
}

// Unlike FogGridCorner, a value outside the grid gives -1 here, not the nearest cell.
int32_t FogGridIndex(float value, float origin, float far, float edge, int32_t count) {
    const int64_t position = FogGridPosition(value, origin, far, edge);
    return position >= 0 && position < count ? int32_t(position) : -1;
}

// A span's corner: beyond the grid it is clamped to the grid's edge.
int32_t FogGridCorner(float value, float origin, float far, float edge, int32_t count) {
    // std::clamp needs a count of at least 1. Reveal calls this only after it has found the
    // centre's row and column, which an empty grid cannot give.
    return int32_t(std::clamp<int64_t>(FogGridPosition(value, origin, far, edge), 0, count - 1));
}

}  // namespace

// The edge, at least `edge`, that makes a grid of at most kMaxFogGridSide a
// side over the map's larger extent.
static float FogEdgeThatFits(const char* key, float extent, float edge) {
    // FogGridSide cuts its result off at the limit, so a side equal to the limit may stand for a
    // larger one and counts as too many. Edges that pass give at most 255 cells.
    if (!(edge > 0.0f) || !std::isfinite(extent) || FogGridSide(extent, edge) < kMaxFogGridSide) {
        return edge;
    }
    // An extent of 10000 gives 10000 / 255 = 39.2, so an edge of 40 and 250 cells. The loop covers
    // an edge that rounding left slightly too small.
    float wider = std::ceil(extent / float(kMaxFogGridSide - 1));
    while (FogGridSide(extent, wider) >= kMaxFogGridSide) {
        wider += 1.0f;
    }
    kqf::Console::Println(
        "[settings] LevelSettings FogOfWar/%s %g makes more than %d cells a side over a map of "
        "%g: %g is used",
        key, edge, kMaxFogGridSide - 1, extent, wider);
    return wider;
}

// --- Settings ---

SFogSettings SFogSettings::FromLevelTable() {
    SFogSettings s;
    ReadFogFloat("Map", "LeftUpX", s.leftUpX);
    ReadFogFloat("Map", "LeftUpY", s.leftUpY);
    ReadFogFloat("Map", "RightDownX", s.rightDownX);
    ReadFogFloat("Map", "RightDownY", s.rightDownY);
    ReadFogFloat("FogOfWar", "UnitSize", s.unitSize);
    ReadFogFloat("FogOfWar", "MCUnlockDistMin", s.unlockMin);
    ReadFogFloat("FogOfWar", "MCUnlockDistMax", s.unlockMax);
    ReadFogFloat("FogOfWar", "MCUnlockDistRate", s.unlockRate);
    ReadFogFloat("FogOfWar", "GridSize", s.gridSize);
    if (CSettingsManager* settings = CSettingsManager::GetInstance()) {
        if (const CParamBlock* block =
                settings->FindBlock("FogOfWar", FixedString128(kFogLevelTable))) {
            const int32_t offset = block->FindOffset(FixedString128("Color"));
            // The type is checked first because the bytes of any other kind of parameter would be
            // taken for a colour.
            if (offset >= 0 && block->TypeAt(offset) == kParamColor) {
                std::memcpy(&s.colour, block->PayloadAt(offset), sizeof(s.colour));
            }
        }
    }
    return s;
}

// --- Image canvas ---

CFogImageCanvas::CFogImageCanvas(int32_t width, int32_t height, uint32_t mapColour)
    : width(std::max(width, 0)),
      height(std::max(height, 0)),
      mapColour(mapColour),
      rgba(size_t(this->width) * size_t(this->height) * 4, 0) {}

// An image of any other size is dropped and the plain colour used. This keeps rgba at its size
// when DrawMapImage assigns the whole image to it.
void CFogImageCanvas::SetMapImage(std::vector<uint8_t> image) {
    mapImage = image.size() == rgba.size() ? std::move(image) : std::vector<uint8_t>();
}

void CFogImageCanvas::DrawMapImage() {
    if (!mapImage.empty()) {
        rgba = mapImage;
        // Alpha carries the fog here, 255 meaning clear, so the image's own alpha must not come
        // through.
        for (size_t i = 3; i < rgba.size(); i += 4) {
            rgba[i] = 0xFF;
        }
        return;
    }
    const uint32_t pixel = mapColour | 0xFF000000u;
    for (size_t i = 0; i + 4 <= rgba.size(); i += 4) {
        std::memcpy(&rgba[i], &pixel, 4);
    }
}

void CFogImageCanvas::FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom,
                               uint32_t colourValue) {
    // The right and bottom edges are exclusive. Clamping trims a rectangle that sticks out and
    // empties one that lies wholly outside, so the loops index only existing pixels.
    left = std::clamp(left, 0, width);
    right = std::clamp(right, 0, width);
    top = std::clamp(top, 0, height);
    bottom = std::clamp(bottom, 0, height);
    // The fog's material writes opacity only: the map image keeps its
    // colours and shows where the fog has cleared.
    const uint8_t alpha = uint8_t(colourValue >> 24);
    for (int32_t y = top; y < bottom; ++y) {
        for (int32_t x = left; x < right; ++x) {
            rgba[(size_t(y) * size_t(width) + size_t(x)) * 4 + 3] = alpha;
        }
    }
}

// Outside the canvas the result is 0, the same as for a black pixel with zero alpha.
uint32_t CFogImageCanvas::Pixel(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return 0;
    }
    uint32_t value;
    std::memcpy(&value, &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4], 4);
    return value;
}

bool CFogImageCanvas::WritePng(const std::string& path) const {
    platform::Image image;
    image.width = width;
    image.height = height;
    image.rgba = rgba;
    return platform::WritePng(path, image);
}

// --- Fog of war ---

CFogOfWar::CFogOfWar(const SFogSettings& s, IFogGameServices* services)
    : services(services),
      leftUpX(s.leftUpX),
      leftUpY(s.leftUpY),
      rightDownX(s.rightDownX),
      rightDownY(s.rightDownY),
      width(std::fabs(s.leftUpX - s.rightDownX)),
      height(std::fabs(s.leftUpY - s.rightDownY)),
      unitSize(s.unitSize),
      colour(s.colour | 0xFF000000u),
      unlockMin(s.unlockMin),
      unlockMax(s.unlockMax),
      unlockRate(s.unlockRate),
      gridSize(s.gridSize) {
    const float extent = std::max(width, height);
    // Both edges have to be final before any side is counted from them. The larger extent decides,
    // so the same edge serves rows and columns.
    unitSize = FogEdgeThatFits("UnitSize", extent, unitSize);
    gridSize = FogEdgeThatFits("GridSize", extent, gridSize);
    cols = FogGridSide(width, unitSize);
    rows = FogGridSide(height, unitSize);
    // The window is a block of rows and columns with both ends included: 100 by 100 cells give
    // rows 27 to 71 and columns 31 to 60, which is 45 * 30 = 1350 cells. ReportProgress holds back
    // the full percentage until they are revealed.
    window[0] = int32_t(float(rows) * 0.27f);
    window[1] = int32_t(float(rows) * 0.71f);
    window[2] = int32_t(float(cols) * 0.31f);
    window[3] = int32_t(float(cols) * 0.6f);
    windowCellCount = (window[1] - window[0] + 1) * (window[3] - window[2] + 1);
    cells.assign(size_t(cols) * size_t(rows), Cell{});
    coarseCols = FogGridSide(width, gridSize);
    coarseRows = FogGridSide(height, gridSize);
    // One bit a square, rounded up to whole words: 100 squares take 131 / 32 = 4 words.
    explored.assign((size_t(coarseCols) * size_t(coarseRows) + 31) / 32, 0u);
    lastReportTime = services != nullptr ? services->GameTimeMs() : 0;
    sInstance = this;
}

CFogOfWar::~CFogOfWar() {
    // A fog constructed later has taken over sInstance, and destroying the earlier one must not
    // clear it.
    if (sInstance == this) {
        sInstance = nullptr;
    }
}

int32_t CFogOfWar::FineRow(float y) const {
    return FogGridIndex(y, leftUpY, rightDownY, unitSize, rows);
}

int32_t CFogOfWar::FineColumn(float x) const {
    return FogGridIndex(x, leftUpX, rightDownX, unitSize, cols);
}

int32_t CFogOfWar::CoarseIndexAt(float x, float y) const {
    const int32_t row = FogGridIndex(y, leftUpY, rightDownY, gridSize, coarseRows);
    const int32_t column = FogGridIndex(x, leftUpX, rightDownX, gridSize, coarseCols);
    if (row < 0 || column < 0) {
        return -1;
    }
    return row * coarseCols + column;
}

bool CFogOfWar::InWindow(int32_t row, int32_t column) const {
    return row >= window[0] && row <= window[1] && column >= window[2] && column <= window[3];
}

bool CFogOfWar::IsExplored(int32_t index) const {
    if (index < 0 || size_t(index) / 32 >= explored.size()) {
        return false;
    }
    return (explored[size_t(index) / 32] >> (index % 32)) & 1u;
}

void CFogOfWar::SetExplored(int32_t index, bool on) {
    if (index < 0 || size_t(index) / 32 >= explored.size()) {
        return;
    }
    const uint32_t bit = 1u << (index % 32);
    explored[size_t(index) / 32] =
        on ? explored[size_t(index) / 32] | bit : explored[size_t(index) / 32] & ~bit;
}

void CFogOfWar::AddDirty(int32_t index) {
    // The cell's own mark, not a search of the list: a reveal may make
    // thousands of cells dirty at once.
    Cell& cell = cells[size_t(index)];
    if (cell.listed == 0) {
        cell.listed = 1;
        dirty.push_back(index);
    }
}

// Lowers the opacity targets of the cells in a circle around a point; Draw does the painting
// later. With a non-zero state a target can only fall, while state 0 sets the new value even where
// it is foggier. A negative radius means one cell edge.
void CFogOfWar::Reveal(float x, float y, int32_t state, float radius) {
    if (radius < 0.0f) {
        radius = unitSize;
    }
    const int32_t g = FineRow(y);
    const int32_t h = FineColumn(x);
    if (g < 0 || h < 0) {
        // The centre lies off the map: nothing of it is uncovered.
        return;
    }
    // A corner beyond the grid is clamped to the grid's edge: counting it as
    // no cell would turn the span around and leave the hero's side of the
    // edge fogged.
    const int32_t rowA = FogGridCorner(y - radius, leftUpY, rightDownY, unitSize, rows);
    const int32_t rowB = FogGridCorner(y + radius, leftUpY, rightDownY, unitSize, rows);
    const int32_t colA = FogGridCorner(x - radius, leftUpX, rightDownX, unitSize, cols);
    const int32_t colB = FogGridCorner(x + radius, leftUpX, rightDownX, unitSize, cols);
    const int32_t firstRow = std::min(rowA, rowB);
    const int32_t lastRow = std::max(rowA, rowB);
    const int32_t firstCol = std::min(colA, colB);
    const int32_t lastCol = std::max(colA, colB);
    const double r2 = double(radius) * double(radius);
    for (int32_t row = firstRow; row <= lastRow; ++row) {
        for (int32_t column = firstCol; column <= lastCol; ++column) {
            const int32_t index = row * cols + column;
            Cell& cell = cells[size_t(index)];
            // A cell fully cleared with state -1 is final for this method: no later call changes
            // it, not even one with state 0.
            if (cell.state == -1 && cell.target == 0) {
                continue;
            }
            // Distances run from cell to cell, not from the exact point, so the circle moves in
            // whole cells: 3 columns and 4 rows away at an edge of 64 is 320.
            const double dx = double(unitSize) * column - double(unitSize) * h;
            const double dy = double(unitSize) * row - double(unitSize) * g;
            const double d2 = dx * dx + dy * dy;
            if (d2 > r2) {
                continue;
            }
            const double d = std::sqrt(d2);
            // With a radius of 0 only the centre cell gets here, and the fixed ratio avoids
            // dividing zero by zero.
            const double ratio = radius > 0.0f ? std::min(d / radius, 1.0) : 1.0;
            // The inner 70 percent of the radius clears fully and the rest is a soft rim: a ratio
            // of 0.85 gives 127, and the outermost 1.0 gives 254.
            const int32_t e = ratio > 0.7 ? int32_t((ratio - 0.7) * (3.3333333 * 255)) : 0;
            int32_t target = cell.target;
            if (!(state != 0 && e >= target)) {
                target = e;
            }
            if (target == cell.target && state == cell.state) {
                continue;
            }
            // Counts a cell when its state turns to -1, so revealing it again from a nearby point
            // adds nothing to the progress.
            if (state == -1 && cell.state != -1) {
                ++revealedCount;
                if (InWindow(row, column)) {
                    ++windowRevealedCount;
                }
            }
            cell.target = uint8_t(std::clamp(target, 0, 255));
            cell.state = state;
            AddDirty(index);
        }
    }
}

void CFogOfWar::UpdateHero(float heroX, float heroY, float heroZ) {
    // Draw clears this flag, and only when it has a canvas and a frame time. Until then the hero
    // neither uncovers cells nor marks squares.
    if (needsFullRedraw) {
        return;
    }
    float radius = unlockMin;
    if (unlockMin != unlockMax) {
        // The radius grows with the hero's height: minimum 100, maximum 300, rate 0.5 and a height
        // of 200 give 200. The inner std::max keeps the bounds in order for std::clamp when the
        // maximum is set below the minimum.
        radius =
            std::clamp(unlockMin + unlockRate * heroZ, unlockMin, std::max(unlockMin, unlockMax));
    }
    Reveal(heroX, heroY, -1, radius);
    const int32_t index = CoarseIndexAt(heroX, heroY);
    // Only a newly explored coarse square asks for a report; fine cells cleared inside a known
    // square wait for the next one.
    if (index >= 0 && !IsExplored(index)) {
        SetExplored(index, true);
        reportPending = true;
    }
}

void CFogOfWar::Tick(int32_t frameTime) {
    frameTimeMs = frameTime;
    // When nothing is pending, ReportProgress returns without moving lastReportTime, so once the
    // interval has passed the next new square is reported on the following tick.
    if (services != nullptr && services->TopStateIsNot(kQuietStateType) &&
        services->GameTimeMs() - lastReportTime > kReportIntervalMs) {
        ReportProgress();
    }
}

void CFogOfWar::ReportProgress() {
    if (!reportPending) {
        return;
    }
    reportPending = false;
    if (services == nullptr) {
        return;
    }
    lastReportTime = services->GameTimeMs();
    // The percentage is measured against the share of cells that counts as everything: at 80
    // percent of 10000 cells 8000 are needed, so 4000 revealed cells report 50.
    const int32_t needed =
        int32_t(double(services->UnlockAllPercent()) * 0.01 * double(cells.size()));
    int32_t percent = 0;
    if (needed > 0) {
        percent = int32_t(std::clamp<int64_t>(int64_t(revealedCount) * 100 / needed, 0, 100));
    }
    // The last percent is withheld while cells of the window are still covered, unless the trophy
    // is already complete.
    if (percent == 100 && !services->IsTrophyComplete(kTrophy) &&
        windowRevealedCount < windowCellCount) {
        percent = 99;
    }
    services->AddTrophyProgress(kTrophy, percent, 0);
    services->SaveFogSection();
}

// The canvas passed in is taken only when the fog has none yet; otherwise the movie gets the
// present one.
void CFogOfWar::AttachToMovie(const char* bitmapName, IFogMoviePlayer* player,
                              IFogCanvas* newCanvas) {
    if (canvas == nullptr) {
        canvas = newCanvas;
    }
    if (player != nullptr && canvas != nullptr) {
        player->ReplaceBitmap(bitmapName, canvas);
    }
}

void CFogOfWar::SetCanvas(IFogCanvas* newCanvas) {
    // The fog's own target is freed unless it is the very canvas being set. After that the old
    // pointer is only compared, never followed.
    if (newCanvas != ownTarget.get()) {
        ownTarget.reset();
    }
    if (newCanvas != canvas) {
        // A new canvas holds none of what was drawn into the old one: the
        // next draw starts it over and rebuilds the explored squares.
        needsFullRedraw = true;
        rebuildPending = true;
        rebuildQueue.clear();
    }
    canvas = newCanvas;
}

// Makes the target on first need and keeps it. A maker that returns null is asked again at the
// next call.
bool CFogOfWar::PrepareTarget() {
    if (canvas == nullptr && sTargetMaker != nullptr) {
        ownTarget = sTargetMaker->MakeTarget();
        canvas = ownTarget.get();
    }
    return canvas != nullptr;
}

bool CFogOfWar::BindMapBitmap(const char* bitmapName, IFogMoviePlayer* player) {
    if (!PrepareTarget() || player == nullptr) {
        return false;
    }
    player->ReplaceBitmap(bitmapName, canvas);
    return true;
}

void CFogOfWar::Draw(int32_t prune) {
    if (canvas == nullptr || frameTimeMs == 0) {
        return;
    }
    if (needsFullRedraw) {
        needsFullRedraw = false;
        if (canvas->Begin()) {
            canvas->DrawMapImage();
            // The colour's alpha is masked to 0, which is full fog on this canvas. FillRect writes
            // only alpha, so the map image drawn just before keeps its colours.
            canvas->FillRect(0, 0, canvas->Width(), canvas->Height(), colour & 0x00FFFFFFu);
            canvas->End();
        }
        for (Cell& cell : cells) {
            // Matches the fully fogged canvas. A painted band is a multiple of 16 and at most 240,
            // so 255 equals none of them and the first change of a cell is painted.
            cell.shown = 255;
            cell.band = 255;
        }
    }
    if (rebuildPending) {
        rebuildPending = false;
        rebuildQueue.clear();
        const int32_t coarseCount = coarseCols * coarseRows;
        for (int32_t i = 0; i < coarseCount; ++i) {
            if (IsExplored(i)) {
                rebuildQueue.push_back(i);
            }
        }
    }
    // Each square reveals a whole circle of cells, so the work is spread over several draws,
    // taking squares from the end of the queue.
    for (int32_t step = 0; step < kRebuildPerDraw && !rebuildQueue.empty(); ++step) {
        const int32_t index = rebuildQueue.back();
        rebuildQueue.pop_back();
        RevealCoarseCell(index);
        // Without fading, known ground shows at once. This goes for the whole dirty list, so cells
        // the hero has just uncovered jump to their targets too.
        DrawCells(prune, false);
    }
    if (rebuildQueue.empty()) {
        rebuildQueue.shrink_to_fit();
    }
    DrawCells(prune, true);
    frameTimeMs = 0;
}

void CFogOfWar::DrawCells(int32_t prune, bool fading) {
    if (canvas == nullptr || cols <= 0 || rows <= 0 || !canvas->Begin()) {
        return;
    }
    const float cellW = float(canvas->Width()) / float(cols);
    const float cellH = float(canvas->Height()) / float(rows);
    for (int32_t index : dirty) {
        Cell& cell = cells[size_t(index)];
        int32_t next = cell.target;
        // Fog lifts at 255 steps a second: a cell shown at 255 drops to 244 after a frame of 40
        // ms. Opacity that rises is taken over without a fade.
        if (fading && cell.target < cell.shown) {
            next = std::max(int32_t(cell.target),
                            int32_t(float(cell.shown) - float(frameTimeMs) * 255.0f * 0.001f));
        }
        if (next == cell.shown) {
            continue;
        }
        cell.shown = uint8_t(next);
        // The canvas is touched only when the opacity enters another band of 16: 244 and 242 both
        // lie in band 240, so going from one to the other paints nothing.
        const uint8_t band = uint8_t(next & 0xF0);
        if (band == cell.band) {
            continue;
        }
        cell.band = band;
        const int32_t row = index / cols;
        const int32_t column = index % cols;
        // Edges are cut to whole pixels, so cells may differ in width: a canvas of 512 over 100
        // columns has cells of 5.12, and column 1 covers pixels 5 to 9.
        int32_t left = int32_t(float(column) * cellW);
        int32_t top = int32_t(float(row) * cellH);
        int32_t right = int32_t(float(column) * cellW + cellW);
        int32_t bottom = int32_t(float(row) * cellH + cellH);
        if (left > right) {
            std::swap(left, right);
        }
        if (top > bottom) {
            std::swap(top, bottom);
        }
        canvas->FillRect(left, top, right, bottom,
                         (colour & 0x00FFFFFFu) | uint32_t(255 - band) << 24);
    }
    canvas->End();
    if (prune != 0) {
        dirty.erase(std::remove_if(dirty.begin(), dirty.end(),
                                   [this](int32_t index) {
                                       // A cell still fading stays on the list for the next draw.
                                       // One that is done loses its mark along with its entry, or
                                       // AddDirty would never list it again.
                                       Cell& cell = cells[size_t(index)];
                                       if (cell.shown != cell.target) {
                                           return false;
                                       }
                                       cell.listed = 0;
                                       return true;
                                   }),
                    dirty.end());
    }
}

void CFogOfWar::RevealCoarseCell(int32_t index) {
    if (!IsExplored(index) || coarseCols <= 0) {
        return;
    }
    const int32_t row = index / coarseCols;
    const int32_t column = index % coarseCols;
    // The centre of the visited square, towards the right-down corner
    // whichever way the map's axes run, so that it addresses the square the
    // hero marked.
    const float x =
        leftUpX + (rightDownX >= leftUpX ? 1.0f : -1.0f) * gridSize * (float(column) + 0.5f);
    const float y =
        leftUpY + (rightDownY >= leftUpY ? 1.0f : -1.0f) * gridSize * (float(row) + 0.5f);
    // The explored bit does not tell which radius uncovered the square, so the largest one is
    // used.
    Reveal(x, y, -1, unlockMax);
}

void CFogOfWar::MakeCellsNew() {
    // A cell keeps its mark while the dirty list still names it.
    for (Cell& cell : cells) {
        const uint8_t listed = cell.listed;
        cell = Cell{};
        cell.listed = listed;
    }
}

// Starts the fine cells over but keeps the explored squares, from which the next Draw fills the
// rebuild queue. The counters return to 0 because Reveal counts the cells again during that
// rebuild.
void CFogOfWar::ResetView() {
    dirty.clear();
    for (Cell& cell : cells) {
        cell.listed = 0;
    }
    MakeCellsNew();
    rebuildQueue.clear();
    needsFullRedraw = true;
    reportPending = false;
    lastReportTime = 0;
    rebuildPending = true;
    revealedCount = 0;
    windowRevealedCount = 0;
}

void CFogOfWar::ResetAll() {
    ResetView();
    std::fill(explored.begin(), explored.end(), 0u);
}

// Takes explored squares away from the border of the explored area inwards. Only the bits change;
// the fine cells keep their opacity until ResetView renews them.
void CFogOfWar::Refog(int32_t percent) {
    std::vector<int32_t> exploredCells;
    const int32_t coarseCount = coarseCols * coarseRows;
    for (int32_t i = 0; i < coarseCount; ++i) {
        if (IsExplored(i)) {
            exploredCells.push_back(i);
        }
    }
    // Whole squares only: 25 percent of 50 gives 1250 / 100 = 12, while 1 percent of 50 is less
    // than one square and changes nothing.
    int64_t n = int64_t(percent) * int64_t(exploredCells.size());
    if (n < 100) {
        return;
    }
    n /= 100;
    size_t next = 0;
    std::vector<int32_t> collected;
    while (n >= 1) {
        collected.clear();
        while (next < exploredCells.size() && int64_t(collected.size()) < n) {
            const int32_t cell = exploredCells[next++];
            const int32_t row = cell / coarseCols;
            const int32_t column = cell % coarseCols;
            bool onEdge = false;
            for (int32_t dr = -1; dr <= 1 && !onEdge; ++dr) {
                for (int32_t dc = -1; dc <= 1 && !onEdge; ++dc) {
                    const int32_t r = row + dr;
                    const int32_t c = column + dc;
                    // Neighbours beyond the grid are skipped, so lying at the map's border does
                    // not by itself make a square an edge.
                    if ((dr == 0 && dc == 0) || r < 0 || c < 0 || r >= coarseRows ||
                        c >= coarseCols) {
                        continue;
                    }
                    onEdge = !IsExplored(r * coarseCols + c);
                }
            }
            if (onEdge) {
                collected.push_back(cell);
            }
        }
        if (collected.empty()) {
            break;
        }
        // The bits are cleared after the search, so a square taken in this pass does not turn its
        // neighbours into edges within the same pass.
        for (int32_t cell : collected) {
            SetExplored(cell, false);
        }
        n -= int64_t(collected.size());
    }
}

// Writes the word count and then the words, the order in which Load reads them. The fine cells are
// left out because they can be made again from these bits.
void CFogOfWar::Save(MemStream& out) const {
    out.WriteInt32(int32_t(explored.size()));
    for (uint32_t word : explored) {
        out.WriteInt32(int32_t(word));
    }
}

bool CFogOfWar::Load(MemStream* in) {
    // Having nothing to read counts as success and leaves the explored set as it was.
    if (in == nullptr || in->Remaining() == 0) {
        return true;
    }
    const int32_t count = in->ReadInt32();
    // The count is bounded by what the stream holds before anything is read
    // into the explored set; words beyond the map's own size are read past,
    // so a save from a larger map cannot grow the set without limit.
    if (in->Failed() || count < 0 || uint64_t(count) > in->Remaining() / 4) {
        return false;
    }
    const size_t needed = explored.size();
    // Reading goes into a separate set, so a stream that fails midway leaves the current one
    // untouched. A save with fewer words leaves the remaining squares unexplored.
    std::vector<uint32_t> words(needed, 0u);
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t word = uint32_t(in->ReadInt32());
        if (size_t(i) < needed) {
            words[size_t(i)] = word;
        }
    }
    if (in->Failed()) {
        return false;
    }
    // Bits past the last coarse cell never mean anything.
    const size_t coarseCount = size_t(coarseCols) * size_t(coarseRows);
    if (coarseCount % 32 != 0 && !words.empty()) {
        // With 100 squares the last word uses 100 % 32 = 4 bits, so the mask is 15.
        words.back() &= (1u << (coarseCount % 32)) - 1u;
    }
    // Only the bits are replaced; the fine cells follow once ResetView has asked for a rebuild.
    explored = std::move(words);
    return true;
}
