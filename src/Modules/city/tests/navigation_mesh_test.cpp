// The navigation mesh on the demo city's tiles as navmesh_compile writes them
// (its paths against a golden text, VERTIX_WRITE_GOLDEN=1 takes a new one,
// and a top-down picture of its polygons and paths read back by Pillow), and
// on small lists and tiles written here: the search box, the limits, a list
// without tiles, a tile missing or malformed partway, and meshes of more
// tiles and polygons than Detour's 32-bit references hold.
#include "navigation_mesh.h"

#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "kqtools/navmesh_source.h"
#include "mem_stream.h"
#include "navigation_mesh_format.h"
#include "platform/image.h"
#include "vertix/io/file_system.h"

namespace {

using Vec3 = vertix::core::vector3df;
namespace fs = std::filesystem;

// A file that can't be opened gives an empty vector and no error, so a caller that needs the bytes
// checks the size, as the demo tile test does before it copies a header out of them.
std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// before the next line can load it. An empty vector gives a file of zero bytes, which one list
// test needs.
void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The game's file system over one folder, as MemStream's readers see it.
class FolderFiles {
public:
    // MemStream gets a plain pointer that is shared by the whole program, so this object has to
    // outlive every load made through it, and only one should be alive at a time: a second one
    // would take the pointer over, and the end of either would clear it.
    explicit FolderFiles(const fs::path& root) : files(vertix::io::createFileSystem(nullptr)) {
        files->addFolderArchive(root.string().c_str(), false, false);
        MemStream::SetFileSystem(files.get());
    }
    // The body runs before the members are destroyed, so MemStream has let go of the pointer by
    // the time `files` drops its reference.
    ~FolderFiles() { MemStream::SetFileSystem(nullptr); }

private:
    vertix::Ref<vertix::io::CFileSystem> files;
};

// A floor at Detour height 0 over tiles (50, 50) and (51, 50) of the grid:
// each tile is built from the whole floor, so that their polygons meet on
// the border between them.
kqtools::NavGeometry TwoTileFloor() {
    // The low corner of grid tile 50 lies 50 tile sizes past the origin on both axes. Two widths
    // further on is the far side of tile 51, one height further on the far side of row 50.
    const float x0 = navmesh_format::kOriginX + 50.0f * navmesh_format::kTileWidth;
    const float z0 = navmesh_format::kOriginZ + 50.0f * navmesh_format::kTileHeight;
    const float x1 = x0 + 2.0f * navmesh_format::kTileWidth;
    const float z1 = z0 + navmesh_format::kTileHeight;
    kqtools::NavGeometry floor;
    floor.vertices = {x0, 0, z0, x1, 0, z0, x1, 0, z1, x0, 0, z1};
    // Both triangles wind the same way and share the diagonal from corner 0 to corner 2, so the
    // rectangle is covered without gap or overlap.
    floor.triangles = {0, 1, 2, 0, 2, 3};
    return floor;
}

// Only (50, 50) and (51, 50) have floor to build from. The checks are EXPECT and not ASSERT
// because a fatal assertion returns without a value, which a function with a result can't do;
// after a failure the test goes on with whatever `data` holds.
std::vector<uint8_t> FloorTile(int32_t x, int32_t y) {
    std::vector<uint8_t> data;
    std::string error;
    // Metre cells keep Recast quick on two whole tiles.
    kqtools::NavAgent agent;
    // The tile's vertices come out of these cells, so tests on floor tiles should compare
    // positions with the goal they asked for and not count on particular polygon corners.
    agent.cellSize = 1.0f;
    EXPECT_TRUE(kqtools::BuildNavTile(TwoTileFloor(), agent, x, y, data, &error)) << error;
    EXPECT_FALSE(data.empty());
    return data;
}

// The distance in the ground's plane.
float PlaneDistance(const Vec3& a, const Vec3& b) {
    // Height is left out, so a point on a roof and the street straight below it are 0 apart.
    return std::hypot(a.x - b.x, a.y - b.y);
}

// The world point over Detour (x, 0, z).
Vec3 WorldAt(float detourX, float detourZ) {
    // Detour (300, 0, 120) becomes world (30000, 12000, 0): the axes swap and the scale is a
    // hundred.
    return CNavMesh::ToWorld({detourX, 0.0f, detourZ});
}

// A tile of `polygons` thin triangles in a strip, built by Detour's own
// builder, so that a mesh of many polygons needs no Recast run.
// A strip of `polygons` triangles built by Detour itself (see
// kqtools::BuildNavStripTile).
std::vector<uint8_t> StripTile(int32_t x, int32_t y, int32_t polygons, bool connection = false) {
    // With `connection` the tile also carries one off-mesh connection, whose polygon is stored
    // after the ground triangles.
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(kqtools::BuildNavStripTile(x, y, polygons, connection, bytes));
    return bytes;
}

// Each spoilt copy of `tile` is refused for its reason.
struct SpoilCase {
    // `spoil` changes the copy in place and may shorten it; `reason` is a part of the error text
    // that the check must give. The lambdas may hold references to offsets in the test's scope, so
    // the cases are to be used while that scope lives.
    const char* name;
    std::function<void(std::vector<uint8_t>&)> spoil;
    const char* reason;
};
template <size_t N>
void ExpectSpoiltTilesRefused(const std::vector<uint8_t>& tile, const SpoilCase (&cases)[N]) {
    // The array comes by reference so that N is deduced and no count has to be kept in step.
    // Comparing the reason as well as the refusal shows that the damage hit the intended field: a
    // wrong offset would be refused for something else, or not at all.
    for (const SpoilCase& c : cases) {
        std::vector<uint8_t> spoilt = tile;
        c.spoil(spoilt);
        std::string error;
        EXPECT_FALSE(CNavMesh::CheckTile(spoilt.data(), spoilt.size(), &error)) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
}

// A new buffer is made at each call, so one vector of bytes can be put into several meshes, as the
// limits test does with its full tile.
CNavTileBuffer TileBuffer(const std::vector<uint8_t>& bytes) {
    CNavTileBuffer buffer(bytes.size());
    std::memcpy(buffer.Data(), bytes.data(), bytes.size());
    return buffer;
}

TEST(NavMeshCoordinates, WorldIsDetourWithYAndZSwappedAtAHundredth) {
    // Worked through for the first case: x 100 gives 1, the height 300 becomes Detour's y of 3,
    // and y 200 becomes its z of 2. The negative values show that neither direction flips a sign.
    struct Case {
        Vec3 world;
        Vec3 detour;
    } cases[] = {
        {{100.0f, 200.0f, 300.0f}, {1.0f, 3.0f, 2.0f}},
        {{-1950.0f, 1300.0f, 0.0f}, {-19.5f, 0.0f, 13.0f}},
        {{0.0f, 0.0f, -50.0f}, {0.0f, -0.5f, 0.0f}},
    };
    for (const Case& c : cases) {
        const Vec3 detour = CNavMesh::ToDetour(c.world);
        EXPECT_FLOAT_EQ(detour.x, c.detour.x);
        EXPECT_FLOAT_EQ(detour.y, c.detour.y);
        EXPECT_FLOAT_EQ(detour.z, c.detour.z);
        const Vec3 back = CNavMesh::ToWorld(detour);
        // A hundredth isn't exact in a float, so the way there and back may be off in the last
        // digits; near 2000 neighbouring floats are about 0.0001 apart, well inside this margin.
        EXPECT_NEAR(back.x, c.world.x, 1e-3f);
        EXPECT_NEAR(back.y, c.world.y, 1e-3f);
        EXPECT_NEAR(back.z, c.world.z, 1e-3f);
    }
}

// --- The demo city's mesh, loaded once for the program ---

class NavMeshDemoCity : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The file system has to be in place before Load reads through it. GoogleTest tears one
        // suite down before it sets up the next, so this pointer doesn't meet the one that
        // NavMeshFiles installs.
        files = new FolderFiles(KQ_NAVMESH_DIR);
        mesh = new CNavMesh();
        loaded = mesh->Load("level_01_NavMesh.xml");
    }
    static void TearDownTestSuite() {
        delete mesh;
        delete files;
    }
    // The load is checked here and not in the suite's setup, so a mesh that failed to load fails
    // each test with its own reason instead of showing up as missing paths. The tests share the
    // mesh and must only read it.
    void SetUp() override { ASSERT_TRUE(loaded) << mesh->LastError(); }

