#include "ui/script/as3_runtime.h"

#include "ui/movie/bitmap_definition.h"

namespace swf {

namespace {
LibraryBitmapMaker gLibraryBitmapMaker = nullptr;
}  // namespace

void setLibraryBitmapMaker(LibraryBitmapMaker maker) {
    gLibraryBitmapMaker = maker;
}

RefPtr<ASObject> makeBitmapData(PlayerContext* context, BitmapDefinition* bitmap) {
    if (bitmap == nullptr) {
        return RefPtr<ASObject>();
    }
    if (gLibraryBitmapMaker != nullptr) {
        if (RefPtr<ASObject> made = gLibraryBitmapMaker(context, bitmap)) {
            return made;
        }
    }
    // Without the class library there is no BitmapData class to make: the
    // class's instances are plain objects.
    return RefPtr<ASObject>(new ASObject(context));
}

}  // namespace swf
