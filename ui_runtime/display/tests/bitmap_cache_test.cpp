// The bitmap cache: a cached character is drawn into its "BitmapCache" image
// once, shown as one textured quad afterwards, rebuilt after a change below
// it, keeps a larger image when it shrinks, gets its own transforms back, and
// gives its image up when cacheAsBitmap is cleared.
#include "ui/display/bitmap_cache.h"
#include "ui/display/display_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quad_primitive.h"
#include "recording_render_handler.h"
#include "ui/display/root.h"
#include "ui/display/sprite.h"
#include "ui/script_objects/player_context.h"
#include "ui/script_objects/standard_members.h"

namespace swf {
namespace {

// A character that submits its extent as one solid quad.
class CachedBox : public Character {
public:
    CachedBox(PlayerContext* context, Character* parent) : Character(context, parent, 7, 3) {}
    void display() override {
        ++displays;
        RenderHandler* r = renderHandler();
        r->state.matrix = getWorldMatrix();
        r->state.paintBitmap = nullptr;
        r->state.color = 0xFF0000FFu;
        r->submit(test::quadPrimitive(corners, localBounds));
    }
    int displays = 0;
    float corners[8] = {};
};

// Writes down the bitmaps it makes and the targets it is bound to.
class CacheRecorder : public test::RecordingRenderHandler {
public:
    struct Made {
        std::string label;
        int32_t width, height;
        BitmapInfo* bitmap;
    };
    BitmapInfo* createBitmapInfo(const BitmapDescriptor& d) override {
        BitmapInfo* b = test::RecordingRenderHandler::createBitmapInfo(d);
        made.push_back({d.label, d.width, d.height, b});
        return b;
    }
    void bindRenderTarget(BitmapInfo* b) override {
        test::RecordingRenderHandler::bindRenderTarget(b);
        targets.push_back(b);
    }
    std::vector<Made> made;
    std::vector<BitmapInfo*> targets;
};

class BitmapCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        recorder = new CacheRecorder();
        installRenderHandler(recorder);
        recorder->setClipRect(Rect{0, 480, 0, 320});
        context = new PlayerContext(nullptr);
        movie = new sprite(context.get(), nullptr, -1, nullptr);
        root = new Root(context.get(), movie.get(), 30);
        root->setStageSize(Rect{0, 480, 0, 320});
        box = new CachedBox(context.get(), movie.get());
        box->localBounds = Rect{0, 100, 0, 50};
        Matrix m;
        m.m02 = 30;
        m.m12 = 40;
        box->shareMatrix(&placement);
        placement = m;
        box->cacheAsBitmap = 1;
    }
    void TearDown() override {
        box.reset();
        root.reset();
        movie.reset();
        context->releaseScriptObjects();
        context.reset();
        installRenderHandler(nullptr);
    }
    // One display of the cached box, then the list drawn.
    void show() {
        drawCachedCharacter(box.get(), nullptr);
        recorder->flushAll();
    }

    CacheRecorder* recorder = nullptr;
    Matrix placement;
    RefPtr<PlayerContext> context;
    RefPtr<sprite> movie;
    RefPtr<Root> root;
    RefPtr<CachedBox> box;
};

TEST_F(BitmapCacheTest, DrawsIntoTheCacheOnceAndShowsItAsOneQuad) {
    show();
    ASSERT_EQ(recorder->made.size(), 1u);
    EXPECT_EQ(recorder->made[0].label, "BitmapCache");
    EXPECT_EQ(recorder->made[0].width, 100);
    EXPECT_EQ(recorder->made[0].height, 50);
    BitmapInfo* image = recorder->made[0].bitmap;
    ASSERT_EQ(recorder->targets.size(), 2u);
    EXPECT_EQ(recorder->targets[0], image);
    EXPECT_EQ(recorder->targets[1], nullptr);
    EXPECT_EQ(box->displays, 1);
    // Inside the target the box filled the movie frame; on screen the cache
    // is one quad painted with the image at the box's place.
    ASSERT_EQ(recorder->draws.size(), 2u);
    const auto& inside = recorder->draws[0];
    EXPECT_FLOAT_EQ(inside.matrix.m00, 4.8f);  // 480 / 100
    EXPECT_FLOAT_EQ(inside.matrix.m11, 6.4f);  // 320 / 50
    const auto& shown = recorder->draws[1];
    EXPECT_EQ(shown.fillBitmap, image);
    EXPECT_FLOAT_EQ(shown.matrix.m02, 30.0f);
    EXPECT_FLOAT_EQ(shown.matrix.m12, 40.0f);
    EXPECT_FLOAT_EQ(shown.matrix.m00, 1.0f);
    ASSERT_EQ(shown.coords.size(), 8u);
    EXPECT_FLOAT_EQ(shown.coords[6], 100.0f);
    EXPECT_FLOAT_EQ(shown.coords[7], 50.0f);

    // Nothing changed: no second rebuild.
    show();
    EXPECT_EQ(box->displays, 1);
    EXPECT_EQ(recorder->targets.size(), 2u);
    // A change below the cached character rebuilds it on the next display.
    box->invalidate();
    show();
    EXPECT_EQ(box->displays, 2);
    EXPECT_EQ(recorder->made.size(), 1u);
}