    static inline FolderFiles* files = nullptr;
    static inline CNavMesh* mesh = nullptr;
    static inline bool loaded = false;
};

// Street points of the box city (its blocks stand in a 2000 grid, the streets
// run along its lines) and one on a roof, whose block has no way down.
struct SNamedPoint {
    const char* name;
    Vec3 point;
};
// The tests pick points by index: 0, 1, 2 and 4 are streets, and 6 has to stay the roof. The order
// also sets the order of lines in the golden text, so an added or moved point needs a new golden
// and a new count of street pairs.
const SNamedPoint kCityPoints[] = {
    {"hero start", {1950.0f, 1300.0f, 0.0f}},
    {"south-west corner", {150.0f, 150.0f, 0.0f}},
    {"middle crossing", {8000.0f, 8000.0f, 0.0f}},
    {"east street", {16000.0f - 150.0f, 5000.0f, 0.0f}},
    {"north-east crossing", {14000.0f, 14000.0f, 0.0f}},
    {"north street", {7000.0f, 16000.0f - 150.0f, 0.0f}},
    {"roof of block (3, 0)", {7000.0f, 1000.0f, 3000.0f}},
};

TEST_F(NavMeshDemoCity, StreetPointsFindPathsWithinTheSearchBox) {
    const Vec3 start = kCityPoints[1].point;
    const Vec3 end = kCityPoints[2].point;
    Vec3 path[CNavMesh::kMaxPathPoints];
    // The lifts bracket the height of the search box: 300 units still reach the street and 500
    // don't, so its limit lies between 3 and 5 in Detour's units. The -300 shows that it reaches
    // upwards as well as downwards.
    struct Case {
        float lift;  // world units above the street
        bool found;
    } cases[] = {{0.0f, true}, {300.0f, true}, {-300.0f, true}, {500.0f, false}, {2000.0f, false}};
    for (const Case& c : cases) {
        const Vec3 lifted(start.x, start.y, start.z + c.lift);
        const int32_t count = mesh->FindPath(lifted, end, path, CNavMesh::kMaxPathPoints);
        EXPECT_EQ(count > 0, c.found) << "start " << c.lift << " above the street";
        if (count > 0) {
            // The path starts on the street under the point and ends at the goal.
            EXPECT_NEAR(path[0].x, start.x, 1.0f);
            EXPECT_NEAR(path[0].y, start.y, 1.0f);
            // The height has a wider margin than x and y because Recast rounds surfaces to its
            // cells, so the mesh may lie a little off the street.
            EXPECT_NEAR(path[0].z, 0.0f, 30.0f);
            EXPECT_NEAR(path[count - 1].x, end.x, 1.0f);
            EXPECT_NEAR(path[count - 1].y, end.y, 1.0f);
        }
    }
}

TEST_F(NavMeshDemoCity, TheMaximumBoundsThePointsWritten) {
    const Vec3 start = kCityPoints[1].point;
    const Vec3 end = kCityPoints[4].point;
    // The array is longer than the largest path, so the calls below can be given a wrong maximum
    // without the test itself being short of room for a full path.
    Vec3 path[CNavMesh::kMaxPathPoints + 8];
    const int32_t whole = mesh->FindPath(start, end, path, CNavMesh::kMaxPathPoints);
    ASSERT_GE(whole, 3);
    // As `whole` is at least 3, each of these maxima is below it, so the path has to be cut and
    // the result is exactly the maximum. A `whole` of 3 just tries 2 twice.
    for (int32_t max : {1, 2, whole - 1}) {
        EXPECT_EQ(mesh->FindPath(start, end, path, max), max);
    }
    // This maximum is more than the array holds. The same count as before shows that the path's
    // own length, and not the caller's number, decides how much is written.
    EXPECT_EQ(mesh->FindPath(start, end, path, 100000), whole);
    // A maximum of zero or less is answered as no path, the same result as for a goal that can't
    // be found.
    EXPECT_EQ(mesh->FindPath(start, end, path, 0), 0);
    EXPECT_EQ(mesh->FindPath(start, end, path, -4), 0);
}

