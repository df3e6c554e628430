/*
 * Drives the fixed-function commit functions against stubbed GL entry points and compares a text
 * log of the calls they make. The fixture installs the stubs, which write to function-local
 * statics, and keeps the shadow state, the parameter cache and the current shader as members.
 * Consecutive commits in one test therefore build on each other, and the expected lists hold only
 * the differences. The fixture's helpers clear the log just before the tested call and return a
 * copy of it. SArrayStreams adds vertex data and bookkeeping for the array set-up tests, which
 * look for single log lines instead of whole sequences.
 */
#include "vertix/video/fixed_gl_commit.h"

#include <gtest/gtest.h>

#include "../../core/tests/capturing_logger.h"
#include "stub_driver.h"
#include "vertix/video/light.h"
#include "vertix/video/shader_types.h"
#include "vertix/video/vertex_attribute.h"
#include "vertix/video/vertex_streams.h"

#include <algorithm>
#include <string>
#include <vector>

namespace vertix::video {
namespace {

// The calls the commit makes, as "name argument..." lines.
std::vector<std::string>& commitCalls() {
    // A static, because the stubs are lambdas without captures and cannot reach the fixture. The
    // log therefore outlives a test and has to be cleared by whoever starts a new recording.
    static std::vector<std::string> calls;
    return calls;
}
// The flag decides whether b is written, so a second argument of zero still shows: with it set,
// (5, 0) logs "name 5 0", without it "name 5".
void noteCall(const char* name, unsigned a, unsigned b = 0, bool two = false) {
    commitCalls().push_back(std::string(name) + " " + std::to_string(a) +
                            (two ? " " + std::to_string(b) : ""));
}
// Builds the expected text for one argument. Both overloads must format exactly as noteCall does,
// since the tests compare whole strings.
std::string call(const char* name, unsigned a) {
    return std::string(name) + " " + std::to_string(a);
}
std::string call(const char* name, unsigned a, unsigned b) {
    return std::string(name) + " " + std::to_string(a) + " " + std::to_string(b);
}

using Calls = std::vector<std::string>;

// Most expectations compare the complete list, so a redundant call fails a test just as a missing
// or misordered one does.
class FixedCommitTest : public ::testing::Test {
protected:
    FixedCommitTest() {
        // The stubs overwrite entries of the global function table, so a full copy is kept and the
        // destructor puts it back for the tests that follow.
        saved = gl();
        gl().glEnable = [](GLenum cap) { noteCall("enable", cap); };
        gl().glDisable = [](GLenum cap) { noteCall("disable", cap); };
        // Units, lights and clip planes are logged relative to their first enum, so the
        // expectations can use plain indices such as "unit 1".
        gl().glActiveTexture = [](GLenum unit) { noteCall("unit", unit - GL_TEXTURE0); };
        f.glLightModelf = [](GLenum n, GLfloat v) { noteCall("lightModel", n, unsigned(v), true); };
        f.glShadeModel = [](GLenum m) { noteCall("shadeModel", m); };
        f.glHint = [](GLenum t, GLenum m) { noteCall("hint", t, m, true); };
        // Converting back to unsigned recovers an enum sent as a float, as with GL_FOG_MODE, and
        // cuts off any fraction of a real value.
        f.glFogf = [](GLenum n, GLfloat v) { noteCall("fog", n, unsigned(v), true); };
        f.glMatrixMode = [](GLenum m) { noteCall("matrixMode", m); };
        f.glLoadIdentity = [] { commitCalls().push_back("loadIdentity"); };
        f.glTexEnvi = [](GLenum, GLenum n, GLint v) { noteCall("texEnv", n, unsigned(v), true); };
        f.glTexEnvf = [](GLenum, GLenum n, GLfloat v) {
            noteCall("texEnvf", n, unsigned(v), true);
        };
        // Only the first component is logged, in hundredths: 0.25 becomes 25 and 0.75 becomes 75,
        // which tells the fixture's ambient colour from its diffuse one.
        f.glMaterialfv = [](GLenum, GLenum n, const GLfloat* v) {
            noteCall("material", n, unsigned(v[0] * 100.0f), true);
        };
        f.glLightfv = [](GLenum l, GLenum n, const GLfloat* v) {
            noteCall("light", l - GL_LIGHT0, n, true);
            // GL_SPOT_DIRECTION carries three floats, so reading v[3] for it could run past the
            // caller's array; a zero is stored instead.
            lastValues() = {v[0], v[1], v[2], n == GL_SPOT_DIRECTION ? 0.0f : v[3]};
        };
        // The line names only the light and the parameter. The value itself goes to lastValues,
        // where a test has to look for it.
        f.glLightf = [](GLenum l, GLenum n, GLfloat v) {
            noteCall("lightf", l - GL_LIGHT0, n, true);
            lastValues() = {v, 0, 0, 0};
        };
        f.glMaterialf = [](GLenum, GLenum n, GLfloat v) { noteCall("materialf", n, unsigned(v)); };
        f.glTexEnvfv = [](GLenum, GLenum n, const GLfloat*) { noteCall("texEnvfv", n); };
        f.glLightModelfv = [](GLenum n, const GLfloat*) { noteCall("lightModelfv", n); };
        f.glFogfv = [](GLenum n, const GLfloat*) { noteCall("fogfv", n); };
        f.glClipPlanef = [](GLenum p, const GLfloat*) {
            noteCall("clipPlane", p - GL_CLIP_PLANE0);
        };
        f.glLoadMatrixf = [](const GLfloat* m) {
            commitCalls().push_back("loadMatrix");
            // The sixteen floats are copied while the call is running, because the caller's array
            // may be gone by the time the test reads them.
            lastValues().assign(m, m + 16);
        };
        f.glMultMatrixf = [](const GLfloat* m) {
            commitCalls().push_back("multMatrix");
            lastValues().assign(m, m + 16);
        };
        f.glPushMatrix = [] { commitCalls().push_back("push"); };
        f.glPopMatrix = [] { commitCalls().push_back("pop"); };
        f.glVertexPointer = [](GLint n, GLenum t, GLsizei, const void*) {
            noteCall("vertexPointer", unsigned(n), t, true);
        };
        f.glTexCoordPointer = [](GLint n, GLenum t, GLsizei, const void* p) {
            noteCall("texCoordPointer", unsigned(n), t, true);
            // The address is kept without being read, so a test can check how the pointer was
            // offset against the first drawn vertex.
            lastPointer() = p;
        };
        f.glColorPointer = [](GLint n, GLenum t, GLsizei, const void*) {
            noteCall("colorPointer", unsigned(n), t, true);
        };
        f.glNormalPointer = [](GLenum t, GLsizei, const void*) { noteCall("normalPointer", t); };
        f.glEnableClientState = [](GLenum a) { noteCall("arrayOn", a); };
        f.glDisableClientState = [](GLenum a) { noteCall("arrayOff", a); };
        f.glClientActiveTexture = [](GLenum u) { noteCall("clientUnit", u - GL_TEXTURE0); };
        f.glMultiTexCoord4f = [](GLenum u, GLfloat, GLfloat, GLfloat, GLfloat) {
            noteCall("texCoord", u - GL_TEXTURE0);
        };
        f.glNormal3f = [](GLfloat, GLfloat, GLfloat z) { noteCall("normal", unsigned(z)); };
        f.glColor4f = [](GLfloat r, GLfloat, GLfloat, GLfloat a) {
            // Adding 0.5 before the cast rounds to the nearest byte, so a colour unpacked from
            // bytes logs the same bytes again. Only red and alpha are written.
            noteCall("color4f", unsigned(r * 255.0f + 0.5f), unsigned(a * 255.0f + 0.5f), true);
        };
        f.glColor4ub = [](GLubyte r, GLubyte, GLubyte, GLubyte a) {
            noteCall("color4ub", r, a, true);
        };
        gl().glBindBuffer = [](GLenum target, GLuint name) {
            noteCall("bindBuffer", target, name, true);
        };
        // Drops whatever an earlier test left in the shared log.
        commitCalls().clear();
    }
    // Neither this pointer nor lastValues is reset between calls or tests. They hold the latest
    // recorded data, so read them only after a call known to have set them.
    static const void*& lastPointer() {
        static const void* pointer = nullptr;
        return pointer;
    }
    static std::vector<float>& lastValues() {
        static std::vector<float> values;
        return values;
    }
    // Sends one light parameter through the persistent cache and returns the calls. Repeating the
    // same arguments in a test is how caching is checked, as an empty list means the value was
    // held back.
    Calls light(uint8_t type, uint32_t index, const CLight& l) {
        commitCalls().clear();
        commitFixedLightParameter(context, cache, index, l, type);
        return commitCalls();
    }
    // Sends one value parameter and also requires that the commit recognises its type. The vertex
    // word matters because lighting and colour material decide where a diffuse colour goes.
    Calls value(uint8_t type, uint32_t unit, uint32_t vertexWord, std::vector<float> v) {
        // Pads short lists with zeros, so the commit receives four readable floats: {0, 50} for
        // the fog range becomes {0, 50, 0, 0}.
        v.resize(4);
        commitCalls().clear();
        EXPECT_TRUE(commitFixedValueParameter(context, cache, type, unit, vertexWord, v.data()));
        return commitCalls();
    }
    ~FixedCommitTest() override { gl() = saved; }

