// The drawing of display-object containers that are not clips: one blend
// pass at a time, the 3D matrix pushed around the children, and the
// render callback after them.
#include "ui/display/display_object_container.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recording_render_handler.h"
#include "ui/display/sprite.h"
#include "ui/script_objects/player_context.h"

namespace swf {
namespace {

// A leaf that writes down, as it is drawn, the blend mode in force and
// the owner of the renderer's top 3D matrix.
struct Witness : Character {
    Witness(PlayerContext* context, std::vector<std::string>& seen)
        : Character(context, nullptr, 0, 3), seen(seen) {}
    void display() override {
        RenderHandler* renderer = getRenderHandler();
        const int32_t blend = context()->blendModes.empty() ? 0 : context()->blendModes.back();
        std::string owner = "none";
        if (renderer != nullptr && !renderer->ownerStack3D.empty()) {
            Character* top = renderer->ownerStack3D[renderer->ownerStack3D.size() - 1];
            owner = top != nullptr ? top->name().c_str() : "null";
        }
        seen.push_back(std::string(name().c_str()) + " blend " + std::to_string(blend) + " 3d " +
                       owner);
    }
    std::vector<std::string>& seen;
};

struct Holder : DisplayObjectContainer {
    explicit Holder(PlayerContext* context) : DisplayObjectContainer(context, nullptr, 0, 60) {}
};

struct ContainerDisplayTest : ::testing::Test {
    ContainerDisplayTest() : context(new PlayerContext(nullptr)) { setRenderHandler(&renderer); }
    ~ContainerDisplayTest() override {
        setRenderHandler(nullptr);
        outer.reset();
        context->releaseScriptObjects();
    }
    Holder* holder(DisplayObjectContainer* parent, const char* name) {
        RefPtr<Holder> made(new Holder(context.get()));
        made->setName(SwfString(name));
        if (parent != nullptr) {
            parent->addChild(made.get());
        }
        return made.get();
    }
    void witness(DisplayObjectContainer* parent, const char* name) {
        RefPtr<Witness> made(new Witness(context.get(), seen));
        made->setName(SwfString(name));
        parent->addChild(made.get());
    }

    test::RecordingRenderHandler renderer;
    RefPtr<PlayerContext> context;
    RefPtr<Holder> outer;
    std::vector<std::string> seen;
};

TEST_F(ContainerDisplayTest, OneBlendPassAtATimeAnd3DAroundTheChildren) {
    outer = new Holder(context.get());
    outer->setName(SwfString("outer"));
    Holder* inner = holder(outer.get(), "inner");
    witness(inner, "deep");
    witness(outer.get(), "top");
    outer->setEffects(3, SwfArray<FilterRecord>());
    inner->setEffects(8, SwfArray<FilterRecord>());
    inner->enable3D();

    outer->display();
    const std::vector<std::string> expected = {"deep blend 3 3d inner", "top blend 3 3d none"};
    EXPECT_EQ(seen, expected);
    // Everything pushed was popped again.
    EXPECT_TRUE(context->blendModes.empty());
    EXPECT_TRUE(renderer.matrixStack3D.empty());

    // Alone, the inner container blends in its own mode.
    seen.clear();
    inner->display();
    EXPECT_EQ(seen, std::vector<std::string>{"deep blend 8 3d inner"});
    outer->visible = 0;
    seen.clear();
    outer->display();
    EXPECT_TRUE(seen.empty());
}

}  // namespace
// A leaf that writes down where it is drawn, as a shape takes its place:
// its world transforms refreshed, then its world matrix read.
struct PlaceWitness : Character {
    PlaceWitness(PlayerContext* context, std::vector<float>& xs)
        : Character(context, nullptr, 0, 3), xs(xs) {}
    void display() override {
        refreshWorldTransforms();
        xs.push_back(worldMatrix().m02);
    }
    std::vector<float>& xs;
};

// A clip moved after it was drawn (a marker a script places each frame)
// draws its children at its new place, not where they were last drawn.
TEST_F(ContainerDisplayTest, AMovedClipDrawsItsChildrenWhereItNowIs) {
    RefPtr<sprite> clip(new sprite(context.get(), nullptr, -1, nullptr));
    std::vector<float> xs;
    RefPtr<PlaceWitness> leaf(new PlaceWitness(context.get(), xs));
    clip->addChild(leaf.get());
    clip->display();
    for (float x : {40.0f, 90.0f}) {
        Matrix moved;
        moved.m02 = x;
        clip->setMatrix(moved);
        clip->display();
    }
    clip->display();
    EXPECT_EQ(xs, (std::vector<float>{0.0f, 40.0f, 90.0f, 90.0f}));
    leaf.reset();
    clip.reset();
}

}  // namespace swf