TEST_F(NavMeshDemoCity, PointsOffTheMeshFindNoPath) {
    Vec3 path[CNavMesh::kMaxPathPoints];
    const Vec3 street = kCityPoints[0].point;
    // Beyond the city, inside a tower, far below the ground, and points
    // that are no numbers or beyond what Detour squares.
    const float nan = std::nanf("");
    // Why these miss: the tower point is 1500 units below the roof at 3000 and 1500 above the
    // ground, further than the search box reaches either way. 3.0e38 is a finite float, but its
    // square overflows to infinity. Each point is tried as goal and as start, since both ends have
    // to be placed on the mesh.
    for (const Vec3& off : {Vec3(-2000.0f, -2000.0f, 0.0f), Vec3(7000.0f, 1000.0f, 1500.0f),
                            Vec3(8000.0f, 8000.0f, -5000.0f), Vec3(nan, 1000.0f, 0.0f),
                            Vec3(8000.0f, 8000.0f, nan), Vec3(3.0e38f, 1000.0f, 0.0f)}) {
        EXPECT_EQ(mesh->FindPath(street, off, path, CNavMesh::kMaxPathPoints), 0);
        EXPECT_EQ(mesh->FindPath(off, street, path, CNavMesh::kMaxPathPoints), 0);
    }
}

// Draws the tiles' polygons top-down over the city (ground grey, raised
// polygons blue by height) and the paths in red.
class CPathPicture {
public:
    static constexpr int kSide = 512;
    // The picture covers world x and y from 0 to 16000, so one pixel is 16000 / 512 = 31.25 units
    // wide.
    static constexpr float kWorldSide = 16000.0f;
    // Colours are copied into the image as four bytes, so on a little-endian machine this lands as
    // E0, 20, 20, FF, which is red 224, green 32, blue 32 and opaque.
    static constexpr uint32_t kPathColour = 0xFF2020E0u;  // 0xAABBGGRR

    CPathPicture() {
        image.width = kSide;
        image.height = kSide;
        // After this and the loop over every fourth byte the picture is opaque black, 0xFF000000,
        // the value that the test takes to mean that no polygon was drawn there.
        image.rgba.assign(size_t(kSide) * kSide * 4, 0);
        for (size_t i = 3; i < image.rgba.size(); i += 4) {
            image.rgba[i] = 255;
        }
    }

    // The height is in Detour's units. At 30 the blue is 120 + 120 = 240, which gives 0xFFF04040;
    // from 33.75 on it stays at 255, so taller roofs look alike. The grey branch also takes
    // negative heights, which keeps them out of the unsigned conversion.
    static uint32_t PolygonColour(float height) {
        if (height < 0.5f) {
            return 0xFF808080u;
        }
        const auto blue = uint32_t(std::min(255.0f, 120.0f + height * 4.0f));
        return 0xFF000000u | (blue << 16) | 0x00004040u;
    }

    void DrawMesh(const dtNavMesh& mesh) {
        // getMaxTiles counts slots and not loaded tiles, and a free slot has no header, so the
        // loop has to step over those.
        for (int t = 0; t < mesh.getMaxTiles(); ++t) {
            const dtMeshTile* tile = mesh.getTile(t);
            if (tile == nullptr || tile->header == nullptr) {
                continue;
            }
            for (int p = 0; p < tile->header->polyCount; ++p) {
                const dtPoly& poly = tile->polys[p];
                // The polygon of an off-mesh connection is only a segment between two points and
                // has no area to fill.
                if (poly.getType() != DT_POLYTYPE_GROUND) {
                    continue;
                }
                Vec3 corners[DT_VERTS_PER_POLYGON];
                for (int v = 0; v < poly.vertCount; ++v) {
                    // A polygon stores indices and the tile stores three floats for each vertex,
                    // so index 5 starts at float 15.
                    const float* d = &tile->verts[poly.verts[v] * 3];
                    corners[v] = CNavMesh::ToWorld({d[0], d[1], d[2]});
                }
                // The whole polygon takes the colour of its first corner's height, so a sloping
                // one isn't shaded. The factor turns world units back into the units that
                // PolygonColour works in.
                FillConvex(corners, poly.vertCount, PolygonColour(corners[0].z * 0.01f));
            }
        }
    }

    void DrawPath(const Vec3* points, int32_t count) {
        for (int32_t i = 0; i + 1 < count; ++i) {
            // Steps of about 10 units are under a third of a pixel, so the line has no gaps. The
            // minimum of one keeps two equal points from dividing by zero. With 25 units there are
            // 2.5 steps, drawn at 0, 0.4 and 0.8 of the way; the 5 units left are covered by the
            // dot's width or by the next segment.
            const float steps = std::max(1.0f, points[i].getDistanceFrom(points[i + 1]) / 10.0f);
            for (float s = 0.0f; s <= steps; s += 1.0f) {
                const Vec3 at = points[i] + (points[i + 1] - points[i]) * (s / steps);
                Plot(at, kPathColour);
            }
        }
    }

    // The pixel over a world point.
    uint32_t At(const Vec3& world) const {
        // Image rows run downwards and world y runs upwards, so the row is turned over: (8000,
        // 8000) is column 256 and row 511 - 256 = 255. There is no clipping here as there is in
        // Set, so the point has to lie inside the city.
        return image.Pixel(int(world.x / kWorldSide * kSide),
                           kSide - 1 - int(world.y / kWorldSide * kSide));
    }

    platform::Image image;

private:
    void Set(int x, int y, uint32_t colour) {
        // Dots at the rim and polygons that reach past the city give pixels outside the picture;
        // those are dropped before the index is worked out.
        if (x < 0 || y < 0 || x >= kSide || y >= kSide) {
            return;
        }
        std::memcpy(&image.rgba[(size_t(y) * kSide + size_t(x)) * 4], &colour, 4);
    }

