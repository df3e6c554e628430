// The world's geometry helpers beside GLM (glm::project,
// glm::intersectRayTriangle, glm::orientedAngle) on the same 1M inputs, the
// LOD-group pattern choice beside RE2 (5,000 names x 40 groups, first match
// in priority order) and the physics debug line batch beside one draw per
// line. Every pair first checks that both sides agree (the agreement rate is
// reported as a counter, and a pair that disagrees too often is not timed).
#include <benchmark/benchmark.h>

#define GLM_ENABLE_EXPERIMENTAL
#include <re2/re2.h>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/gtx/intersect.hpp>
#include <glm/gtx/vector_angle.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "geometry_helpers.h"
#include "lod_group_set.h"
#include "physics_debug_lines.h"
#include "platform/gl_context.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/video/gl_functions.h"

namespace {

using vertix::video::gl;

// One input takes 22 floats over the six arrays of Inputs, so a million of them hold about 88 MB
// until the process ends.
constexpr size_t kCount = 1000000;
constexpr float kTwoPi = 6.28318530717958647692f;
constexpr int32_t kWidth = 1024, kHeight = 768;

// A linear congruential step modulo 2^32. The upper 24 bits fit a float exactly and divided by
// 2^24 give a fraction in [0, 1). The caller owns the state, so adding or moving one draw changes
// the inputs that follow it.
float Uniform(uint32_t& state, float low, float high) {
    state = state * 1664525u + 1013904223u;
    return low + (high - low) * static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
}

// Flat arrays: with n floats per input, input i starts at n * i. Both sides of a pair read the
// same floats, so a difference between them comes from the computation and not from the data.
struct Inputs {
    std::vector<float> points;     // 3 per input, in front of the camera
    std::vector<float> triangles;  // 9 per input
    std::vector<float> origins, directions;
    std::vector<float> dirsA, dirsB;  // 2 per input
    SScreenView view;
    glm::mat4 glmView, glmProjection;
};

// Built on the first call and then shared. TimeEachInput makes that call before its timed loop, so
// the building is not measured.
const Inputs& TheInputs() {
    static const Inputs inputs = [] {
        Inputs in;
        uint32_t s = 42;
        // The eye is about 539 units from the origin and the points lie within 235 of it, so even
        // the nearest one is some 300 units away, well beyond the near plane at 10.
        in.glmView = glm::lookAt(glm::vec3(0, -500, 200), glm::vec3(0, 0, 0), glm::vec3(0, 0, 1));
        in.glmProjection = glm::perspective(0.8f, float(kWidth) / kHeight, 10.0f, 100000.0f);
        // The matrices go over as raw floats in GLM's column-major order, with no transposing; a
        // view that read them row by row would fail the projection agreement.
        std::memcpy(in.view.view, glm::value_ptr(in.glmView), sizeof(in.view.view));
        std::memcpy(in.view.projection, glm::value_ptr(in.glmProjection),
                    sizeof(in.view.projection));
        // The same size as the viewport Theirs hands to glm::project; the two have to change
        // together.
        in.view.right = kWidth;
        in.view.bottom = kHeight;
        for (size_t i = 0; i < kCount; ++i) {
            in.points.insert(in.points.end(),
                             {Uniform(s, -150, 150), Uniform(s, -150, 150), Uniform(s, -100, 100)});
            for (int k = 0; k < 9; ++k) {
                in.triangles.push_back(Uniform(s, -1, 1));
            }
            // Rays start at z = 5 and drop one unit of z per unit of t. The triangles lie between
            // z = -1 and 1, so they are met at t from 4 to 6, after a sideways drift of at most
            // 1.2 along either axis. That gives a mix of hits and misses.
            in.origins.insert(in.origins.end(), {Uniform(s, -1, 1), Uniform(s, -1, 1), 5});
            in.directions.insert(in.directions.end(),
                                 {Uniform(s, -0.2f, 0.2f), Uniform(s, -0.2f, 0.2f), -1});
            // These are not unit vectors, which is why TheirAngle normalizes them first.
            in.dirsA.insert(in.dirsA.end(), {Uniform(s, -1, 1), Uniform(s, -1, 1)});
            in.dirsB.insert(in.dirsB.end(), {Uniform(s, -1, 1), Uniform(s, -1, 1)});
        }
        return in;
    }();
    return inputs;
}

// Too many disagreements mean the two sides compute different things.
bool Agrees(benchmark::State& state, size_t agree, size_t total, double needed) {
    // With nothing to compare the rate is 1, which avoids dividing zero by zero. Otherwise 998,900
    // matches out of 1,000,000 give 0.9989, which fails a needed 0.999. The counter is set before
    // the test, so a refused pair still has its rate recorded.
    const double rate = total == 0 ? 1.0 : double(agree) / double(total);
    state.counters["agreement"] = rate;
    if (rate < needed) {
        // This marks the run as failed but does not leave the benchmark function; the false result
        // tells the caller to return before its timed loop.
        state.SkipWithError("the two sides disagree");
        return false;
    }
    return true;
}

SScreenPoint Ours(const Inputs& in, size_t i) {
    // Starts at -1 on every call and is not read afterwards, so no call depends on the one before.
    int32_t edge = -1;
    return WorldToScreen(in.view, &in.points[3 * i], edge, 0, 0);
}

glm::vec3 Theirs(const Inputs& in, size_t i) {
    // The identity stands in for the model matrix and the projection argument already contains the
    // view. That product is formed again for each point, so it is part of the time measured for
    // GLM.
    return glm::project(glm::vec3(in.points[3 * i], in.points[3 * i + 1], in.points[3 * i + 2]),
                        glm::mat4(1.0f), in.glmProjection * in.glmView,
                        glm::vec4(0, 0, kWidth, kHeight));
}

// Points that land on the screen: the same pixel within one (GLM counts y up).
size_t ProjectionAgreement(const Inputs& in, size_t& total) {
    size_t agree = 0;
    // Replaces the kCount that TimeEachInput passes in: points off the screen count neither for
    // nor against the agreement.
    total = 0;
    for (size_t i = 0; i < kCount; ++i) {
        const glm::vec3 w = Theirs(in, i);
        if (w.x < 1 || w.x > kWidth - 1 || w.y < 1 || w.y > kHeight - 1) {
            continue;
        }
        ++total;
        const SScreenPoint p = Ours(in, i);
        // Each comparison adds 0 or 1. GLM measures y from the bottom, so its y of 700 is 68 from
        // the top of a 768-pixel screen, and that is what p.y must match.
        agree += std::fabs(p.x - w.x) <= 1.0f && std::fabs(p.y - (kHeight - w.y)) <= 1.0f;
    }
    return agree;
}

// Checks agreement, then times `one` over every input.
template <typename Agreement, typename One>
void TimeEachInput(benchmark::State& state, Agreement agreement, One one) {
    const Inputs& in = TheInputs();
    size_t total = kCount;
    // The agreement function may lower total, as ProjectionAgreement does; those that ignore the
    // argument are judged against all kCount inputs. At 0.999, up to 1,000 mismatches in a million
    // pass, which leaves room for rounding at edges.
    const size_t agree = agreement(in, total);
    if (!Agrees(state, agree, total, 0.999)) {
        return;
    }
    for (auto _ : state) {
        for (size_t i = 0; i < kCount; ++i) {
            // Keeps the result observable, so the compiler cannot drop the call as dead code.
            benchmark::DoNotOptimize(one(in, i));
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}

void BM_WorldToScreen(benchmark::State& state) {
    TimeEachInput(state, ProjectionAgreement, Ours);
}

void BM_GlmProject(benchmark::State& state) {
    TimeEachInput(state, ProjectionAgreement, Theirs);
}

bool OurHit(const Inputs& in, size_t i) {
    // These start unset. The && reads t only after IntersectRayTriangle has returned true, so a
    // miss never looks at it.
    float u, v, t;
    return IntersectRayTriangle(&in.triangles[9 * i], &in.origins[3 * i], &in.directions[3 * i], u,
                                v, t, 1e-6f) &&
           t >= 0.0f;
}

bool TheirHit(const Inputs& in, size_t i) {
    // Corner k starts at tri[3 * k]. Packing the floats into GLM vectors happens inside the timed
    // call.
    const float* tri = &in.triangles[9 * i];
    glm::vec2 bary;
    float distance;
    return glm::intersectRayTriangle(
        glm::vec3(in.origins[3 * i], in.origins[3 * i + 1], in.origins[3 * i + 2]),
        glm::vec3(in.directions[3 * i], in.directions[3 * i + 1], in.directions[3 * i + 2]),
        glm::vec3(tri[0], tri[1], tri[2]), glm::vec3(tri[3], tri[4], tri[5]),
        glm::vec3(tri[6], tri[7], tri[8]), bary, distance);
}

// Our edge tolerance accepts a few more grazing hits than GLM's exact test.
size_t HitAgreement(const Inputs& in) {
    size_t agree = 0;
    for (size_t i = 0; i < kCount; ++i) {
        // Compares only hit or miss, so two misses count as agreement and the hit positions are
        // not checked.
        agree += OurHit(in, i) == TheirHit(in, i);
    }
    return agree;
}

void BM_IntersectRayTriangle(benchmark::State& state) {
    TimeEachInput(
        state, [](const Inputs& in, size_t&) { return HitAgreement(in); }, OurHit);
}

void BM_GlmIntersectRayTriangle(benchmark::State& state) {
    TimeEachInput(
        state, [](const Inputs& in, size_t&) { return HitAgreement(in); }, TheirHit);
}

float OurAngle(const Inputs& in, size_t i) {
    float a[2] = {in.dirsA[2 * i], in.dirsA[2 * i + 1]};
    float b[2] = {in.dirsB[2 * i], in.dirsB[2 * i + 1]};
    return AngleBetween2D(a, b).counterClockwise;
}

float TheirAngle(const Inputs& in, size_t i) {
    // The signed angle assumes unit vectors and lies between -pi and pi. Adding a full turn to
    // negative results gives the counter-clockwise range of OurAngle: from (1, 0) to (0, -1) is
    // -pi/2, which becomes 3 pi/2, about 4.712.
    const float angle =
        glm::orientedAngle(glm::normalize(glm::vec2(in.dirsA[2 * i], in.dirsA[2 * i + 1])),
                           glm::normalize(glm::vec2(in.dirsB[2 * i], in.dirsB[2 * i + 1])));
    return angle < 0.0f ? angle + kTwoPi : angle;
}

size_t AngleAgreement(const Inputs& in) {
    size_t agree = 0;
    for (size_t i = 0; i < kCount; ++i) {
        const float d = std::fabs(OurAngle(in, i) - TheirAngle(in, i));
        // Angles just either side of zero are close although their numbers are not: 0.0001 and
        // 6.2831 differ by almost a full turn. The second test accepts that case.
        agree += d < 1e-3f || std::fabs(d - kTwoPi) < 1e-3f;
    }
    return agree;
}

void BM_AngleBetween2D(benchmark::State& state) {
    TimeEachInput(
        state, [](const Inputs& in, size_t&) { return AngleAgreement(in); }, OurAngle);
}

void BM_GlmOrientedAngle(benchmark::State& state) {
    TimeEachInput(
        state, [](const Inputs& in, size_t&) { return AngleAgreement(in); }, TheirAngle);
}

// ---- LOD groups: 40 groups over 5,000 model names.

struct LodCase {
    CLodGroupSet set;
    std::vector<std::string> names;
    // RE2 objects can be neither copied nor moved, so the vector holds pointers. peers[i] and
    // peerNames[i] describe the same group.
    std::vector<std::unique_ptr<RE2>> peers;  // in the set's priority order
    std::vector<std::string> peerNames;
};

const LodCase& TheLodCase() {
    // Allocated once and not freed, so the pointers into it that PeerGroup returns stay valid
    // until the process ends.
    static LodCase* lod = [] {
        auto* c = new LodCase;
        std::string xml = "<attributes>";
        const char* shapes[] = {"^bld%02d_", "veh.*_%02d$", "lamp+%02d", "^prop%02d.*a$",
                                "tree%02d.+x"};
        for (int g = 0; g < 40; ++g) {
            char pattern[64], group[160];
            // The shape itself is the format string, so it needs exactly one integer conversion.
            // The result enters the XML unescaped and is later read back up to the next quote, so
            // a shape must not contain quotes, ampersands or angle brackets.
            std::snprintf(pattern, sizeof(pattern), shapes[g % 5], g);
            // 7 and 40 share no factor, so (g * 7) % 40 gives 40 different priorities and no ties.
            // Group 5 gets the pattern ^bld05_ and priority 35, group 6 gets priority 2, so
            // priority order differs from file order.
            std::snprintf(group, sizeof(group),
                          "<group name=\"g%02d\"><int name=\"Priority\" value=\"%d\"/>"
                          "<string name=\"Regex\" value=\"%s\"/><int name=\"FloorLOD\" "
                          "value=\"2\"/></group>",
                          g, (g * 7) % 40, pattern);
            xml += group;
        }
        xml += "</attributes>";
        vertix::Ref<vertix::io::IReadFile> file(new vertix::io::CMemoryReadFile(
            xml.data(), static_cast<int64_t>(xml.size()), "bench.xml", false));
        c->set.LoadFromFile(file.get(), "bench.xml");
        // The peers are added in the order Groups() returns, because PeerGroup takes the first
        // match as the winner; in any other order it would name other groups wherever patterns
        // overlap.
        for (const SLodGroupRule& group : c->set.Groups()) {
            // Every pattern of the set is plain RE2 syntax as well.
            const size_t at = xml.find("<group name=\"" + group.name + "\"");
            // The searched text is 14 characters long, so from is the first character of the
            // pattern. Starting at the group's own element finds its Regex and not that of an
            // earlier group.
            const size_t from = xml.find("Regex\" value=\"", at) + 14;
            const std::string pattern = xml.substr(from, xml.find('"', from) - from);
            c->peers.push_back(std::make_unique<RE2>(pattern));
            c->peerNames.push_back(group.name);
        }
        uint32_t s = 7;
        const char* stems[] = {"bld", "veh_car", "lampp", "prop", "tree", "rock"};
        for (int i = 0; i < 5000; ++i) {
            char name[64];
            // The remainder keeps the index inside the table even if a draw were rounded up to its
            // upper bound.
            const int stem = int(Uniform(s, 0, 6)) % 6;
            const int g = int(Uniform(s, 0, 40)) % 40;
            // Stem 0 with number 5, then 12 and "a", gives bld05_12a.bdae, which ^bld05_ matches.
            // The rock names match no pattern, nor does a bld name whose number is not a multiple
            // of five, so the case without a group is covered too.
            std::snprintf(name, sizeof(name), "%s%02d_%s%02d%s.bdae", stems[stem], g,
                          stem == 3 ? "a" : "", int(Uniform(s, 0, 40)) % 40,
                          Uniform(s, 0, 1) < 0.5f ? "a" : "x");
            c->names.push_back(name);
        }
        return c;
    }();
    return *lod;
}

const std::string* PeerGroup(const LodCase& c, const std::string& name) {
    for (size_t g = 0; g < c.peers.size(); ++g) {
        // PartialMatch searches anywhere in the name, so only patterns with their own ^ or $ are
        // tied to an end.
        if (RE2::PartialMatch(name, *c.peers[g])) {
            return &c.peerNames[g];
        }
    }
    return nullptr;
}

size_t LodAgreement(const LodCase& c) {
    size_t agree = 0;
    for (const std::string& name : c.names) {
        const SLodGroupRule* ours = c.set.FindGroup(name.c_str());
        const std::string* theirs = PeerGroup(c, name);
        // No group on both sides is agreement as well. The null tests come before ours->name and
        // *theirs are read.
        agree += (ours == nullptr && theirs == nullptr) ||
                 (ours != nullptr && theirs != nullptr && ours->name == *theirs);
    }
    return agree;
}

void BM_LodGroupMatch(benchmark::State& state) {
    const LodCase& c = TheLodCase();
    // Choosing a group involves no rounding, so full agreement is required: one mismatch in 5,000
    // names gives 0.9998 and the pair is not timed.
    if (!Agrees(state, LodAgreement(c), c.names.size(), 1.0)) {
        return;
    }
    for (auto _ : state) {
        for (const std::string& name : c.names) {
            benchmark::DoNotOptimize(c.set.FindGroup(name.c_str()));
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(c.names.size()));
}

void BM_Re2LodGroupMatch(benchmark::State& state) {
    const LodCase& c = TheLodCase();
    if (!Agrees(state, LodAgreement(c), c.names.size(), 1.0)) {
        return;
    }
    for (auto _ : state) {
        for (const std::string& name : c.names) {
            benchmark::DoNotOptimize(PeerGroup(c, name));
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(c.names.size()));
}

// ---- Debug lines: 100k lines a frame, drawn on Mesa's OpenGL ES 3.0. Each
// target call uploads its positions, colours and indices into GL buffers and
// issues one GL_LINES draw into a 256 x 256 framebuffer, as the driver's
// line draw does: the batch makes four such calls a frame (200,000 vertices,
// 65,536 a draw at most), the peer one per line. Every frame ends with
// glFinish.
// Before timing, both sides draw the same frame and the pictures must match.

constexpr int32_t kLines = 100000;
constexpr int32_t kLineTarget = 256;

class GLLineTarget : public IDebugLineTarget {
public:
    bool Init() {
        context_ = platform::GLContext::Create(platform::GLApi::kOpenGLES3);
        // The order matters: the GL functions are loaded only once the context exists and is
        // current, and a failure at any step ends the chain.
        if (!context_ || !platform::GLContext::SetCurrent(context_.get()) || !gl().load()) {
            return false;
        }
        // Lines from (x, y, z) land at x + z / 2 across a 300 x 334 field.
        const char* vertex =
            "#version 300 es\n"
            "in vec3 p; in vec4 c; out vec4 v;\n"
            "void main() { v = c; gl_Position = vec4((p.x + p.z * 0.5) / 150.0 - 1.0,"
            " p.y / 167.0 - 1.0, 0.0, 1.0); }\n";
        const char* fragment =
            "#version 300 es\nprecision mediump float;\n"
            "in vec4 v; out vec4 o; void main() { o = v; }\n";
        program_ = gl().glCreateProgram();
        // Compile results are not queried one by one; a shader that did not compile makes the link
        // fail, and the link status is checked below.
        for (const auto& [kind, text] : {std::pair{GLenum(GL_VERTEX_SHADER), vertex},
                                         std::pair{GLenum(GL_FRAGMENT_SHADER), fragment}}) {
            const GLuint shader = gl().glCreateShader(kind);
            gl().glShaderSource(shader, 1, &text, nullptr);
            gl().glCompileShader(shader);
            gl().glAttachShader(program_, shader);
        }
        // Attribute locations take effect at the next link, so they are bound before it. DrawLines
        // relies on 0 for positions and 1 for colours.
        gl().glBindAttribLocation(program_, 0, "p");
        gl().glBindAttribLocation(program_, 1, "c");
        gl().glLinkProgram(program_);
        GLint linked = 0;
        gl().glGetProgramiv(program_, GL_LINK_STATUS, &linked);
        if (linked == 0) {
            return false;
        }
        gl().glUseProgram(program_);
        GLuint renderbuffer = 0;
        gl().glGenRenderbuffers(1, &renderbuffer);
        // Framebuffer, viewport, program and enabled arrays stay set after Init; DrawLines, Clear
        // and Read use them without binding them again.
        gl().glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        gl().glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kLineTarget, kLineTarget);
        GLuint framebuffer = 0;
        gl().glGenFramebuffers(1, &framebuffer);
        gl().glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl().glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                       renderbuffer);
        gl().glViewport(0, 0, kLineTarget, kLineTarget);
        gl().glGenBuffers(1, &vertices_);
        gl().glGenBuffers(1, &indices_);
        gl().glEnableVertexAttribArray(0);
        gl().glEnableVertexAttribArray(1);
        return true;
    }

    void DrawLines(const float* positions, const uint16_t* indices,
                   const vertix::video::SColor* colours, uint32_t vertexCount,
                   uint32_t lineCount) override {
        // One buffer holds the positions first, 12 bytes a vertex, then the colours, 4 bytes a
        // vertex. Two vertices take 24 + 8 = 32 bytes, with the colours at offset 24.
        const GLsizeiptr positionBytes = GLsizeiptr(vertexCount) * 12;
        gl().glBindBuffer(GL_ARRAY_BUFFER, vertices_);
        // Passing no data asks for fresh storage, so the driver need not wait for an earlier draw
        // that still reads the old contents.
        gl().glBufferData(GL_ARRAY_BUFFER, positionBytes + GLsizeiptr(vertexCount) * 4, nullptr,
                          GL_STREAM_DRAW);
        gl().glBufferSubData(GL_ARRAY_BUFFER, 0, positionBytes, positions);
        gl().glBufferSubData(GL_ARRAY_BUFFER, positionBytes, GLsizeiptr(vertexCount) * 4, colours);
        // The attribute pointers refer to the buffer bound at this moment, and the colour offset
        // moves with vertexCount, so both are set again for every draw.
        gl().glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        gl().glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0,
                                   reinterpret_cast<const void*>(positionBytes));
        gl().glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_);
        gl().glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(lineCount) * 4, indices,
                          GL_STREAM_DRAW);
        // Indices are 16 bits wide, so one call can address at most 65,536 vertices. The null
        // pointer is offset 0 in the bound index buffer.
        gl().glDrawElements(GL_LINES, GLsizei(lineCount * 2), GL_UNSIGNED_SHORT, nullptr);
        ++calls;
        lines += lineCount;
    }

