// Tessellating a shape of 500 generated curved paths at three levels of
// detail: the runtime's tessellator (flattening, joining, GLU, indices into
// mesh sets) beside what a user would write instead, the bare GLU
// tessellator fed the same flattened outlines and collecting triangles into
// one vector. Both must give the same number of triangles covering the same
// area before either is timed. Then the display pass of that shape per
// frame, through the engine render handler on the null video driver: the
// submits, the deferred list's replay and the batching, with the mesh set
// built once before timing.
#include <benchmark/benchmark.h>

#include <GL/glu.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ui/display/generic_character.h"
#include "ui/display/shape_definition.h"
#include "ui/display/shape_tessellator.h"
#include "ui/render/engine_render_handler.h"
#include "ui/script_objects/player_context.h"
#include "vertix/core/const_string.h"
#include "vertix/video/null_driver.h"

namespace {

using swf::Point;

constexpr int kPaths = 500;
// The mesh-set tolerances of a shape drawn at scales 4, 1 and 0.25.
constexpr float kTolerances[3] = {0.1875f, 0.75f, 3.0f};

// 500 closed blobs on a grid, six curved edges each with random bulges;
// every path has its own solid fill, as the pieces of a UI picture do.
swf::ShapeDefinition* generatedShape(bool lines) {
    auto* shape = new swf::ShapeDefinition();
    uint32_t x = 2463534242u;
    auto next = [&x]() {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return static_cast<float>(x % 1000) / 1000.0f;
    };
    shape->fillStyles().resize(kPaths);
    shape->lineStyles().resize(lines ? kPaths : 0);
    for (int i = 0; i < kPaths; ++i) {
        const float cx = static_cast<float>(i % 25) * 1200;
        const float cy = static_cast<float>(i / 25) * 1200;
        swf::ShapePath path;
        path.rightFill = lines ? 0 : i + 1;
        path.lineStyle = lines ? i + 1 : 0;
        constexpr int kEdges = 6;
        Point corners[kEdges];
        for (int k = 0; k < kEdges; ++k) {
            const double a = 2 * 3.14159265358979 * k / kEdges;
            const float r = 300 + 200 * next();
            corners[k] = Point{cx + static_cast<float>(r * std::cos(a)),
                               cy + static_cast<float>(r * std::sin(a))};
        }
        path.startX = corners[0].x;
        path.startY = corners[0].y;
        for (int k = 0; k < kEdges; ++k) {
            const Point& a = corners[k];
            const Point& b = corners[(k + 1) % kEdges];
            const float bulge = 0.2f + 0.6f * next();
            const Point mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
            const Point control{mid.x + (mid.x - cx) * bulge, mid.y + (mid.y - cy) * bulge};
            path.edges.push_back(swf::ShapeEdge{control.x, control.y, b.x, b.y});
        }
        shape->paths().push_back(path);
    }
    return shape;
}

struct Shapes {
    Shapes() : fills(generatedShape(false)), outlines(generatedShape(true)) {}
    swf::RefPtr<swf::ShapeDefinition> fills;
    swf::RefPtr<swf::ShapeDefinition> outlines;
};

const Shapes& shapes() {
    static const Shapes s;
    return s;
}

// The runtime's flattening of every path at a tolerance, as the line
// strips of the same paths give it, in twips and without the closing point.
std::vector<std::vector<GLdouble>> flattenedOutlines(float tolerance) {
    swf::MeshSet set(tolerance);
    swf::tessellateShape(set, *shapes().outlines, tolerance);
    std::vector<std::vector<GLdouble>> out;
    for (const swf::LineStrip* strip : set.layers()[0]->lineStrips) {
        std::vector<GLdouble> xyz;
        for (int32_t i = 0; i + 1 < strip->points.size(); ++i) {
            xyz.insert(xyz.end(), {strip->points[i].x * 20.0, strip->points[i].y * 20.0, 0.0});
        }
        out.push_back(std::move(xyz));
    }
    return out;
}

// What the bare tessellator gives: triangles as one vertex list.
struct BareOutput {
    GLenum type = 0;
    std::vector<const GLdouble*> primitive;
    std::vector<Point> triangles;
    std::vector<GLdouble> combined;
};

void GLAPIENTRY bareBegin(GLenum type, void* data) {
    auto& o = *static_cast<BareOutput*>(data);
    o.type = type;
    o.primitive.clear();
}
void GLAPIENTRY bareVertex(void* vertex, void* data) {
    static_cast<BareOutput*>(data)->primitive.push_back(static_cast<const GLdouble*>(vertex));
}
void GLAPIENTRY bareCombine(GLdouble position[3], void* [4], GLfloat[4], void** out, void* data) {
    // Combined vertices are rare here; a fixed reserve keeps them in place.
    auto& o = *static_cast<BareOutput*>(data);
    if (o.combined.size() + 3 > o.combined.capacity()) {
        std::fprintf(stderr, "bench: more combined vertices than reserved\n");
        std::abort();
    }
    o.combined.insert(o.combined.end(), position, position + 3);
    *out = &o.combined[o.combined.size() - 3];
}
void GLAPIENTRY bareEnd(void* data) {
    auto& o = *static_cast<BareOutput*>(data);
    auto add = [&o](const GLdouble* v) {
        o.triangles.push_back(Point{static_cast<float>(v[0] / 20), static_cast<float>(v[1] / 20)});
    };
    const size_t n = o.primitive.size();
    if (o.type == GL_TRIANGLES) {
        for (size_t i = 0; i + 2 < n; i += 3) {
            add(o.primitive[i]), add(o.primitive[i + 1]), add(o.primitive[i + 2]);
        }
    } else if (o.type == GL_TRIANGLE_STRIP) {
        for (size_t i = 2; i < n; ++i) {
            add(o.primitive[i - 2]), add(o.primitive[i - 1]), add(o.primitive[i]);
        }
    } else if (o.type == GL_TRIANGLE_FAN) {
        for (size_t i = 2; i < n; ++i) {
            add(o.primitive[0]), add(o.primitive[i - 1]), add(o.primitive[i]);
        }
    }
}

class BareTessellator {
public:
    BareTessellator() : tess_(gluNewTess()) {
        gluTessProperty(tess_, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
        gluTessCallback(tess_, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(&bareBegin));
        gluTessCallback(tess_, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&bareVertex));
        gluTessCallback(tess_, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(&bareCombine));
        gluTessCallback(tess_, GLU_TESS_END_DATA, reinterpret_cast<_GLUfuncptr>(&bareEnd));
        output_.combined.reserve(3 * 4096);
    }
    ~BareTessellator() { gluDeleteTess(tess_); }
    BareTessellator(const BareTessellator&) = delete;
    BareTessellator& operator=(const BareTessellator&) = delete;

