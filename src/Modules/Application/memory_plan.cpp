/*
 * Turns a device's memory figure into byte budgets and hands four of them to the libraries. The
 * result of StageMemoryBytes feeds PlanMemory, whose plan ApplyMemoryPlan and DescribeMemoryPlan
 * then read. Only ApplyMemoryPlan changes state outside its own locals; the texture, particle and
 * clip figures are subtracted and reported, not set here.
 */
#include "memory_plan.h"

#include <algorithm>
#include <cstdio>

#include "sonmo/sonmo_internal.h"
#include "ui/display/sprite.h"
#include "ui/movie/bitmap_definition.h"
#include "ui/script/swf_string.h"
#include "vertix/io/zip_reader.h"
#include "vertix/particles/particle_record.h"
#include "vertix/particles/particle_system_manager.h"

namespace {

constexpr int64_t kMiB = int64_t{1} << 20;

// The floor must not exceed the ceiling, as std::clamp is undefined then; keep this in mind when
// lowering a library's limit.
int64_t Between(int64_t value, int64_t floor, int64_t ceiling) {
    return std::clamp(value, floor, ceiling);
}

}  // namespace

int64_t StageMemoryBytes(const std::string& deviceClass, int32_t profileMiB) {
    if (profileMiB >= 1) {
        // Widened before multiplying: 2048 MiB would already overflow 32 bits.
        return int64_t{profileMiB} * kMiB;
    }
    if (deviceClass == "Iphone4") {
        return int64_t{kIphone4StageMiB} * kMiB;
    }
    if (deviceClass == "Ipad") {
        return int64_t{kIpadStageMiB} * kMiB;
    }
    return int64_t{kIphone5StageMiB} * kMiB;
}

SMemoryPlan PlanMemory(int64_t stageBytes, int64_t textureBytes) {
    SMemoryPlan plan;
    plan.stageBytes = stageBytes;
    plan.gameBytes = int64_t{kGameOwnMiB} * kMiB;
    // A negative figure would otherwise enlarge the room below.
    plan.textureBytes = std::max<int64_t>(textureBytes, 0);
    plan.particleBytes = int64_t{vertix::particles::kMaxLiveParticles} *
                         int64_t{sizeof(vertix::particles::SParticle)};
    plan.clipBytes = int64_t{swf::sprite::kMaxLiveCharacters} * kBytesPerClip;
    // With a room under 24 MiB all four floors apply, 24 MiB together, so Sum() can exceed
    // stageBytes on a small stage. With 420 MiB, a third is 140, which the movie pictures' ceiling
    // cuts to 96; the excess is not shared out again.
    const int64_t room = std::max<int64_t>(
        stageBytes - plan.gameBytes - plan.textureBytes - plan.particleBytes - plan.clipBytes, 0);
    // The floors hold the shipped content several times over: its movies
    // decode 1.65 Mpx all together, its level archive inflates to 0.7 MB,
    // its sounds in memory and its strings take well under a megabyte.
    plan.inflatedBytes = Between(
        room / 3, 8 * kMiB, static_cast<int64_t>(vertix::io::CZipReader::kMaxInflatedTotalBytes));
    plan.moviePixelBytes = Between(room / 3, 8 * kMiB, int64_t{kMaxMoviePictureMiB} * kMiB);
    plan.soundBytes = Between(room / 6, 4 * kMiB, sonmo::DataSource::kMaxDecodedTotalBytes);
    plan.stringBytes = Between(room / 6, 4 * kMiB, swf::SwfString::kDefaultTotalBytes);
    return plan;
}

void ApplyMemoryPlan(const SMemoryPlan& plan) {
    vertix::io::CZipReader::setInflatedTotalBudget(static_cast<uint64_t>(plan.inflatedBytes));
    // The budget is counted in pixels, at four bytes each: 96 MiB gives 25,165,824.
    swf::setMoviePixelBudget(plan.moviePixelBytes / 4);
    sonmo::DataSource::SetHeldBytesBudget(plan.soundBytes);
    swf::SwfString::setTotalBudget(plan.stringBytes);
}

std::string DescribeMemoryPlan(const SMemoryPlan& plan) {
    const auto mib = [](int64_t bytes) {
        // Rounds up, so a single byte shows as 1 and the printed parts may add up to more than the
        // printed total.
        return static_cast<long long>((bytes + kMiB - 1) / kMiB);
    };
    char text[320];
    std::snprintf(text, sizeof text,
                  "memory plan of %lld MiB: the game %lld, textures %lld, particles %lld, clips "
                  "%lld, inflated archive entries %lld, movie pictures %lld, sounds in memory "
                  "%lld, scripts' strings and objects %lld; %lld MiB in all",
                  mib(plan.stageBytes), mib(plan.gameBytes), mib(plan.textureBytes),
                  mib(plan.particleBytes), mib(plan.clipBytes), mib(plan.inflatedBytes),
                  mib(plan.moviePixelBytes), mib(plan.soundBytes), mib(plan.stringBytes),
                  mib(plan.Sum()));
    return text;
}
