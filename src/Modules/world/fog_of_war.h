// The city map the player has uncovered. A fine grid of cells over the map
// rectangle holds how strongly the fog still covers each cell; a coarse grid
// records the larger squares the hero has visited, and only that coarse set
// is saved: the fine grid is rebuilt from it, a few squares per draw. The
// game owns the one instance (its manager table's fog-of-war entry).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class MemStream;
namespace vertix::video {
class ITexture;
}

// The map values of the level table, read once by the fog's constructor.
struct SFogSettings {
    float leftUpX = 0.0f;
    float leftUpY = 0.0f;
    float rightDownX = 0.0f;
    float rightDownY = 0.0f;
    float unitSize = 1.0f;
    // 0xAABBGGRR; its alpha byte is forced to 255.
    uint32_t colour = 0;
    float unlockMin = 0.0f;
    float unlockMax = 0.0f;
    float unlockRate = 0.0f;
    float gridSize = 1.0f;

    // "Map" and "FogOfWar" of the level table; missing keys keep the defaults.
    static SFogSettings FromLevelTable();
};

// What the fog asks of the game around it: the game clock, the state stack,
// the trophies and the save section. The game implements it.
class IFogGameServices {
public:
    virtual ~IFogGameServices() = default;
    virtual int64_t GameTimeMs() const = 0;
    // True when the state stack has a top state and it is not of `type`.
    virtual bool TopStateIsNot(int32_t type) const = 0;
    virtual bool IsTrophyComplete(int32_t trophy) const = 0;
    virtual void AddTrophyProgress(int32_t trophy, int32_t value, int32_t flag) = 0;
    // Writes the fog-of-war save section now (it calls CFogOfWar::Save).
    virtual void SaveFogSection() = 0;
    // "UnlockAllPercent" of the level table, read at each report.
    virtual float UnlockAllPercent() const = 0;
};

// Where the fog is drawn: the map image under it and solid rectangles over
// it. The engine's render target implements it for the map screens; the
// image canvas below draws into memory.
class IFogCanvas {
public:
    virtual ~IFogCanvas() = default;
    virtual int32_t Width() const = 0;
    virtual int32_t Height() const = 0;
    // False when nothing can be drawn now (no target).
    virtual bool Begin() = 0;
    virtual void End() = 0;
    // The whole map image stretched over the canvas.
    virtual void DrawMapImage() = 0;
    // Draws [left, right) x [top, bottom) in 0xAABBGGRR with the fog's
    // material, which writes the alpha (how much of the map shows) alone.
    virtual void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom,
                          uint32_t rgba) = 0;
    // The engine texture a movie can show in place of its bitmap; none for
    // a canvas that lives in memory only.
    virtual vertix::video::ITexture* Texture() const { return nullptr; }
};

// Makes the fog's own target when it has none: the texture
// "RTA_FOGOFWAR_PP_MAP" at half the size of the map image "NA_Map.png".
// The game implements it over its texture manager; null when the map image
// is missing or the target cannot be made.
class IFogTargetMaker {
public:
    virtual ~IFogTargetMaker() = default;
    virtual std::unique_ptr<IFogCanvas> MakeTarget() = 0;
};

// The movie side of the map screens: a bitmap of the movie shown as the
// fog's canvas instead of its own image.
class IFogMoviePlayer {
public:
    virtual ~IFogMoviePlayer() = default;
    virtual void ReplaceBitmap(const char* bitmapName, IFogCanvas* canvas) = 0;
};

// A canvas in memory (RGBA, rows from the top): the map image is a plain
// colour and the fog its alpha. Used for pictures of the fog and by tests.
class CFogImageCanvas : public IFogCanvas {
public:
    CFogImageCanvas(int32_t width, int32_t height, uint32_t mapColour);
    int32_t Width() const override { return width; }
    int32_t Height() const override { return height; }
    bool Begin() override { return true; }
    void End() override {}
    void DrawMapImage() override;
    void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t rgba) override;

    // The map image drawn under the fog from here on, RGBA of the canvas's
    // size; another size keeps the plain map colour.
    void SetMapImage(std::vector<uint8_t> image);
    uint32_t Pixel(int32_t x, int32_t y) const;
    const std::vector<uint8_t>& Rgba() const { return rgba; }
    // A PNG of the canvas; false (and no file) on failure.
    bool WritePng(const std::string& path) const;

private:
    int32_t width;
    int32_t height;
    uint32_t mapColour;
    std::vector<uint8_t> mapImage;
    std::vector<uint8_t> rgba;
};

class CFogOfWar {
public:
    // A fine cell: state 0 never revealed, -1 revealed by the hero.
    struct Cell {
        int32_t state = 0;
        uint8_t target = 255;
        uint8_t shown = 255;
        uint8_t band = 255;
        // 1 while the cell is on the dirty list.
        uint8_t listed = 0;
    };