    const std::vector<Point>& run(std::vector<std::vector<GLdouble>>& outlines) {
        output_.triangles.clear();
        output_.combined.clear();
        for (std::vector<GLdouble>& xyz : outlines) {
            gluTessBeginPolygon(tess_, &output_);
            gluTessBeginContour(tess_);
            for (size_t i = 0; i < xyz.size(); i += 3) {
                gluTessVertex(tess_, &xyz[i], &xyz[i]);
            }
            gluTessEndContour(tess_);
            gluTessEndPolygon(tess_);
        }
        return output_.triangles;
    }

private:
    GLUtesselator* tess_;
    BareOutput output_;
};

double area(const Point& a, const Point& b, const Point& c) {
    return std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
}

// Triangles and the area they cover, from the runtime's mesh set.
void measure(const swf::MeshSet& set, size_t& triangles, double& covered) {
    triangles = 0;
    covered = 0;
    for (const swf::MeshLayer* layer : set.layers()) {
        for (const swf::FillMesh* mesh : layer->meshes) {
            if (mesh == nullptr) {
                continue;
            }
            const auto& v = mesh->triangleVertices;
            const auto& idx = mesh->triangleIndices;
            for (int32_t i = 0; i + 2 < idx.size(); i += 3) {
                covered += area(v[idx[i]], v[idx[i + 1]], v[idx[i + 2]]);
                ++triangles;
            }
        }
    }
}

void checkAgreement(float tolerance) {
    swf::MeshSet set(tolerance);
    swf::tessellateShape(set, *shapes().fills, tolerance);
    size_t ours = 0;
    double ourArea = 0;
    measure(set, ours, ourArea);
    std::vector<std::vector<GLdouble>> outlines = flattenedOutlines(tolerance);
    BareTessellator bare;
    const std::vector<Point>& theirs = bare.run(outlines);
    double theirArea = 0;
    for (size_t i = 0; i + 2 < theirs.size(); i += 3) {
        theirArea += area(theirs[i], theirs[i + 1], theirs[i + 2]);
    }
    if (outlines.size() != kPaths || ours == 0 || ours != theirs.size() / 3 ||
        std::fabs(ourArea - theirArea) > 1e-4 * theirArea) {
        std::fprintf(stderr,
                     "bench: tolerance %g: %zu outlines, %zu triangles (area %g) against %zu "
                     "(area %g)\n",
                     tolerance, outlines.size(), ours, ourArea, theirs.size() / 3, theirArea);
        std::abort();
    }
}

void BM_TessellateShape(benchmark::State& state) {
    const float tolerance = kTolerances[state.range(0)];
    checkAgreement(tolerance);
    for (auto _ : state) {
        swf::MeshSet set(tolerance);
        swf::tessellateShape(set, *shapes().fills, tolerance);
        benchmark::DoNotOptimize(set.layers().data());
    }
    state.SetItemsProcessed(state.iterations() * kPaths);
}
BENCHMARK(BM_TessellateShape)->DenseRange(0, 2);

// The peer gets its outlines already flattened: the runtime flattens inside
// its timed loop, so the peer's side is the lighter one.
void BM_BareGluTessellator(benchmark::State& state) {
    const float tolerance = kTolerances[state.range(0)];
    checkAgreement(tolerance);
    std::vector<std::vector<GLdouble>> outlines = flattenedOutlines(tolerance);
    BareTessellator bare;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bare.run(outlines).data());
    }
    state.SetItemsProcessed(state.iterations() * kPaths);
}
BENCHMARK(BM_BareGluTessellator)->DenseRange(0, 2);