    void Plot(const Vec3& world, uint32_t colour) {
        const int x = int(world.x / kWorldSide * kSide);
        const int y = kSide - 1 - int(world.y / kWorldSide * kSide);
        // A dot is three pixels across, about 94 world units, so the rounding of a path point to
        // its pixel can't make the colour tests at that point miss.
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                Set(x + dx, y + dy, colour);
            }
        }
    }

    // Pixel centres inside the polygon (either winding) take the colour.
    void FillConvex(const Vec3* corners, int count, uint32_t colour) {
        // Only the pixels of the bounding box are tested, which keeps the cost down to the
        // polygon's own size.
        float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
        for (int i = 1; i < count; ++i) {
            minX = std::min(minX, corners[i].x);
            maxX = std::max(maxX, corners[i].x);
            minY = std::min(minY, corners[i].y);
            maxY = std::max(maxY, corners[i].y);
        }
        const float pixel = kWorldSide / kSide;
        for (int py = int(minY / pixel); py <= int(maxY / pixel); ++py) {
            for (int px = int(minX / pixel); px <= int(maxX / pixel); ++px) {
                // The half takes the pixel's centre: column 10 is tested at 10.5 * 31.25 =
                // 328.125.
                const float x = (float(px) + 0.5f) * pixel;
                const float y = (float(py) + 0.5f) * pixel;
                bool positive = false;
                bool negative = false;
                for (int i = 0; i < count; ++i) {
                    const Vec3& a = corners[i];
                    const Vec3& b = corners[(i + 1) % count];
                    // The sign tells on which side of the edge from `a` to `b` the centre lies.
                    // Inside a convex outline it is the same for all edges, whichever way the
                    // corners run.
                    const float cross = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
                    positive = positive || cross > 0.0f;
                    negative = negative || cross < 0.0f;
                }
                // A centre exactly on an edge gives zero, sets neither flag and counts as inside.
                // Neighbouring polygons therefore leave no seam between them; where both cover a
                // pixel, the later one keeps it.
                if (!(positive && negative)) {
                    Set(px, kSide - 1 - py, colour);
                }
            }
        }
    }
};

std::string RgbHex(const platform::Image& image) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < image.rgba.size(); ++i) {
        // Alpha is left out because the Pillow side converts to RGB, and the digits are lower case
        // as Python's hex() writes them, so the two strings can be compared directly.
        if (i % 4 == 3) {
            continue;
        }
        out += digits[image.rgba[i] >> 4];
        out += digits[image.rgba[i] & 15];
    }
    return out;
}

// The pixels of a PNG as Pillow reads them, as RGB bytes in hex.
std::string PillowRgb(const std::string& path) {
    const std::string command =
        "/usr/bin/python3 -c \"import sys; from PIL import Image; "
        "sys.stdout.write(Image.open(sys.argv[1]).convert('RGB')"
        ".tobytes().hex())\" '" +
        path + "'";
    std::string out;
    // The exit status isn't looked at. If Python or Pillow fails, the text comes back empty or
    // short and the caller's comparison with the picture fails.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        // The text is over a million and a half characters long (512 * 512 pixels of six digits),
        // so it is gathered in pieces until the pipe ends.
        while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
            out.append(buffer, n);
        }
        pclose(pipe);
    }
    return out;
}

TEST_F(NavMeshDemoCity, PathsBetweenFixedPointsMatchTheGoldenAndThePicture) {
    CPathPicture picture;
    // The colours of the mesh are tested before any path is drawn, because the red lines go over
    // the polygons and could cover the points that are looked up.
    picture.DrawMesh(*mesh->GetDetourMesh());
    // The streets are ground, a low block's roof is raised, and a pillar
    // with the walk around it that a character keeps off is nothing.
    const uint32_t ground = CPathPicture::PolygonColour(0.0f);
    EXPECT_EQ(picture.At({16000.0f - 150.0f, 9000.0f, 0.0f}), ground);
    EXPECT_EQ(picture.At({150.0f, 12000.0f, 0.0f}), ground);
    const uint32_t roof = picture.At({9000.0f, 1000.0f, 0.0f});
    EXPECT_NE(roof, ground);
    EXPECT_NE(roof, 0xFF000000u);
    EXPECT_EQ(picture.At({1750.0f, 2600.0f, 0.0f}), 0xFF000000u);

    std::ostringstream text;
    Vec3 path[CNavMesh::kMaxPathPoints];
    int32_t found = 0;
    for (const SNamedPoint& from : kCityPoints) {
        for (const SNamedPoint& to : kCityPoints) {
            // The same point is told by its address. Seven points leave 7 * 6 = 42 ordered pairs,
            // and as many lines in the golden text.
            if (&from == &to) {
                continue;
            }
            const int32_t count =
                mesh->FindPath(from.point, to.point, path, CNavMesh::kMaxPathPoints);
            text << from.name << " -> " << to.name << ": " << count;
            for (int32_t i = 0; i < count; ++i) {
                char point[64];
                // Rounding to whole world units keeps tiny float differences out of the golden
                // text.
                std::snprintf(point, sizeof(point), " (%.0f %.0f %.0f)", double(path[i].x),
                              double(path[i].y), double(path[i].z));
                text << point;
            }
            text << "\n";
            // A street point reaches every other street point, each path
            // ending on its goal; the roof has no way down, so a path
            // between it and the street ends as near as it gets.
            const bool street = &from != &kCityPoints[6] && &to != &kCityPoints[6];
            // A positive count alone doesn't mean arrival: FindPath also returns a path that stops
            // short of a goal it can't reach. The last point has to be compared with the goal, as
            // here.
            if (street && count > 0 && PlaneDistance(path[count - 1], to.point) < 1.0f) {
                ++found;
            }
            if (!street && count > 0) {
                EXPECT_GT(PlaneDistance(path[count - 1], to.point), 400.0f)
                    << from.name << " -> " << to.name;
            }
            picture.DrawPath(path, count);
        }
    }
    // Of the 42 pairs 12 have the roof at one end, which leaves 30 between streets.
    EXPECT_EQ(found, 6 * 5);
    EXPECT_EQ(picture.At({8000.0f, 8000.0f, 0.0f}), CPathPicture::kPathColour);
    EXPECT_EQ(picture.At(kCityPoints[0].point), CPathPicture::kPathColour);

    const std::string golden = KQ_NAVMESH_GOLDEN;
    // The golden is written before it is read, so a run that takes a new one compares the text
    // with itself. The stream closes at the end of the statement, which puts the text on disk in
    // time.
    if (const char* write = std::getenv("VERTIX_WRITE_GOLDEN");
        write != nullptr && std::string(write) == "1") {
        std::ofstream(golden) << text.str();
    }
    std::ifstream in(golden);
    std::stringstream expected;
    // If the golden can't be opened, `expected` stays empty and the comparison fails.
    expected << in.rdbuf();
    EXPECT_EQ(text.str(), expected.str());

    // This is an ASSERT so that Pillow isn't given a picture left by an earlier run when the
    // writing fails.
    ASSERT_TRUE(platform::WritePng(KQ_NAVMESH_PICTURE, picture.image));
    EXPECT_EQ(PillowRgb(KQ_NAVMESH_PICTURE), RgbHex(picture.image));
}