    static constexpr int32_t kTrophy = 6;
    static constexpr int32_t kQuietStateType = 1;
    static constexpr int64_t kReportIntervalMs = 300000;
    static constexpr int32_t kRebuildPerDraw = 20;
    static constexpr const char* kMapBitmap = "NA_Map.png";
    static constexpr const char* kTextureName = "RTA_FOGOFWAR_PP_MAP";
    static constexpr int32_t kSaveCapacity = 2048;

    CFogOfWar(const SFogSettings& settings, IFogGameServices* services);
    ~CFogOfWar();
    CFogOfWar(const CFogOfWar&) = delete;
    CFogOfWar& operator=(const CFogOfWar&) = delete;

    static CFogOfWar* GetInstance() { return sInstance; }

    void UpdateHero(float heroX, float heroY, float heroZ);
    void Tick(int32_t frameTimeMs);
    void Draw(int32_t prune);
    // The canvas is the fog's texture from here on (not owned); then the
    // movie shows it in place of every bitmap with that name.
    void AttachToMovie(const char* bitmapName, IFogMoviePlayer* player, IFogCanvas* canvas);
    // A canvas its owner gives (not owned) in place of the fog's own target.
    void SetCanvas(IFogCanvas* newCanvas);
    // Who makes the fog's own target; the game installs it once (not owned).
    static void SetTargetMaker(IFogTargetMaker* maker) { sTargetMaker = maker; }
    // Makes the fog's own target when it draws into none yet; true when it
    // has one to draw into afterwards. Without a map image there is none,
    // and Draw does nothing.
    bool PrepareTarget();
    // The target prepared, then shown by the movie in place of every bitmap
    // with that name; false (the movie keeping its own) without a target.
    bool BindMapBitmap(const char* bitmapName, IFogMoviePlayer* player);
    IFogCanvas* Target() const { return canvas; }
    void ReportProgress();

    void Save(MemStream& out) const;
    // Null or an empty stream: the section has no data, nothing changes.
    // False (explored set unchanged) on a count the stream cannot hold.
    bool Load(MemStream* in);
    void ResetAll();
    void ResetView();
    void Refog(int32_t percent);
    bool IsRebuildQueueEmpty() const { return rebuildQueue.empty() && !rebuildPending; }

    void Reveal(float x, float y, int32_t state, float radius);
    void RevealCoarseCell(int32_t index);

    // Grid geometry and state, for the map screens and the tests.
    int32_t Cols() const { return cols; }
    int32_t Rows() const { return rows; }
    int32_t CoarseCols() const { return coarseCols; }
    int32_t CoarseRows() const { return coarseRows; }
    const Cell& CellAt(int32_t row, int32_t column) const {
        return cells[size_t(row) * cols + column];
    }
    bool IsExplored(int32_t coarseIndex) const;
    void SetExplored(int32_t coarseIndex, bool on);
    const std::vector<uint32_t>& Explored() const { return explored; }
    const std::vector<int32_t>& Dirty() const { return dirty; }
    int32_t RevealedCount() const { return revealedCount; }
    int32_t WindowRevealedCount() const { return windowRevealedCount; }
    int32_t WindowCellCount() const { return windowCellCount; }
    // First row, last row, first column, last column (inclusive).
    const int32_t* Window() const { return window; }
    uint32_t Colour() const { return colour; }
    bool NeedsFullRedraw() const { return needsFullRedraw; }
    bool IsReportPending() const { return reportPending; }

private:
    // -1 when the point falls outside the grid.
    int32_t FineRow(float y) const;
    int32_t FineColumn(float x) const;
    int32_t CoarseIndexAt(float x, float y) const;
    bool InWindow(int32_t row, int32_t column) const;
    void MakeCellsNew();
    void AddDirty(int32_t index);
    void DrawCells(int32_t prune, bool fading);

    static inline CFogOfWar* sInstance = nullptr;
    static inline IFogTargetMaker* sTargetMaker = nullptr;

    IFogGameServices* services;
    IFogCanvas* canvas = nullptr;
    std::unique_ptr<IFogCanvas> ownTarget;
    float leftUpX, leftUpY, rightDownX, rightDownY;
    float width, height;
    float unitSize;
    uint32_t colour;
    int32_t cols = 0;
    int32_t rows = 0;
    int32_t window[4] = {0, 0, 0, 0};
    int32_t windowCellCount = 0;
    float unlockMin, unlockMax, unlockRate;
    std::vector<Cell> cells;
    std::vector<int32_t> dirty;
    float gridSize;
    int32_t coarseCols = 0;
    int32_t coarseRows = 0;
    std::vector<uint32_t> explored;
    int32_t revealedCount = 0;
    int32_t windowRevealedCount = 0;
    int32_t frameTimeMs = 0;
    int64_t lastReportTime = 0;
    bool needsFullRedraw = true;
    bool reportPending = false;
    bool rebuildPending = true;
    std::vector<int32_t> rebuildQueue;
};