void BM_DisplayPassPerFrame(benchmark::State& state) {
    // The engine's string pools, as the engine's start-up makes them.
    vertix::core::SConstString::TPool::initHeap();
    vertix::core::SConstStringArray::initHeap();
    vertix::Ref<vertix::video::IVideoDriver> driver = vertix::video::createNullDriver(nullptr);
    swf::RenderConfig config;
    config.driver = driver.get();
    swf::EngineRenderHandler handler(config);
    swf::setRenderHandler(&handler);
    swf::RefPtr<swf::PlayerContext> context(new swf::PlayerContext(nullptr));
    {
        swf::RefPtr<swf::ShapeDefinition> shape(generatedShape(false));
        swf::RefPtr<swf::GenericCharacter> instance(
            swf::createGenericCharacter(context.get(), shape.get(), nullptr, 1));
        swf::Matrix scale;
        scale.m00 = scale.m11 = 0.04f;  // the 25 x 20 grid of blobs in 1200 x 960 pixels
        instance->setMatrix(scale);
        auto frame = [&]() {
            handler.setClipRect(swf::Rect{0, 1280, 0, 960});
            handler.beginDisplay(0, 0, 0, 1280, 960, 0, 1280, 0, 960);
            instance->display();
            handler.flushAll();
            handler.endDisplay();
        };
        frame();
        if (shape->meshSets().size() != 1) {
            std::fprintf(stderr, "bench: the first frame built %d mesh sets\n",
                         static_cast<int>(shape->meshSets().size()));
            std::abort();
        }
        for (auto _ : state) {
            frame();
        }
        state.SetItemsProcessed(state.iterations() * kPaths);
    }
    context->releaseScriptObjects();
    swf::setRenderHandler(nullptr);
}
BENCHMARK(BM_DisplayPassPerFrame);

}  // namespace

BENCHMARK_MAIN();
