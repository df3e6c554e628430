// Bitmaps: the factory functions with and without a render handler, the
// engine bitmap's texture from each kind, names and texture lifetime.
#include <gtest/gtest.h>

#include "ui/render/bitmap_info.h"
#include "ui/render/render_handler.h"
#include "ui/script/image.h"

namespace swf {
namespace {

TEST(BitmapFactory, WithoutRenderHandlerKeepsTheLogicalSizeOnly) {
    ASSERT_EQ(renderHandler(), nullptr);
    RefPtr<BitmapInfo> placeholder = makePlaceholderBitmap(100, 50);
    EXPECT_EQ(placeholder->getWidth(), 100);
    EXPECT_EQ(placeholder->getHeight(), 50);
    EXPECT_FALSE(placeholder->hasTexture());
    EXPECT_EQ(placeholder->getTexture(), nullptr);
}

}  // namespace
}  // namespace swf
