// The random draws of the particle effects. Emitters, affectors and the
// particle-system node draw in a fixed order per particle, so a run from a
// fixed seed of the engine's generator places every particle the same way.
#pragma once

#include <cstdint>

// The particle effects' random draw: the engine's generator
// (vertix::CRandomizer::rand), a non-negative 31-bit integer, unless a test
// scripts the draws with SetParticleRandomSource.
int32_t ParticleRandom();
using ParticleRandomFn = int32_t (*)();
// Null restores the engine's generator.
void SetParticleRandomSource(ParticleRandomFn source);
// A direction draw: the draw as a float, its remainder by 1000, minus 500.
float ParticleDirectionDraw();
