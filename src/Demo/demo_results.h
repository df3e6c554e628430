// The results screen's demonstration (--demo-results): once the level's
// HUD is the state on top, the chapter result is pushed over it as the
// story flow pushes it after a chapter (chapter 1, 12,345 points, three
// times), with the player logged in to Facebook: in the server session's
// run through the session once it is online, else by the social server
// manager's flag (the demonstration makes the manager when the game has
// none). Its OK and Share buttons print what they run; a share writes the
// frame after the touch into the cache folder and the photo album and
// posts it, which the offline session refuses.
#pragma once

// True once the screen is pushed.
bool PushDemoResults();
// Removes the social server manager the demonstration made.
void StopDemoResults();
