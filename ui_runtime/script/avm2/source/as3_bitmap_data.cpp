#include "ui/script/as3_runtime.h"

#include "ui/movie/bitmap_definition.h"

namespace swf {

namespace {

// The BitmapData of a class bound to a library bitmap: it shares the
// bitmap's image and shows its size. The class library's BitmapData
// methods are not written.
class ASBitmapData final : public ASObject {
public:
    ASBitmapData(PlayerContext* context, BitmapDefinition* bitmap)
        : ASObject(context), bitmap_(bitmap) {
        const ImageRgba* image = bitmap->image();
        setMember(-1, SwfString("width"), ASValue::number(image ? image->width : 0));
        setMember(-1, SwfString("height"), ASValue::number(image ? image->height : 0));
        ASValue transparent;
        transparent.setBool(true);
        setMember(-1, SwfString("transparent"), transparent);
    }

private:
    RefPtr<BitmapDefinition> bitmap_;
};

}  // namespace

RefPtr<ASObject> makeBitmapData(PlayerContext* context, BitmapDefinition* bitmap) {
    if (bitmap == nullptr) {
        return RefPtr<ASObject>();
    }
    return RefPtr<ASObject>(new ASBitmapData(context, bitmap));
}

}  // namespace swf