    // Commits the shader of the two words (pixel-state units default) and
    // answers the calls it made.
    std::vector<std::string> commit(uint32_t vertexWord, uint32_t pixelWord,
                                    const STexEnvRecord* units = nullptr) {
        // The record is filled for eight units even when fewer are active, so that the shader
        // built from it has no unset unit state.
        SPixelStateRecord pixel;
        for (uint32_t u = 0; u < 8; ++u) {
            if (units != nullptr) {
                pixel.texEnv[u] = units[u];
            } else {
                setDefaultTexEnv(pixel.texEnv[u]);
            }
        }
        pixel.word = pixelWord;
        Ref<CFixedGLShader> next = manager.getShader(nullptr, vertexWord, pixel);
        // Cleared after the shader has been obtained, so the list holds only what the commit
        // itself sends.
        commitCalls().clear();
        // The previous shader is null on the first commit of a test. Later commits get the one
        // before, which lets them skip state that both share.
        commitFixedShader(context, current.get(), *next);
        current = next;
        return commitCalls();
    }
    // The light count starts at bit 4 of the vertex word. Smooth shading is included because it
    // matches the starting state; without that bit a shade-model call could join the expected
    // lists.
    static uint32_t lights(uint32_t n) { return n << 4 | fixed_state::kShadeModelSmooth; }
    // The active unit count starts at bit 4 of the pixel word, a different word from the one that
    // holds the light count.
    static uint32_t units(uint32_t n) { return n << 4; }
    // Bit n of the argument stands for clip plane n, and the mask starts at bit 7 of the pixel
    // word: planes(0b1010) gives 0x500.
    static uint32_t planes(uint32_t bits) { return bits << 7; }

