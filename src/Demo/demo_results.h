// The results screen's demonstration (--demo-results): once the level's
// HUD is the state on top, the chapter result is pushed over it as the
// story flow pushes it after a chapter (chapter 1, 12,345 points, three
// times), with the player logged in to Facebook (the social server
// manager's flag; the game makes no such manager yet, so the
// demonstration makes one). Its OK and
// Share buttons print what they run; a share writes the frame after the
// touch into the cache folder and the photo album, and the offline session
// refuses its post.
#pragma once

// True once the screen is pushed.
bool PushDemoResults();
// Removes the social server manager the demonstration made.
void StopDemoResults();
