/*
 * Both functions swap a movie's bitmap through its player, and return false before touching it
 * when something they need is null. One looks the picture up by name; the other lends the fog an
 * adapter through which it hands over its canvas.
 */
#include "movie_pictures.h"

#include "application.h"
#include "fog_of_war.h"
#include "swf_movie.h"
#include "ui/player/player.h"
#include "vertix/device.h"
#include "vertix/video/texture_manager.h"
#include "vertix/video/video_driver.h"

bool ReplaceMovieBitmap(CSwfMovie* movie, const char* bitmap, const std::string& picture) {
    // A null at any step carries down to `driver`, so one test below covers the whole chain.
    CApplication* app = CApplication::PeekInstance();
    vertix::CKqfDevice* device = app != nullptr ? app->GetDevice() : nullptr;
    vertix::video::IVideoDriver* driver = device != nullptr ? device->getVideoDriver() : nullptr;
    if (driver == nullptr || driver->getTextureManager() == nullptr || movie == nullptr ||
        movie->GetPlayer() == nullptr) {
        return false;
    }
    // This reference holds the texture through the swap, which gets a bare pointer.
    boost::intrusive_ptr<vertix::video::ITexture> texture =
        driver->getTextureManager()->getTexture(picture.c_str(), nullptr);
    if (!texture) {
        return false;
    }
    movie->GetPlayer()->replaceBitmap(bitmap, texture.get(), nullptr);
    return true;
}

namespace {

// The movie's side of the fog: only a target with an engine texture can be
// shown.
class CMovieFogPlayer final : public IFogMoviePlayer {
public:
    explicit CMovieFogPlayer(swf::Player* player) : player(player) {}
    void ReplaceBitmap(const char* bitmapName, IFogCanvas* canvas) override {
        if (canvas != nullptr && canvas->Texture() != nullptr) {
            player->replaceBitmap(bitmapName, canvas->Texture(), nullptr);
            shown = true;
        }
    }
    bool shown = false;

private:
    swf::Player* player;
};

}  // namespace

bool BindFogMapBitmap(CSwfMovie* movie, const char* bitmap) {
    CFogOfWar* fog = CFogOfWar::GetInstance();
    if (fog == nullptr || movie == nullptr || movie->GetPlayer() == nullptr) {
        return false;
    }
    // Lives on the stack, so the pointer given to the fog is good only until this function
    // returns.
    CMovieFogPlayer player(movie->GetPlayer());
    // The bind must run first, since it can set `shown`; a bind that succeeds with a textureless
    // canvas still gives false.
    return fog->BindMapBitmap(bitmap, &player) && player.shown;
}
