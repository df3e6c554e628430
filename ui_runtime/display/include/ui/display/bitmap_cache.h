// The bitmap cache of display objects with cacheAsBitmap set: the subtree is
// drawn once into an offscreen image labelled "BitmapCache" and shown as one
// textured rectangle until something below it changes. The display list
// decides when to rebuild and draw; the image belongs to the character.
#pragma once

#include <cstdint>

namespace swf {

class Character;

// The largest cache image side, in pixels: a clip scaled to absurd bounds
// gets a clipped image instead of a render target the GPU cannot make.
inline constexpr int32_t kMaxBitmapCacheSide = 2048;

// Draws the character into its cache image again when it (or a descendant)
// changed since the last rebuild; otherwise does nothing.
void rebuildBitmapCache(Character* character);
// Shows the cache as one rectangle, or, with `masked`, through the cache of
// the character's mask (rebuilt by the caller just before).
void drawBitmapCache(Character* character, bool masked);
// What the display list does for a cached character: rebuild its cache and
// draw it, through the rebuilt cache of `mask` when one is given.
void drawCachedCharacter(Character* character, Character* mask);

}  // namespace swf