TEST_F(NavMeshDemoCity, TheDemoTilesPassTheChecksAndBrokenCopiesDoNot) {
    const std::vector<uint8_t> tile = ReadFile(fs::path(KQ_NAVMESH_DIR) / "level_01_50_50.nav");
    ASSERT_GT(tile.size(), sizeof(dtMeshHeader));
    std::string error;
    EXPECT_TRUE(CNavMesh::CheckTile(tile.data(), tile.size(), &error)) << error;
    dtMeshHeader header;
    std::memcpy(&header, tile.data(), sizeof(header));
    // The tree case below overwrites node 0, so the tile must have one.
    ASSERT_GT(header.bvNodeCount, 0);
    // A Detour tile is its header, vertices, polygons, links, detail meshes, detail vertices,
    // detail triangles and search tree, in that order. Each section starts at a multiple of four:
    // (n + 3) & ~3 leaves 100 as it is and turns 101 into 104. A vertex takes three floats, 12
    // bytes, and a detail triangle 4 bytes.
    const size_t polys = ((sizeof(dtMeshHeader) + 3) & ~size_t{3}) +
                         ((size_t(header.vertCount) * 12 + 3) & ~size_t{3});
    const size_t detailMeshes = polys + size_t(header.polyCount) * sizeof(dtPoly) +
                                size_t(header.maxLinkCount) * sizeof(dtLink);
    const size_t bvTree = detailMeshes + size_t(header.detailMeshCount) * sizeof(dtPolyDetail) +
                          ((size_t(header.detailVertCount) * 12 + 3) & ~size_t{3}) +
                          size_t(header.detailTriCount) * 4;
    // Byte 0 belongs to the magic number and byte 4 is the low byte of the version, the header's
    // second integer. The cut of 4 bytes is the smallest that the rounding of sections can't hide,
    // and 8 bytes hold just the magic and the version, so that copy must be refused before the
    // rest of the header is read.
    const SpoilCase cases[] = {
        {"magic", [](auto& b) { b[0] ^= 0xFF; }, "not a Detour tile"},
        {"version", [](auto& b) { b[4] = 6; }, "tile version 6"},
        {"cut", [](auto& b) { b.resize(b.size() - 4); }, "the header's counts need"},
        {"header only", [](auto& b) { b.resize(sizeof(dtMeshHeader)); },
         "the header's counts need"},
        {"short", [](auto& b) { b.resize(8); }, "shorter than a tile header"},
        {"no links",
         [](auto& b) {
             // Without links the counts need fewer bytes than the tile has, so the size check
             // doesn't catch this copy and a check of its own must.
             const int32_t none = 0;
             std::memcpy(&b[offsetof(dtMeshHeader, maxLinkCount)], &none, 4);
         },
         "no room for links"},
        {"vertex not a number",
         [&](auto& b) {
             // Offset 4 behind the header is the y of the first vertex; the next case takes its z
             // at offset 8. A NaN fails every ordered comparison, so a range check has to be
             // written so that it is refused too.
             const float nan = std::nanf("");
             std::memcpy(&b[((sizeof(dtMeshHeader) + 3) & ~size_t{3}) + 4], &nan, 4);
         },
         "a vertex of the tile is out of range"},
        {"vertex far away",
         [&](auto& b) {
             const float far = 3.0e38f;
             std::memcpy(&b[((sizeof(dtMeshHeader) + 3) & ~size_t{3}) + 8], &far, 4);
         },
         "a vertex of the tile is out of range"},
        {"no detail triangles",
         [&](auto& b) {
             const uint8_t none = 0;
             std::memcpy(&b[detailMeshes + offsetof(dtPolyDetail, triCount)], &none, 1);
         },
         "has no detail triangles"},
        {"no outline",
         [&](auto& b) {
             // The fourth byte of a detail triangle holds flags that mark which of its edges lie
             // on the polygon's outline. All triangles of polygon 0 are cleared: with base 0 and
             // count 2 those are bytes 3 and 7 of the section. The section's start is found by
             // going back from the tree, which follows it.
             uint32_t base = 0;
             uint8_t count = 0;
             std::memcpy(&base, &b[detailMeshes + offsetof(dtPolyDetail, triBase)], 4);
             std::memcpy(&count, &b[detailMeshes + offsetof(dtPolyDetail, triCount)], 1);
             const size_t tris = bvTree - ((size_t(header.detailTriCount) * 4 + 3) & ~size_t{3});
             for (uint32_t t = base; t < base + count; ++t) {
                 b[tris + t * 4 + 3] = 0;
             }
         },
         "polygon 0 has no outline"},
        {"vertex",
         [&](auto& b) {
             // Vertices are numbered from 0, so the count itself is the first index beyond them.
             const uint16_t beyond = uint16_t(header.vertCount);
             std::memcpy(&b[polys + offsetof(dtPoly, verts)], &beyond, 2);
         },
         "names a vertex beyond"},
        {"neighbour",
         [&](auto& b) {
             // Detour stores a neighbour as its index plus one, with 0 for none. In a tile of 10
             // polygons 10 therefore still names the last one, and 11 is the first value that is
             // wrong.
             const uint16_t beyond = uint16_t(header.polyCount + 1);
             std::memcpy(&b[polys + offsetof(dtPoly, neis)], &beyond, 2);
         },
         "names a neighbour beyond"},
        {"detail",
         [&](auto& b) {
             const uint32_t beyond = uint32_t(header.detailTriCount);
             std::memcpy(&b[detailMeshes + offsetof(dtPolyDetail, triBase)], &beyond, 4);
         },
         "detail mesh lies beyond"},
        {"tree",
         [&](auto& b) {
             // A negative value in a tree node tells how many nodes to skip when its box is
             // missed. From node 0 a skip of the full count lands exactly on the end, so one more
             // is needed to go past it.
             const int32_t beyond = -(header.bvNodeCount + 1);
             std::memcpy(&b[bvTree + offsetof(dtBVNode, i)], &beyond, 4);
         },
         "points beyond the tile"},
    };
    ExpectSpoiltTilesRefused(tile, cases);
}