    SGLFunctions saved;
    // Filled in the constructor body, after the context below has been built, so the context has
    // to refer to this table for the stubs to take effect.
    SGLFixedFunctions f;
    SFixedShadowState shadow;
    uint32_t activeUnit = 0;
    uint32_t identityMask = 0;
    uint8_t colorGen = 0;
    const CLight* colorGenLight = nullptr;
    uint32_t colorGenColor = 0;
    // Ambient and diffuse differ so that a swap of the two shows in the log.
    float ambient[4] = {0.25f, 0.25f, 0.25f, 1.0f};
    float diffuse[4] = {0.75f, 0.75f, 0.75f, 1.0f};
    // Ties the commit to the members above, which therefore must be declared first. The 4 is the
    // number of clip planes this context offers.
    SFixedCommitContext context{shadow,        activeUnit, identityMask, colorGen, colorGenLight,
                                colorGenColor, ambient,    diffuse,      4,        f};
    CFixedGLShaderManager manager;
    Ref<CFixedGLShader> current;
    SFixedParameterCache cache;
};

// Walks the count through 0, 2, 4 and 1. Going from two lights to four enables lights 2 and 3
// alone, and going from four to one disables 1 to 3 while light 0 stays on.
TEST_F(FixedCommitTest, LightCountSwitchesOnlyTheLightsThatChange) {
    EXPECT_EQ(commit(lights(2), 0), (Calls{call("enable", GL_LIGHTING), call("enable", GL_LIGHT0),
                                           call("enable", GL_LIGHT1)}));
    EXPECT_EQ(commit(lights(4), 0), (Calls{call("enable", GL_LIGHT2), call("enable", GL_LIGHT3)}));
    EXPECT_EQ(commit(lights(1), 0), (Calls{call("disable", GL_LIGHT1), call("disable", GL_LIGHT2),
                                           call("disable", GL_LIGHT3)}));
    // No lights: lighting goes off, the lights and colour material stay.
    EXPECT_EQ(commit(lights(0) | fixed_state::kColorMaterial, 0),
              (Calls{call("disable", GL_LIGHTING)}));
    // The shadow mirrors what GL still holds, not what the shader asks for: light 0 was never
    // disabled, so the count stays at 1 although lighting is off.
    EXPECT_EQ(shadow.enabledLightCount, 1u);
    EXPECT_EQ(shadow.colorMaterial, 0u);
}

// While colour material is on, GL overwrites the ambient and diffuse material with the current
// colour. Switching it off leaves those leftovers behind, so both are sent again from the
// context's values.
TEST_F(FixedCommitTest, ColourMaterialOffRestoresTheMaterialColours) {
    commit(lights(1) | fixed_state::kColorMaterial, 0);
    EXPECT_EQ(shadow.colorMaterial, 1u);
    EXPECT_EQ(commit(lights(1), 0),
              (Calls{call("disable", GL_COLOR_MATERIAL), call("material", GL_AMBIENT, 25),
                     call("material", GL_DIFFUSE, 75)}));
}

// Mode and hint have no effect without fog, so they wait until it is enabled and are then sent in
// one go.
TEST_F(FixedCommitTest, FogModeAndHintAreSentOnlyWhenFogIsOn) {
    const uint32_t smooth = fixed_state::kShadeModelSmooth;
    const uint32_t nicestHint = 1u << 14;
    // Fog stays off: a new hint alone sends nothing.
    EXPECT_EQ(commit(smooth | nicestHint, 0), Calls{});
    EXPECT_EQ(commit(smooth | 1u << 12 | nicestHint, 0),
              (Calls{call("enable", GL_FOG), call("fog", GL_FOG_MODE, GL_LINEAR),
                     call("hint", GL_FOG_HINT, GL_NICEST)}));
    // Fog was already on in the same mode, so clearing the hint bit changes only the hint.
    EXPECT_EQ(commit(smooth | 1u << 12, 0), (Calls{call("hint", GL_FOG_HINT, GL_FASTEST)}));
    EXPECT_EQ(commit(smooth, 0), (Calls{call("disable", GL_FOG)}));
}

// No "unit 0" line comes first, because unit 0 is active from the start. The first commit ends on
// unit 2, so the second has to select unit 1 again before disabling it.
TEST_F(FixedCommitTest, TextureUnitsAreEnabledAndDisabledByTheActiveCount) {
    const Calls first = commit(lights(0), units(3));
    EXPECT_EQ(first,
              (Calls{call("enable", GL_TEXTURE_2D), call("unit", 1), call("enable", GL_TEXTURE_2D),
                     call("unit", 2), call("enable", GL_TEXTURE_2D)}));
    EXPECT_EQ(commit(lights(0), units(1)),
              (Calls{call("unit", 1), call("disable", GL_TEXTURE_2D), call("unit", 2),
                     call("disable", GL_TEXTURE_2D)}));
    EXPECT_EQ(shadow.activeUnitCount, 1u);
}

TEST_F(FixedCommitTest, CombineValuesGoOnlyWithTheCombineMode) {
    STexEnvRecord records[8];
    for (STexEnvRecord& r : records) {
        setDefaultTexEnv(r);
    }
    // The combiner and scale are changed together with the mode, to show that replace mode sends
    // the mode and nothing else.
    records[0].envMode = ETEM_REPLACE;
    records[0].combiner ^= 1u;  // a combine function the replace mode ignores
    records[0].rgbScale = 2.0f;
    EXPECT_EQ(
        commit(lights(0), units(1), records),
        (Calls{call("enable", GL_TEXTURE_2D), call("texEnv", GL_TEXTURE_ENV_MODE, GL_REPLACE)}));
    records[0].envMode = ETEM_COMBINE;
    // The scale was already 2 in the previous commit. It can only appear here if that commit did
    // not record it as sent, so ignored values must stay out of the shadow.
    const Calls combine = commit(lights(0), units(1), records);
    ASSERT_FALSE(combine.empty());
    // Only the two ends of the sequence are pinned, the mode first and the RGB scale last; the
    // combine calls between them may change order.
    EXPECT_EQ(combine.front(), call("texEnv", GL_TEXTURE_ENV_MODE, GL_COMBINE));
    EXPECT_EQ(combine.back(), call("texEnvf", GL_RGB_SCALE, 2));
    EXPECT_EQ(shadow.texEnv[0].envMode, uint32_t(ETEM_COMBINE));
    EXPECT_EQ(shadow.texEnv[0].rgbScale, 2.0f);
    // The same record again sends nothing.
    records[1].alphaScale = 4.0f;  // unit 1 is not active
    // The changed alpha scale makes the record differ, but units beyond the active count are not
    // compared with the shadow.
    EXPECT_EQ(commit(lights(0), units(1), records), Calls{});
}

TEST_F(FixedCommitTest, ClipPlanesWithAGapAreTheNumberedPlanes) {
    // Planes 1 and 3: their equations go to GL planes 1 and 3, so those must
    // be the planes switched on.
    EXPECT_EQ(commit(lights(0), planes(0b1010)),
              (Calls{call("enable", GL_CLIP_PLANE1), call("enable", GL_CLIP_PLANE3)}));
    // Plane 1 is on both before and after, so it is left alone: plane 0 is new and plane 3 is
    // dropped.
    EXPECT_EQ(commit(lights(0), planes(0b0011)),
              (Calls{call("enable", GL_CLIP_PLANE0), call("disable", GL_CLIP_PLANE3)}));
    // Planes beyond the four the context has are never touched.
    EXPECT_EQ(commit(lights(0), planes(0b110000)),
              (Calls{call("disable", GL_CLIP_PLANE0), call("disable", GL_CLIP_PLANE1)}));
    EXPECT_EQ(shadow.clipPlaneEnabled, 0u);
}

TEST_F(FixedCommitTest, GeneratedUnitsStartFromTheIdentityOnce) {
    // Texture generation takes three bits per unit from bit 16, so unit 1 starts at bit 19. The
    // value 7 shifted to bit 28 selects the colour generation.
    const uint32_t w = lights(0) | uint32_t(ETGT_SPHERE_MAP) << (16 + 3 * 1);
    EXPECT_EQ(commit(w | 7u << 28, 0), (Calls{call("matrixMode", GL_TEXTURE), call("unit", 1),
                                              "loadIdentity", call("matrixMode", GL_MODELVIEW)}));
    // Bit u records that unit u's texture matrix is known to be the identity, so the load need not
    // be repeated.
    EXPECT_EQ(identityMask, 0b10u);
    EXPECT_EQ(colorGen, 7u);
    // Committing a colour generation resets its colour to opaque black, packed with alpha in the
    // top byte.
    EXPECT_EQ(colorGenColor, 0xFF000000u);
    // A shader with the same vertex word sends no vertex state at all.
    colorGenColor = 5;
    // The pixel word differs, so this is a different shader, yet only its clip plane is new.
    EXPECT_EQ(commit(w | 7u << 28, units(0) | planes(1)), (Calls{call("enable", GL_CLIP_PLANE0)}));
    EXPECT_EQ(colorGenColor, 5u);
}

TEST_F(FixedCommitTest, LightParametersFollowTheLightAndCacheWhatTheyCan) {
    core::CMatrix4<float> world;
    world.setTranslation({1, 2, 3});
    core::CMatrix4<float>** slot = nullptr;
    // The light hands out the address of its matrix pointer, which is then aimed at a local. The
    // matrix is declared before the light and so outlives it.
    Ref<CLight> point = CLight::create(&slot);
    *slot = &world;
    // A point light: position with w = 1, cut-off 180 sent once, then cached.
    EXPECT_EQ(light(ESPT_LIGHT_POSITION, 2, *point), (Calls{call("light", 2, GL_POSITION)}));
    EXPECT_EQ(lastValues(), (std::vector<float>{1, 2, 3, 1}));
    EXPECT_EQ(light(ESPT_LIGHT_SPOT_CUTOFF, 2, *point), Calls{});  // GL starts at 180
    point->type = ELT_SPOT;
    point->outerCone = 40.0f;
    EXPECT_EQ(light(ESPT_LIGHT_SPOT_CUTOFF, 2, *point), (Calls{call("lightf", 2, GL_SPOT_CUTOFF)}));
    EXPECT_EQ(light(ESPT_LIGHT_SPOT_CUTOFF, 2, *point), Calls{});
    // Leaving spot mode has to restore 180, since the cache and GL still hold the 40 degrees of
    // the spot light.
    point->type = ELT_POINT;
    EXPECT_EQ(light(ESPT_LIGHT_SPOT_CUTOFF, 2, *point), (Calls{call("lightf", 2, GL_SPOT_CUTOFF)}));
    EXPECT_EQ(lastValues()[0], 180.0f);
    // Only the attenuation terms that differ are sent.
    point->attenuation[1] = 0.5f;
    EXPECT_EQ(light(ESPT_LIGHT_ATTENUATION, 0, *point),
              (Calls{call("lightf", 0, GL_LINEAR_ATTENUATION)}));
    // Colours are always sent, scaled by the intensity.
    point->intensity = 2.0f;
    EXPECT_EQ(light(ESPT_LIGHT_DIFFUSE_COLOR, 0, *point), (Calls{call("light", 0, GL_DIFFUSE)}));
    EXPECT_EQ(light(ESPT_LIGHT_DIFFUSE_COLOR, 0, *point), (Calls{call("light", 0, GL_DIFFUSE)}));
    // The intensity multiplies alpha as well, so a white colour at intensity 2 gives four twos.
    EXPECT_EQ(lastValues(), (std::vector<float>{2, 2, 2, 2}));
    // The type is accepted without a GL call; it takes effect through the values of the other
    // light parameters.
    EXPECT_EQ(light(ESPT_LIGHT_TYPE, 0, *point), Calls{});
}

TEST_F(FixedCommitTest, MaterialAndFogParametersAreComparedWithTheCache) {
    const uint32_t lit = lights(1);
    EXPECT_EQ(value(ESPT_DIFFUSE_COLOR, 255, lit, {1, 0, 0, 1}),
              (Calls{call("material", GL_DIFFUSE, 100)}));
    EXPECT_EQ(value(ESPT_DIFFUSE_COLOR, 255, lit, {1, 0, 0, 1}), Calls{});
    // Unlit or with colour material the diffuse colour is the vertex colour.
    EXPECT_EQ(value(ESPT_DIFFUSE_COLOR, 255, lights(0), {0, 1, 0, 1}), Calls{});
    // Packed with red in the low byte: green and alpha at 1 give 0xFF00FF00. The colour is only
    // stored here and reaches GL later, if at all.
    EXPECT_EQ(cache.vertexColor, 0xFF00FF00u);
    EXPECT_EQ(value(ESPT_DIFFUSE_COLOR, 255, lit | fixed_state::kColorMaterial, {0, 0, 1, 1}),
              Calls{});
    EXPECT_EQ(cache.vertexColor, 0xFFFF0000u);
    // GL's own start values are not sent again.
    EXPECT_EQ(value(ESPT_AMBIENT_COLOR, 255, lit, {0.2f, 0.2f, 0.2f, 1}), Calls{});
    EXPECT_EQ(value(ESPT_SCENE_AMBIENT_LIGHT, 255, lit, {0.2f, 0.2f, 0.2f, 1}), Calls{});
    EXPECT_EQ(value(ESPT_SCENE_AMBIENT_LIGHT, 255, lit, {0.3f, 0.2f, 0.2f, 1}),
              (Calls{call("lightModelfv", GL_LIGHT_MODEL_AMBIENT)}));
    // The start of 0 equals GL's initial value, so only the end distance is sent.
    EXPECT_EQ(value(ESPT_FOG_START_END, 0, lit, {0, 50}), (Calls{call("fog", GL_FOG_END, 50)}));
    EXPECT_EQ(value(ESPT_FOG_DENSITY, 0, lit, {1}), Calls{});
    // The environment colour belongs to a texture unit, so unit 2 has to be selected before the
    // value goes out.
    EXPECT_EQ(value(ESPT_TEXTURE_ENV_COLOR, 2, lit, {1, 1, 1, 1}),
              (Calls{call("unit", 2), call("texEnvfv", GL_TEXTURE_ENV_COLOR)}));
    // Clip-plane equations go to the plane of their own number, always.
    EXPECT_EQ(value(ESPT_CLIP_PLANE, 3, lit, {0, 1, 0, 0}), (Calls{call("clipPlane", 3)}));
    EXPECT_EQ(value(ESPT_CLIP_PLANE, 3, lit, {0, 1, 0, 0}), (Calls{call("clipPlane", 3)}));
    EXPECT_EQ(value(ESPT_COLOR_GEN_COLOR, 0, lit, {0, 0, 0, 1}), Calls{});
    EXPECT_EQ(colorGenColor, 0xFF000000u);
    float none[4] = {};
    // A type with no fixed-function counterpart is answered with false. It is called directly
    // because the value helper insists on true.
    EXPECT_FALSE(commitFixedValueParameter(context, cache, ESPT_BONE_MATRICES, 0, lit, none));
}

TEST_F(FixedCommitTest, StreamMatricesDecodeIntegerAndQuantisedCoordinates) {
    // Unit 0 is a simple sphere map over the normals, unit 1 reads texcoord0.
    const uint32_t w = lights(0) | uint32_t(ETGT_SIMPLE_SPHERE_MAP) << 16;
    commit(w, units(2));
    ASSERT_EQ(current->getStreamUnits()[0], 0u);
    ASSERT_EQ(current->getStreamUnits()[1], 1u);
    Ref<CVertexStreams> streams = CVertexStreams::allocate(1, 1u << EVA_NORMAL);
    streams->getStream(streams->findStream(EVA_POSITION)).type = EVVT_FLOAT;
    streams->getStream(streams->findStream(EVA_NORMAL)).type = EVVT_FLOAT;
    SVertexStream& texcoord = streams->getStream(streams->findStream(EVA_TEXCOORD0));
    texcoord.type = EVVT_BYTE;
    uint8_t map[EVA_COUNT];
    streams->buildAttributeMap(map);
    // Both matrices are declared to be the identity, so the test can see which claim the push
    // withdraws. The active unit is reset as well, because the commit ended on unit 1.
    identityMask = 0b11;
    activeUnit = 0;
    core::CMatrix4<float> modelView;

    commitCalls().clear();
    uint32_t pushed = pushFixedStreamMatrices(context, *current, *streams, map, modelView);
    // Bit 0 of the result stands for the model-view push and bit u + 1 for unit u, so 0b100 means
    // unit 1. Unit 0's matrix is loaded, not pushed, and has no bit.
    EXPECT_EQ(pushed, 0b100u);
    EXPECT_EQ(commitCalls(), (Calls{call("matrixMode", GL_TEXTURE), "loadMatrix", call("unit", 1),
                                    "push", "multMatrix"}));
    EXPECT_EQ(identityMask, 0b10u);  // unit 0 holds the sphere-map matrix now
    // Signed bytes c map to (2c + 1) / 255, which puts 2/255 on the diagonal and 1/255 in the
    // translation at element 12.
    EXPECT_FLOAT_EQ(lastValues()[0], 2.0f / 255.0f);
    EXPECT_FLOAT_EQ(lastValues()[12], 1.0f / 255.0f);
    commitCalls().clear();
    popFixedStreamMatrices(context, pushed);
    // The pop reuses unit 1, which is still active, and has to end in model-view mode for the code
    // that follows.
    EXPECT_EQ(commitCalls(), (Calls{"pop", call("matrixMode", GL_MODELVIEW)}));

    // Float coordinates need nothing; quantised positions and a quantised
    // texture-coordinate set push their own records.
    texcoord.type = EVVT_FLOAT;
    streams->setFlags(CVertexStreams::kQuantizedPosition |
                      CVertexStreams::quantizedTexcoordFlag(0));
    float* records = streams->getDequantization();
    // Numbering the floats from 1 shows which record was used: the position takes 1 to 6, and set
    // 0 has scale 7 to 9 and offset 10 to 12.
    for (int k = 0; k < 12; ++k) {
        records[k] = float(k + 1);
    }
    commitCalls().clear();
    pushed = pushFixedStreamMatrices(context, *current, *streams, map, modelView);
    EXPECT_EQ(pushed, 0b101u);
    EXPECT_EQ(commitCalls(),
              (Calls{"push", "multMatrix", call("matrixMode", GL_TEXTURE), call("unit", 0),
                     "loadMatrix", call("unit", 1), "push", "multMatrix"}));
    EXPECT_EQ(lastValues()[0], 7.0f);  // the scale of set 0
    EXPECT_EQ(lastValues()[14], 12.0f);
    commitCalls().clear();
    popFixedStreamMatrices(context, pushed);
    // Undone in reverse order: the texture matrix is popped first, then the mode changes so that
    // the second pop hits the model-view stack.
    EXPECT_EQ(commitCalls(), (Calls{"pop", call("matrixMode", GL_MODELVIEW), "pop"}));

    // Only the position: no texture matrix is pushed and the mode goes back.
    streams->setFlags(CVertexStreams::kQuantizedPosition);
    commitCalls().clear();
    // With no texture matrix pushed, the push itself returns to model-view mode.
    EXPECT_EQ(pushFixedStreamMatrices(context, *current, *streams, map, modelView), 1u);
    EXPECT_EQ(commitCalls(),
              (Calls{"push", "multMatrix", call("matrixMode", GL_TEXTURE), call("unit", 0),
                     "loadMatrix", call("matrixMode", GL_MODELVIEW)}));
}

// Streams of `vertices` interleaved records (position xyz, normal xyz, uv),
// read from processor memory.
struct SArrayStreams {
    // The mask chooses the optional streams; positions are present in any case. The buffer and the
    // set-up hold pointers into this object, so it must stay in place while they are in use.
    explicit SArrayStreams(uint32_t mask) : driver(new test::CStubDriver) {
        IBuffer::SDescription d;
        d.size = sizeof(data);
        d.clientData = data;
        buffer = Ref<IBuffer>(new test::CHostMemoryBuffer(driver.get(), d));
        streams = CVertexStreams::allocate((mask >> EVA_TEXCOORD0) & 1u, mask);
        const struct {
            uint32_t attribute, offset, count;
        } layout[3] = {{EVA_POSITION, 0, 3}, {EVA_NORMAL, 12, 3}, {EVA_TEXCOORD0, 24, 2}};
        for (const auto& l : layout) {
            const uint8_t index = streams->findStream(l.attribute);
            // 255 is the answer for an attribute that was not allocated, so one layout table
            // serves every mask.
            if (index == 255) {
                continue;
            }
            SVertexStream& stream = streams->getStream(index);
            stream.buffer = buffer;
            stream.offset = l.offset;
            stream.type = EVVT_FLOAT;
            stream.count = static_cast<uint8_t>(l.count);
            stream.stride = 32;
        }
        streams->buildAttributeMap(map);
        // First vertex 1, two vertices, end 3. Starting above zero exposes mistakes in offsetting
        // generated arrays.
        primitives.setVertexRange(1, 2, 3);
    }
    // Stands in for the draw's buffer binding. It counts its calls and answers the processor
    // address, so streams that share a buffer can be shown to bind it once.
    static const uint8_t* bind(void* owner, IBuffer* buffer, bool& usable) {
        ++static_cast<SArrayStreams*>(owner)->binds;
        usable = true;
        return static_cast<const uint8_t*>(buffer->getClientData());
    }
    void fill(SFixedArraySetup& s) {
        s.streams = streams.get();
        s.attributeMap = map;
        s.primitives = &primitives;
        s.bind = &SArrayStreams::bind;
        s.owner = this;
        s.enabledAttributes = &enabled;
        s.clientUnit = &clientUnit;
        s.boundArrayBuffer = &arrayBuffer;
        s.texCoords = texCoords;
        s.colours = &colours;
    }

