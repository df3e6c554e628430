/*
 * Keeps one generator, built on first use, behind three free functions.
 */
#include "game_random.h"

CGameRandom& GameRandomSource() {
    static CGameRandom source;
    return source;
}

int GameRand() {
    return GameRandomSource().Next();
}

void SeedGameRand(uint32_t seed) {
    GameRandomSource().Seed(seed);
}
