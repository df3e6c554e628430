// A trace of what the game does at start-up, in its frame and at shutdown:
// one short line per step or per call into a later manager. Nothing is kept
// while no sink is installed; tests install one and compare the lines with
// the orders they expect.
#pragma once

#include <functional>
#include <string>

using GameTraceSink = std::function<void(const std::string&)>;

// Replaces the sink; an empty one switches tracing off.
void SetGameTraceSink(GameTraceSink sink);
bool GameTraceOn();
void GameTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
