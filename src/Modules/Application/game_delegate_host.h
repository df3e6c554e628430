// Hands the application delegate the game's host (its pause state, texts
// and gift marker); called once before the delegate launches.
#pragma once

void InstallGameDelegateHost();