// --- Lists and tiles written here ---

class NavMeshFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is named after the test and the process, so tests run in parallel by several
        // processes don't write into each other's folder.
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        root = fs::temp_directory_path() /
               (std::string("navmesh_") + info->name() + "_" + std::to_string(getpid()));
        fs::create_directories(root);
        files = std::make_unique<FolderFiles>(root);
    }
    void TearDown() override {
        // The file system goes first, so none is left open on a folder that no longer exists.
        files.reset();
        fs::remove_all(root);
    }

    // The tile is built by Recast at the first call and kept for the program. It is handed out
    // const, and a test that wants a spoilt one takes a copy.
    static const std::vector<uint8_t>& TileA() {
        static const std::vector<uint8_t> tile = FloorTile(50, 50);
        return tile;
    }
    static const std::vector<uint8_t>& TileB() {
        static const std::vector<uint8_t> tile = FloorTile(51, 50);
        return tile;
    }
    void WriteList(const std::vector<std::string>& names) {
        WriteText(root / "list.xml", kqtools::NavTileList(names));
    }

    fs::path root;
    std::unique_ptr<FolderFiles> files;
};

TEST_F(NavMeshFiles, ReadFileListAnswersOnlyForAListWithItsRoot) {
    // The names are added after what the vector already holds, hence the "kept" in front. An
    // nv_file without a file_name gives an empty entry and a.txt comes through as well, so sorting
    // out what is a tile is left to the loading; other elements such as note are passed over.
    struct Case {
        const char* text;  // null: no file
        bool read;
        std::vector<std::string> names;
    } cases[] = {
        {nullptr, false, {}},
        {"", false, {}},
        {"<nav_mesh_files><nv_file file_name=\"a.nav\"/>", false, {}},
        {"<other><nv_file file_name=\"a.nav\"/></other>", false, {}},
        {"<nav_mesh_files/>", true, {"kept"}},
        {"<?xml version=\"1.0\"?>\n<nav_mesh_files>\n<nv_file file_name=\"b.nav\"/>\n"
         "<note file_name=\"x.nav\"/><nv_file/><nv_file file_name=\"a.txt\"/>"
         "<nv_file file_name=\"a.nav\"/></nav_mesh_files>",
         true,
         {"kept", "b.nav", "", "a.txt", "a.nav"}},
    };
    for (const Case& c : cases) {
        fs::remove(root / "list.xml");
        if (c.text != nullptr) {
            WriteText(root / "list.xml", c.text);
        }
        std::vector<std::string> names{"kept"};
        EXPECT_EQ(CNavMesh::ReadFileList("list.xml", names), c.read) << (c.text ? c.text : "none");
        if (c.read) {
            EXPECT_EQ(names, c.names);
        } else {
            // A failed read leaves the vector as it was, even for the list without an end tag,
            // whose first entry could already have been read.
            EXPECT_EQ(names, std::vector<std::string>{"kept"});
        }
    }
}

TEST_F(NavMeshFiles, AListWithoutTilesLoadsNothingAndSucceeds) {
    WriteText(root / "a.txt", "not a tile");
    WriteFile(root / "empty.nav", {});
    // The readme is listed but not written, so the loading can succeed only if names that aren't
    // tiles are passed over without being opened. The empty .nav file counts as no tile and not as
    // a malformed one.
    WriteList({"a.txt", "readme", "empty.nav"});
    CNavMesh mesh;
    EXPECT_TRUE(mesh.Load("list.xml")) << mesh.LastError();
    EXPECT_EQ(mesh.GetTileCount(), 0);
    Vec3 path[4];
    EXPECT_EQ(mesh.FindPath(WorldAt(10, 10), WorldAt(20, 20), path, 4), 0);
}

TEST_F(NavMeshFiles, AMissingListLoadsNoTileAndSaysSo) {
    CNavMesh mesh;
    ASSERT_TRUE(mesh.CreateNavMesh());
    EXPECT_FALSE(mesh.Load("absent.xml"));
    EXPECT_NE(mesh.LastError().find("cannot read the tile list absent.xml"), std::string::npos);
    EXPECT_EQ(mesh.GetTileCount(), 0);
}

TEST_F(NavMeshFiles, PathsCrossFromTileToTile) {
    WriteFile(root / "a.nav", TileA());
    WriteFile(root / "b.nav", TileB());
    WriteList({"a.nav", "b.nav"});
    CNavMesh mesh;
    ASSERT_TRUE(mesh.Load("list.xml")) << mesh.LastError();
    EXPECT_EQ(mesh.GetTileCount(), 2);
    Vec3 path[CNavMesh::kMaxPathPoints];
    // x 100 lies in the first tile and x 300 in the second, so the path exists only if Detour
    // links the two at their border. The goal in world units is (30000, 12000).
    const int32_t count = mesh.FindPath(WorldAt(100, 100), WorldAt(300, 120), path, 16);
    ASSERT_GE(count, 2);
    EXPECT_NEAR(path[count - 1].x, 30000.0f, 1.0f);
    EXPECT_NEAR(path[count - 1].y, 12000.0f, 1.0f);
}