TEST_F(BitmapCacheTest, GrowingMakesANewImageAndShrinkingKeepsIt) {
    show();
    BitmapInfo* first = recorder->made.back().bitmap;
    box->localBounds = Rect{0, 60, 0, 20};
    box->invalidate();
    show();
    ASSERT_EQ(recorder->made.size(), 1u);
    EXPECT_EQ(box->bitmapCache.get(), first);
    // The kept image is larger: the quad still covers the box's bounds.
    const auto& shown = recorder->draws.back();
    EXPECT_FLOAT_EQ(shown.coords[6], 60.0f);
    EXPECT_FLOAT_EQ(shown.matrix.m00, 1.0f);
    box->localBounds = Rect{0, 200, 0, 20};
    box->invalidate();
    show();
    ASSERT_EQ(recorder->made.size(), 2u);
    EXPECT_EQ(recorder->made[1].label, "BitmapCache");
    EXPECT_EQ(recorder->made[1].width, 200);
    EXPECT_EQ(box->bitmapCache.get(), recorder->made[1].bitmap);
}

TEST_F(BitmapCacheTest, TheRebuildGivesBackOwnTransformsAndTheParent) {
    ColorTransform tint;
    tint.rMul = 0.5f;
    box->shareColorTransform(&tint);
    show();
    EXPECT_TRUE(box->ownsMatrix());
    EXPECT_TRUE(box->ownsColorTransform());
    EXPECT_FLOAT_EQ(box->matrix().m02, 30.0f);
    EXPECT_FLOAT_EQ(box->colorTransform().rMul, 0.5f);
    EXPECT_EQ(box->parent(), movie.get());
    EXPECT_FLOAT_EQ(root->getPixelScale(), 1.0f);
}

TEST_F(BitmapCacheTest, HugeBoundsGetACappedImage) {
    box->localBounds = Rect{0, 1e30f, 0, 3e9f};
    show();
    ASSERT_EQ(recorder->made.size(), 1u);
    EXPECT_EQ(recorder->made[0].width, kMaxBitmapCacheSide);
    EXPECT_EQ(recorder->made[0].height, kMaxBitmapCacheSide);
}

TEST_F(BitmapCacheTest, BoundsWithoutAreaMakeNoImageAndDrawNothing) {
    box->localBounds = Rect{10, 10, 0, 50};
    show();
    EXPECT_EQ(box->displays, 0);
    EXPECT_EQ(box->needsRedisplay, 0);
    EXPECT_TRUE(recorder->made.empty());
    EXPECT_TRUE(recorder->targets.empty());
    EXPECT_TRUE(recorder->draws.empty());
    // A clip that had an image and loses its area keeps the image, cleared.
    box->localBounds = Rect{0, 100, 0, 50};
    box->invalidate();
    show();
    box->localBounds = Rect{10, 10, 0, 50};
    box->invalidate();
    const size_t drawn = recorder->draws.size();
    show();
    EXPECT_EQ(recorder->made.size(), 1u);
    EXPECT_EQ(recorder->targets.size(), 4u);
    EXPECT_EQ(box->displays, 1);
    EXPECT_EQ(recorder->draws.size(), drawn + 1);  // the (empty) cache quad only
}

TEST_F(BitmapCacheTest, ClearingCacheAsBitmapLetsTheImageGo) {
    show();
    ASSERT_TRUE(box->bitmapCache);
    ASValue off;
    off.setBool(false);
    ASSERT_TRUE(box->setStandardMember(kMemberCacheAsBitmap, off));
    EXPECT_FALSE(box->bitmapCache);
}

TEST_F(BitmapCacheTest, TheDisplayListCachesOnlyOnTheScreen) {
    DisplayList list;
    list.insertAt(0, box.get());
    list.display(false, false);
    EXPECT_EQ(recorder->made.size(), 1u);
    EXPECT_EQ(box->displays, 1);
    // While something is drawn into a bitmap, a cached child is drawn
    // directly: its own cache cannot be made inside another target.
    RefPtr<BitmapInfo> target(new BitmapInfo(BitmapDescriptor()));
    recorder->renderTarget = target.get();
    box->invalidate();
    list.display(false, false);
    EXPECT_EQ(box->displays, 2);
    EXPECT_EQ(recorder->made.size(), 1u);
    EXPECT_EQ(recorder->targets.size(), 2u);
    recorder->renderTarget = nullptr;
    list.eraseAt(0);
}

}  // namespace
}  // namespace swf