    void Clear() {
        gl().glClearColor(0, 0, 0, 1);
        gl().glClear(GL_COLOR_BUFFER_BIT);
    }
    std::vector<uint8_t> Read() {
        std::vector<uint8_t> rgba(size_t(kLineTarget) * kLineTarget * 4);
        // Reading back waits for the drawing issued before it, so no glFinish is needed here.
        gl().glReadPixels(0, 0, kLineTarget, kLineTarget, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }

    uint64_t calls = 0;
    uint64_t lines = 0;

private:
    std::unique_ptr<platform::GLContext> context_;
    GLuint program_ = 0;
    GLuint vertices_ = 0;
    GLuint indices_ = 0;
};

PhysicsVec3 LineEnd(int32_t i, float dz) {
    return {float(i % 300), float(i / 300), dz};
}

void BatchFrame(CPhysicsDebugLines& lines) {
    lines.Begin();
    for (int32_t i = 0; i < kLines; ++i) {
        lines.DrawLine(LineEnd(i, 0), LineEnd(i, 1), {1, 0, 0});
    }
    // Sends what is still waiting. With 65,536 vertices to a draw, the last 3,392 of the 200,000
    // would otherwise be left out.
    lines.Flush();
}

void OneDrawPerLineFrame(GLLineTarget& target) {
    static const uint16_t kPair[2] = {0, 1};
    // Opaque red, the same colour as the {1, 0, 0} BatchFrame passes; the pictures could not match
    // otherwise.
    const vertix::video::SColor colours[2] = {vertix::video::SColor(255, 0, 0, 255),
                                              vertix::video::SColor(255, 0, 0, 255)};
    for (int32_t i = 0; i < kLines; ++i) {
        const PhysicsVec3 a = LineEnd(i, 0), b = LineEnd(i, 1);
        const float positions[6] = {a[0], a[1], a[2], b[0], b[1], b[2]};
        target.DrawLines(positions, kPair, colours, 2, 1);
    }
}

// The shared context, and whether both ways of drawing give one picture.
struct SLineBench {
    GLLineTarget target;
    bool ok = false;
    bool agree = false;
    SLineBench() {
        ok = target.Init();
        if (!ok) {
            return;
        }
        CPhysicsDebugLines lines(&target);
        // Far larger than the 300 by 334 field. BM_DebugLinesBatch sets the same value, so it
        // times the frame that was checked here.
        lines.maxDistance = 1e9f;
        target.Clear();
        BatchFrame(lines);
        const std::vector<uint8_t> batched = target.Read();
        // Without this second clear the batch's picture would remain underneath and hide lines the
        // other side failed to draw.
        target.Clear();
        OneDrawPerLineFrame(target);
        // Equal pictures alone prove little, since a line is less than half a pixel long on the
        // target and a lost one may not show. The peer adds exactly 100,000 lines, so a total of
        // 200,000 means the batch sent all of its own.
        agree = batched == target.Read() && target.lines == 2 * uint64_t(kLines);
    }
};

SLineBench& LineBench() {
    // Created by the first line benchmark that runs, so a run filtered to other benchmarks needs
    // no GL context.
    static SLineBench bench;
    return bench;
}

bool LinesReady(benchmark::State& state, SLineBench& b) {
    if (!b.ok) {
        state.SkipWithError("no OpenGL ES 3.0 context");
        return false;
    }
    return Agrees(state, b.agree ? 1 : 0, 1, 1.0);
}

void BM_DebugLinesBatch(benchmark::State& state) {
    SLineBench& b = LineBench();
    if (!LinesReady(state, b)) {
        return;
    }
    CPhysicsDebugLines lines(&b.target);
    lines.maxDistance = 1e9f;
    // The shared target has already counted the draws of the agreement check and of earlier runs,
    // so only the difference belongs to this one.
    const uint64_t before = b.target.calls;
    for (auto _ : state) {
        BatchFrame(lines);
        // Waits until the frame is really drawn; without it the loop would mostly time the queuing
        // of commands.
        gl().glFinish();
    }
    state.counters["draws_per_frame"] =
        double(b.target.calls - before) / double(std::max<int64_t>(state.iterations(), 1));
    state.SetItemsProcessed(int64_t(state.iterations()) * kLines);
}

void BM_DebugLinesOneDrawPerLine(benchmark::State& state) {
    SLineBench& b = LineBench();
    if (!LinesReady(state, b)) {
        return;
    }
    for (auto _ : state) {
        OneDrawPerLineFrame(b.target);
        gl().glFinish();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLines);
}

}  // namespace

// Registration only records the functions. The inputs, the LOD case and the GL context are built
// when a benchmark that needs them first runs.
BENCHMARK(BM_WorldToScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlmProject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntersectRayTriangle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlmIntersectRayTriangle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AngleBetween2D)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlmOrientedAngle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LodGroupMatch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Re2LodGroupMatch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DebugLinesBatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DebugLinesOneDrawPerLine)->Unit(benchmark::kMillisecond);