// The debug view's edges of a floor over two tiles: every polygon edge once
// (an edge two polygons share, in one tile or across the tiles' seam, is
// not given twice), and the edges no polygon shares close round the floor:
// each of their corners ends two of them (a seam edge taken for a border,
// or a border left out, would leave a corner with one or three).
TEST_F(NavMeshFiles, DrawGivesEveryEdgeOnceAndTheBordersCloseRoundTheFloor) {
    class CEdges : public CNavMesh::IEdgeSink {
    public:
        void NavEdge(const Vec3& from, const Vec3& to, bool border) override {
            // Corners are compared as whole world units, so the same corner given by two tiles
            // with a small float difference is still one point.
            auto key = [](const Vec3& p) {
                return std::make_pair(std::lround(p.x), std::lround(p.y));
            };
            const auto a = key(from), b = key(to);
            // The smaller end goes first, so an edge given once in each direction becomes the same
            // entry.
            edges.insert(a < b ? std::make_pair(a, b) : std::make_pair(b, a));
            ++given;
            if (border) {
                ++borderEnds[a];
                ++borderEnds[b];
            }
        }
        using Point = std::pair<long, long>;
        // A set drops repeats while `given` counts every call, so the two sizes agree only if no
        // edge came twice.
        std::set<std::pair<Point, Point>> edges;
        std::map<Point, int> borderEnds;
        int32_t given = 0;
    };
    // A mesh that was never loaded must be drawable too, and gives no edges.
    CNavMesh empty;
    CEdges none;
    EXPECT_EQ(empty.Draw(none), 0);

    WriteFile(root / "a.nav", TileA());
    WriteFile(root / "b.nav", TileB());
    WriteList({"a.nav", "b.nav"});
    CNavMesh mesh;
    ASSERT_TRUE(mesh.Load("list.xml")) << mesh.LastError();
    CEdges drawn;
    EXPECT_EQ(mesh.Draw(drawn), drawn.given);
    EXPECT_GT(drawn.given, 4);
    EXPECT_EQ(drawn.edges.size(), static_cast<size_t>(drawn.given));
    ASSERT_FALSE(drawn.borderEnds.empty());
    for (const auto& [corner, ends] : drawn.borderEnds) {
        EXPECT_EQ(ends, 2) << "border corner (" << corner.first << ", " << corner.second << ")";
    }
}

TEST_F(NavMeshFiles, ABadTileStopsTheLoadingAndTheTilesBeforeItStay) {
    std::vector<uint8_t> cut = TileB();
    // Half a tile still holds a whole header, so it is the counts that don't fit and not the
    // header that is missing.
    cut.resize(cut.size() / 2);
    std::vector<uint8_t> foreign = TileB();
    foreign[0] = 'X';
    struct Case {
        const char* second;  // what the second entry holds; null: no file
        std::vector<uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {nullptr, {}, "cannot open the tile b.nav"},
        {"cut", cut, "the tile b.nav is malformed: the header's counts need"},
        {"foreign", foreign, "the tile b.nav is malformed: not a Detour tile"},
        // Two tiles in one place: Detour refuses the second.
        {"twice", TileA(), "the mesh refuses tile (50, 50, layer 0): its place is taken"},
    };
    for (const Case& c : cases) {
        // Each round starts without b.nav, so a case with no second file can't pick up the one of
        // an earlier round.
        fs::remove(root / "b.nav");
        WriteFile(root / "a.nav", TileA());
        if (c.second != nullptr) {
            WriteFile(root / "b.nav", c.bytes);
        }
        // The tile after the bad one is never read.
        WriteFile(root / "c.nav", TileB());
        WriteList({"a.nav", "b.nav", "c.nav"});
        CNavMesh mesh;
        EXPECT_FALSE(mesh.Load("list.xml")) << (c.second ? c.second : "missing");
        EXPECT_NE(mesh.LastError().find(c.reason), std::string::npos) << mesh.LastError();
        EXPECT_EQ(mesh.GetTileCount(), 1);
        Vec3 path[CNavMesh::kMaxPathPoints];
        EXPECT_GE(mesh.FindPath(WorldAt(50, 50), WorldAt(150, 150), path, 16), 2);
        // These points lie on the tile in c.nav, which is whole. One tile in the mesh and no path
        // here show that the loading stopped at the bad entry and didn't just skip it.
        EXPECT_EQ(mesh.FindPath(WorldAt(250, 50), WorldAt(350, 150), path, 16), 0);
    }
}

// Detour's own tiles with an off-mesh connection pass and load; spoilt
// copies of one are refused before Detour links or searches them (Detour is
// not built with the sanitizers, so an overread inside it goes unseen).
TEST(NavMeshConnections, ATileWithAConnectionLoadsAndSpoiltOnesAreRefused) {
    const std::vector<uint8_t> tile = StripTile(50, 50, 4, true);
    dtMeshHeader header;
    ASSERT_GE(tile.size(), sizeof(header));
    std::memcpy(&header, tile.data(), sizeof(header));
    ASSERT_EQ(header.offMeshConCount, 1);
    ASSERT_GT(header.bvNodeCount, 0);
    std::string error;
    ASSERT_TRUE(CNavMesh::CheckTile(tile.data(), tile.size(), &error)) << error;
    {
        std::vector<CNavTileBuffer> tiles;
        tiles.push_back(TileBuffer(tile));
        CNavMesh mesh;
        EXPECT_TRUE(mesh.AddTiles(tiles)) << mesh.LastError();
        EXPECT_EQ(mesh.GetTileCount(), 1);
    }
    const size_t polys = ((sizeof(dtMeshHeader) + 3) & ~size_t{3}) +
                         ((size_t(header.vertCount) * 12 + 3) & ~size_t{3});
    // Ground polygons come first and those of connections after them, starting at offMeshBase.
    const size_t connectionPoly = polys + size_t(header.offMeshBase) * sizeof(dtPoly);
    const size_t bvTree = polys + size_t(header.polyCount) * sizeof(dtPoly) +
                          size_t(header.maxLinkCount) * sizeof(dtLink) +
                          size_t(header.detailMeshCount) * sizeof(dtPolyDetail) +
                          ((size_t(header.detailVertCount) * 12 + 3) & ~size_t{3}) +
                          size_t(header.detailTriCount) * 4;
    // The connections are the last section, right behind the tree.
    const size_t connections = bvTree + size_t(header.bvNodeCount) * sizeof(dtBVNode);
    auto setHeaderFloat = [](std::vector<uint8_t>& b, size_t offset, float value) {
        std::memcpy(&b[offset], &value, 4);
    };
    const SpoilCase cases[] = {
        {"tree leaf names the connection",
         [&](auto& b) {
             // A value of zero or more makes a tree node a leaf and names its polygon. The tree is
             // for ground polygons, so a leaf with the index of the connection's polygon has to be
             // refused.
             const int32_t leaf = header.offMeshBase;
             std::memcpy(&b[bvTree + offsetof(dtBVNode, i)], &leaf, 4);
         },
         "names a connection"},
        {"connection names a ground polygon",
         [&](auto& b) {
             // Polygon 0 is one of the strip's triangles, while a connection has to point at its
             // own two-cornered polygon.
             const unsigned short ground = 0;
             std::memcpy(&b[connections + offsetof(dtOffMeshConnection, poly)], &ground, 2);
         },
         "names no connection polygon"},
        {"connection polygon of three corners",
         [&](auto& b) { b[connectionPoly + offsetof(dtPoly, vertCount)] = 3; }, "has 3 corners"},
        {"climb not a number",
         [&](auto& b) { setHeaderFloat(b, offsetof(dtMeshHeader, walkableClimb), std::nanf("")); },
         "bounds are out of range"},
        {"tree quantisation past 16 bits",
         [&](auto& b) { setHeaderFloat(b, offsetof(dtMeshHeader, bvQuantFactor), 1.0e9f); },
         "bounds are out of range"},
        {"bounds inside out",
         [&](auto& b) { setHeaderFloat(b, offsetof(dtMeshHeader, bmin) + 4, 2.0f); },
         "bounds are out of range"},
        {"tile place past the range",
         [&](auto& b) {
             const int32_t far = 1 << 30;
             std::memcpy(&b[offsetof(dtMeshHeader, x)], &far, 4);
         },
         "place is out of range"},
        {"connections after the polygons",
         [&](auto& b) {
             const int32_t after = header.polyCount + 1;
             std::memcpy(&b[offsetof(dtMeshHeader, offMeshBase)], &after, 4);
         },
         "connections begin after its polygons"},
    };
    ExpectSpoiltTilesRefused(tile, cases);
}

