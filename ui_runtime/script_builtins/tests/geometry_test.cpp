// The geometry and colour classes around a clip that dies while scripts
// still hold its Color or Transform, and the shared world colour.
#include <gtest/gtest.h>

#include "builtins_fixture.h"
#include "ui/script/flash_geom.h"

namespace swf {
namespace {

struct GeometryTest : BuiltinsTest {
    // A clip under the HUD that only the returned reference keeps.
    RefPtr<sprite> makeClip() {
        RefPtr<SpriteDefinition> definition(new SpriteDefinition());
        RefPtr<sprite> clip(new sprite(ui.context, ui.hud, 40, definition.get()));
        ui.hud->placeCharacter(clip.get(), 40);
        return clip;
    }
};

TEST_F(GeometryTest, ColorAndTransformOfADeadClipChangeNothing) {
    RefPtr<sprite> clip = makeClip();
    const ASValue color = callGlobal("Color", {ASValue::object(clip.get())});
    ASSERT_TRUE(color.isObject());
    ASValue transform;
    ASSERT_TRUE(clip->getMember(-1, "transform", transform));
    ASValue matrix;
    ASSERT_TRUE(transform.getObject()->getMember(-1, "matrix", matrix));
    matrix.getObject()->setMember(-1, "tx", num(12));

    ui.hud->removeCharacter(clip.get());
    WeakPtr<sprite> gone;
    gone = clip.get();
    clip.reset();
    ui.collect({color.getObject(), transform.getObject()});
    ASSERT_EQ(gone.get(), nullptr);
    // Every Color method now does nothing and gives nothing.
    EXPECT_TRUE(callMember(color, "getRGB", {}).isUndefined());
    EXPECT_TRUE(callMember(color, "getTransform", {}).isUndefined());
    callMember(color, "setRGB", {num(0xFF0000)});
    // The Transform keeps its last members and takes no assignment.
    RefPtr<ASMatrix> other(new ASMatrix(ui.context));
    ASSERT_TRUE(transform.getObject()->setMember(-1, "matrix", ASValue::object(other.get())));
    ASValue kept;
    ASSERT_TRUE(transform.getObject()->getMember(-1, "matrix", kept));
    EXPECT_EQ(kept.getObject(), matrix.getObject());
    ASValue tx;
    kept.getObject()->getMember(-1, "tx", tx);
    EXPECT_EQ(describe(tx), "12");
    EXPECT_TRUE(ui.host.lines.empty());
}

TEST_F(GeometryTest, WorldColourMultipliesDownFromTheRoot) {
    ColorTransform half;
    half.rMul = 0.5f;
    half.rAdd = 10;
    ui.hud->setColorTransform(half);
    ColorTransform own;
    own.rMul = 0.5f;
    own.rAdd = 20;
    ui.bar->setColorTransform(own);
    // The bar's own transform applies first: (x * 0.5 + 20) * 0.5 + 10.
    const ColorTransform world = worldColorTransform(ui.bar);
    EXPECT_FLOAT_EQ(world.rMul, 0.25f);
    EXPECT_FLOAT_EQ(world.rAdd, 20.0f);
    EXPECT_FLOAT_EQ(world.gMul, 1.0f);
}

}  // namespace
}  // namespace swf