    float data[3 * 8] = {0, 0, -1, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0};
    Ref<test::CStubDriver> driver;
    Ref<IBuffer> buffer;
    Ref<CVertexStreams> streams;
    uint8_t map[EVA_COUNT];
    CPrimitiveStream primitives;
    uint32_t enabled = 0;
    uint32_t clientUnit = 0;
    // A non-zero name pretends that a buffer is bound, so the set-up has something to unbind
    // before it uses its own arrays.
    uint32_t arrayBuffer = 7;
    int binds = 0;
    // Generated coordinates are owned here, one array per unit, because GL keeps the pointer and
    // reads through it at draw time.
    core::SScopedProcessArray<core::vector2d<float>> texCoords[8];
    core::SScopedProcessArray<core::vector4d<float>> colours;
};

// Looks for a line anywhere in the log, for tests that do not depend on the order of the calls.
bool contains(const Calls& calls, const std::string& line) {
    return std::find(calls.begin(), calls.end(), line) != calls.end();
}

TEST_F(FixedCommitTest, ArraysPointAtTheStreamsAndBindTheSharedBufferOnce) {
    commit(lights(0), units(1));
    SArrayStreams a(1u << EVA_TEXCOORD0);
    SFixedArraySetup s;
    a.fill(s);
    commitCalls().clear();
    setupFixedArrays(context, cache, *current, s);
    const Calls calls = commitCalls();
    EXPECT_TRUE(contains(calls, call("vertexPointer", 3, GL_FLOAT)));
    EXPECT_TRUE(contains(calls, call("arrayOn", GL_TEXTURE_COORD_ARRAY)));
    EXPECT_TRUE(contains(calls, call("texCoordPointer", 2, GL_FLOAT)));
    // Position and texture coordinates lie in the same buffer, so a single bind serves both.
    EXPECT_EQ(a.binds, 1);
    EXPECT_EQ(a.enabled & 0b10u, 0b10u);
    // A second draw re-points the arrays but switches nothing.
    commitCalls().clear();
    setupFixedArrays(context, cache, *current, s);
    EXPECT_FALSE(contains(commitCalls(), call("arrayOn", GL_TEXTURE_COORD_ARRAY)));
    EXPECT_TRUE(contains(commitCalls(), call("texCoordPointer", 2, GL_FLOAT)));
}

TEST_F(FixedCommitTest, MissingStreamsFallBackToConstantsWithWarnings) {
    vertix::test::CapturingLogger logger;
    setLogger(&logger);
    commit(lights(1), units(1));  // lit: wants texcoord0 and normals
    SArrayStreams a(0);           // positions only
    SFixedArraySetup s;
    a.fill(s);
    commitCalls().clear();
    setupFixedArrays(context, cache, *current, s);
    // The logger is a local and must be detached before it goes out of scope. It is removed right
    // after the only call whose messages matter.
    setLogger(nullptr);
    const Calls calls = commitCalls();
    // A disabled array leaves GL using its current value, so a constant coordinate and the normal
    // +z are sent in place of the missing streams.
    EXPECT_TRUE(contains(calls, call("texCoord", 0)));
    EXPECT_TRUE(contains(calls, call("normal", 1)));
    EXPECT_FALSE(contains(calls, call("arrayOn", GL_NORMAL_ARRAY)));
    EXPECT_EQ(logger.countLine("missing tex coord component for unit 0"), 1);
    EXPECT_EQ(logger.countLine("missing normal component"), 1);
}

TEST_F(FixedCommitTest, SphereMapCoordinatesAreGeneratedForTheVertexRange) {
    commit(lights(0) | uint32_t(ETGT_SPHERE_MAP) << 16, units(1));
    ASSERT_EQ(current->getGeneratedUnits()[0], 0u);
    SArrayStreams a(1u << EVA_NORMAL);
    SFixedArraySetup s;
    a.fill(s);
    commitCalls().clear();
    setupFixedArrays(context, cache, *current, s);
    const Calls calls = commitCalls();
    // With a buffer bound, GL would read the pointer as an offset into it, so the binding must be
    // zero for an array in processor memory.
    EXPECT_TRUE(contains(calls, call("bindBuffer", GL_ARRAY_BUFFER, 0)));
    EXPECT_EQ(a.arrayBuffer, 0u);
    ASSERT_NE(a.texCoords[0].get(), nullptr);
    // Vertex 1 (the first drawn) is element 0 of the generated array.
    EXPECT_EQ(static_cast<const uint8_t*>(lastPointer()) + 8,
              reinterpret_cast<const uint8_t*>(a.texCoords[0].get()));
    // The eye ray (0, 0, -1) meets a normal facing it and reflects straight back, which is the
    // centre of the map.
    EXPECT_FLOAT_EQ(a.texCoords[0][0].x, 0.5f);
    EXPECT_FLOAT_EQ(a.texCoords[0][0].y, 0.5f);
}

TEST_F(FixedCommitTest, ConstantColourGenerationSendsTheColourGenColour) {
    commit(lights(0) | 7u << 28, units(0));
    // Set after the commit, which would have reset it to opaque black. Red is the low byte, 0x40,
    // and alpha the top byte, 0x80.
    colorGenColor = 0x80000040u;
    SArrayStreams a(0);
    SFixedArraySetup s;
    a.fill(s);
    // Pretends that an earlier draw left the colour array on. It must be switched off, or the
    // array would override the constant colour.
    a.enabled = CFixedGLShader::kColorArray;
    commitCalls().clear();
    setupFixedArrays(context, cache, *current, s);
    const Calls calls = commitCalls();
    EXPECT_TRUE(contains(calls, call("arrayOff", GL_COLOR_ARRAY)));
    EXPECT_TRUE(contains(calls, call("color4f", 0x40, 0x80)));
}

}  // namespace
}  // namespace vertix::video