// Debian's Detour keeps 32-bit references: with the largest grid the tiles
// and their polygons would leave the salt too few bits, so the mesh is sized
// for the tiles it gets and refuses more than 22 bits of tile and polygon.
TEST(NavMeshLimits, TheMeshIsSizedForItsTilesWithinTheReferenceBits) {
    // Detour fails the setup when fewer than 10 of the 32 bits are left for the salt, which is
    // where the limit of 22 for tile and polygon together comes from.
    dtNavMesh largest;
    dtNavMeshParams params{};
    params.tileWidth = navmesh_format::kTileWidth;
    params.tileHeight = navmesh_format::kTileHeight;
    params.maxTiles = navmesh_format::kMaxTiles;
    params.maxPolys = navmesh_format::kMaxPolygonsPerTile;
    EXPECT_TRUE(dtStatusFailed(largest.init(&params)));

    const std::vector<uint8_t> full = StripTile(50, 50, navmesh_format::kMaxPolygonsPerTile);
    std::string error;
    ASSERT_TRUE(CNavMesh::CheckTile(full.data(), full.size(), &error)) << error;
    const std::vector<uint8_t> over = StripTile(50, 50, navmesh_format::kMaxPolygonsPerTile + 1);
    EXPECT_FALSE(CNavMesh::CheckTile(over.data(), over.size(), &error));
    EXPECT_NE(error.find("16385 polygons, more than a tile holds"), std::string::npos) << error;

    // The full tile's 16384 polygons need 14 bits. 256 tiles need 8 more, 22 in all, and just fit;
    // 257 are rounded up to 512 slots, which need 9 bits and make 23.
    struct Case {
        int32_t tiles;  // the full tile and this many minus one small ones
        bool fits;
    } cases[] = {{1, true}, {256, true}, {257, false}};
    for (const Case& c : cases) {
        std::vector<CNavTileBuffer> tiles;
        tiles.push_back(TileBuffer(full));
        for (int32_t i = 1; i < c.tiles; ++i) {
            // The small tiles stand in rows of 64 from x 51 on, so no two share a place and none
            // takes that of the full tile at (50, 50): tile 63 is at (114, 50) and tile 64 at (51,
            // 51).
            tiles.push_back(TileBuffer(StripTile(51 + i % 64, 50 + i / 64, 2)));
        }
        CNavMesh mesh;
        EXPECT_EQ(mesh.AddTiles(tiles), c.fits) << c.tiles << " tiles";
        if (c.fits) {
            EXPECT_EQ(mesh.GetTileCount(), c.tiles);
            EXPECT_EQ(mesh.GetDetourMesh()->getMaxTiles(), int(dtNextPow2(unsigned(c.tiles))));
            // The last polygon of the full tile keeps a reference of its own.
            const dtMeshTile* tile = mesh.GetDetourMesh()->getTileAt(50, 50, 0);
            ASSERT_NE(tile, nullptr);
            // A reference is the tile's base with the polygon's index in its low bits. Index 16383
            // sets all 14 of them, so with one bit too few it would run into the tile's number and
            // name something else.
            const dtPolyRef last = mesh.GetDetourMesh()->getPolyRefBase(tile) |
                                   dtPolyRef(navmesh_format::kMaxPolygonsPerTile - 1);
            const dtMeshTile* found = nullptr;
            const dtPoly* poly = nullptr;
            EXPECT_TRUE(
                dtStatusSucceed(mesh.GetDetourMesh()->getTileAndPolyByRef(last, &found, &poly)));
            EXPECT_EQ(found, tile);
            EXPECT_EQ(poly, &tile->polys[navmesh_format::kMaxPolygonsPerTile - 1]);
        } else {
            // The tiles that fit stay; the one that would pass the bits does not.
            EXPECT_EQ(mesh.GetTileCount(), c.tiles - 1);
            EXPECT_NE(mesh.GetDetourMesh()->getTileAt(50, 50, 0), nullptr);
            EXPECT_NE(mesh.LastError().find("257 tiles of up to 16384 polygons need 23 reference "
                                            "bits, more than 22"),
                      std::string::npos)
                << mesh.LastError();
        }
    }
}

// Tiles the fuzzer found Detour crashing on once the mesh had taken them:
// the checks refuse each before Detour sees it.
TEST(NavMeshReproducers, FuzzedTilesAreRefusedBeforeDetourReadsThem) {
    // The files are counted so that an empty folder fails the test instead of passing with nothing
    // checked.
    int32_t files = 0;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(fs::path(KQ_CITY_TEST_DATA) / "navmesh")) {
        const std::vector<uint8_t> bytes = ReadFile(entry.path());
        std::string error;
        EXPECT_FALSE(CNavMesh::CheckTile(bytes.data(), bytes.size(), &error))
            << entry.path().filename();
        EXPECT_FALSE(error.empty());
        ++files;
    }
    EXPECT_GT(files, 0);
}

}  // namespace
