// A trace of the in-game HUD's widgets for the program's golden runs: at
// each frame, every widget whose shown state or watched values changed
// since the last frame prints one "[widget]" line with its index, its
// class and what it shows. Values that run every frame (clocks, positions)
// are left out, so a line stands for something a player would see change.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

class CHudWidget;

// What the trace says of one widget: "shown" or "hidden" and, for the
// widgets the fights use, the values they show.
std::string DescribeHudWidget(const CHudWidget& widget);
// Prints the changes since the last call; a HUD that went away or came
// back starts the comparison again.
void TraceHudWidgets(uint32_t frame);
