// The frame's compose chain: while it is on, the game scene manager draws
// the scene into the render pipeline's "Scene" target and then runs the
// compositor's chain for the top of the visual manager's compose stack; the
// chain's last pass puts the frame on the screen. Off, the scene is drawn
// straight to the screen as before.
#pragma once

namespace vertix {
class CKqfDevice;
}

// Switches the chain on for the device's game scene manager; false (and
// nothing changed) when the scene manager is not the game's, or the render
// pipeline has no "Scene" target or compositor. `vignette` switches the final
// compose's vignetting on.
bool InstallComposeChain(vertix::CKqfDevice* device, bool vignette);
// Back to drawing straight to the screen.
void RemoveComposeChain(vertix::CKqfDevice* device);
