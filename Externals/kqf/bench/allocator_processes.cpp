// The page allocator against glibc malloc as an outside harness measures
// them: each allocator in a process of its own, started cold, its threads
// made inside the timed span, random 64-256 byte blocks in batch and steady
// patterns. The in-process benchmarks reuse one warm process for both sides,
// so this program is the check that their figures hold for a fresh one.
//
//   bench_allocator_processes [repetitions [pattern]]   runs every pattern
//       (or those whose names contain the given text) at 1, 2 and 4 threads,
//       the two allocators alternately in child processes, and prints the
//       median time of each and their ratio;
//   bench_allocator_processes run ALLOCATOR PATTERN THREADS
//       runs one case in this process and prints its nanoseconds per block
//       (wall, then CPU of the whole process).
// Pin it with taskset: the children inherit the processors.
#include <dlfcn.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kqf/page_allocator.h"

extern char** environ;

namespace {

struct Pages {
    static void* Allocate(size_t size) { return kqf::PageAllocator::Allocate(size); }
    static void Free(void* p) { kqf::PageAllocator::Free(p); }
};

struct Malloc {
    static void* Allocate(size_t size) { return std::malloc(size); }
    static void Free(void* p) { std::free(p); }
};

// Blocks each thread makes and frees in every pattern.
constexpr size_t kBlocksPerThread = size_t{1} << 22;

// The draws of one thread, made before timing and the same for both sides:
// the sizes in order of allocation and, for the patterns that free out of
// order, which block goes next.
struct Plan {
    std::vector<uint32_t> sizes;
    std::vector<uint32_t> picks;
    Plan(uint32_t seed, size_t count, uint32_t pickRange) : sizes(count), picks(count) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<uint32_t> size(64, 256);
        std::uniform_int_distribution<uint32_t> pick(0, pickRange - 1);
        for (size_t i = 0; i < count; ++i) {
            sizes[i] = size(random);
            picks[i] = pick(random);
        }
    }
};

// The user's side of every block: its first and last words are written when
// it is made and read before it is freed, so a block handed out twice shows.
inline void Stamp(void* p, uint32_t size, uint64_t value) {
    std::memcpy(p, &value, 8);
    std::memcpy(static_cast<char*>(p) + size - 8, &value, 8);
}
inline bool Intact(const void* p, uint32_t size, uint64_t value) {
    uint64_t first;
    uint64_t last;
    std::memcpy(&first, p, 8);
    std::memcpy(&last, static_cast<const char*>(p) + size - 8, 8);
    return first == value && last == value;
}

struct Pattern {
    const char* name;
    // Blocks live at once (the batch, or the steady set).
    uint32_t live;
    enum Kind { kBatchInOrder, kBatchShuffled, kSteadyOldest, kSteadyRandom } kind;
};

const Pattern kPatterns[] = {
    {"batch64", 64, Pattern::kBatchInOrder},
    {"batch1024", 1024, Pattern::kBatchInOrder},
    {"batch1024-shuffled", 1024, Pattern::kBatchShuffled},
    {"steady1024-oldest", 1024, Pattern::kSteadyOldest},
    {"steady4096-random", 4096, Pattern::kSteadyRandom},
};

struct Block {
    void* p;
    uint32_t size;
};

// One thread's work; returns false when a block came back damaged.
template <class Allocator>
bool Work(const Pattern& pattern, const Plan& plan) {
    std::vector<Block> live(pattern.live);
    std::vector<uint32_t> order(pattern.live);
    bool sound = true;
    size_t next = 0;
    const size_t total = plan.sizes.size();
    auto make = [&](Block& b) {
        b.size = plan.sizes[next];
        b.p = Allocator::Allocate(b.size);
        Stamp(b.p, b.size, next);
        ++next;
    };
    auto drop = [&](Block& b, uint64_t stamp) {
        sound = sound && Intact(b.p, b.size, stamp);
        Allocator::Free(b.p);
    };
    std::vector<uint64_t> stamps(pattern.live);
    switch (pattern.kind) {
        case Pattern::kBatchInOrder:
        case Pattern::kBatchShuffled:
            for (uint32_t i = 0; i < pattern.live; ++i) {
                order[i] = i;
            }
            while (next + pattern.live <= total) {
                for (uint32_t i = 0; i < pattern.live; ++i) {
                    stamps[i] = next;
                    make(live[i]);
                }
                if (pattern.kind == Pattern::kBatchShuffled) {
                    // A fresh order each round, drawn from the plan's picks.
                    for (uint32_t i = pattern.live - 1; i > 0; --i) {
                        std::swap(order[i], order[plan.picks[next - pattern.live + i] % (i + 1)]);
                    }
                }
                for (uint32_t i : order) {
                    drop(live[i], stamps[i]);
                }
            }
            break;
        case Pattern::kSteadyOldest:
        case Pattern::kSteadyRandom: {
            for (uint32_t i = 0; i < pattern.live; ++i) {
                stamps[i] = next;
                make(live[i]);
            }
            uint32_t oldest = 0;
            while (next < total) {
                const uint32_t victim = pattern.kind == Pattern::kSteadyOldest
                                            ? oldest
                                            : plan.picks[next] % pattern.live;
                oldest = oldest + 1 == pattern.live ? 0 : oldest + 1;
                drop(live[victim], stamps[victim]);
                stamps[victim] = next;
                make(live[victim]);
            }
            for (uint32_t i = 0; i < pattern.live; ++i) {
                drop(live[i], stamps[i]);
            }
            break;
        }
    }
    return sound;
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

template <class Allocator>
int RunCase(const Pattern& pattern, int threads) {
    std::vector<Plan> plans;
    for (int t = 0; t < threads; ++t) {
        plans.emplace_back(17u + static_cast<uint32_t>(t), kBlocksPerThread, pattern.live);
    }
    // Checked before timing, on a thread of its own so that the timed
    // threads start as cold as a user's: a short run of the same pattern,
    // whose every block must come back as it was written.
    bool sound = true;
    std::thread check([&] {
        const Plan small(5u, 4 * size_t{pattern.live} + 4096, pattern.live);
        sound = Work<Allocator>(pattern, small);
    });
    check.join();
    if (!sound) {
        std::fprintf(stderr, "%s: blocks came back damaged\n", pattern.name);
        return 1;
    }
    const double cpu0 = CpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    std::vector<char> ok(static_cast<size_t>(threads), 0);
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            ok[static_cast<size_t>(t)] = Work<Allocator>(pattern, plans[static_cast<size_t>(t)]);
        });
    }
    for (std::thread& w : workers) {
        w.join();
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const double cpu = CpuSeconds() - cpu0;
    if (std::count(ok.begin(), ok.end(), 0) != 0) {
        std::fprintf(stderr, "%s: blocks came back damaged\n", pattern.name);
        return 1;
    }
    const double blocks = static_cast<double>(kBlocksPerThread) * threads;
    std::printf("%.3f %.3f\n", wall * 1e9 / blocks, cpu * 1e9 / blocks);
    return 0;
}

// The child's figures, or false when it failed.
bool Child(const char* self, const char* allocator, const Pattern& pattern, int threads,
           double& wall, double& cpu) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    const std::string threadArg = std::to_string(threads);
    const char* argv[] = {self, "run", allocator, pattern.name, threadArg.c_str(), nullptr};
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, self, &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return false;
    }
    char text[128] = {};
    size_t used = 0;
    for (ssize_t got; used + 1 < sizeof text &&
                      (got = read(pipeFds[0], text + used, sizeof text - 1 - used)) > 0;) {
        used += static_cast<size_t>(got);
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
           std::sscanf(text, "%lf %lf", &wall, &cpu) == 2;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

const Pattern* FindPattern(const char* name) {
    for (const Pattern& pattern : kPatterns) {
        if (std::strcmp(pattern.name, name) == 0) {
            return &pattern;
        }
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    // A glibc figure measured on another malloc measures nothing.
    if (dlsym(RTLD_DEFAULT, "mi_malloc") != nullptr) {
        std::fprintf(stderr, "malloc is not glibc's\n");
        return 1;
    }
    if (argc == 5 && std::strcmp(argv[1], "run") == 0) {
        const Pattern* pattern = FindPattern(argv[3]);
        const int threads = std::atoi(argv[4]);
        if (pattern == nullptr || threads < 1 || threads > 64) {
            std::fprintf(stderr, "unknown case\n");
            return 2;
        }
        if (std::strcmp(argv[2], "pages") == 0) {
            return RunCase<Pages>(*pattern, threads);
        }
        if (std::strcmp(argv[2], "malloc") == 0) {
            return RunCase<Malloc>(*pattern, threads);
        }
        std::fprintf(stderr, "unknown allocator %s\n", argv[2]);
        return 2;
    }
    // Run by scripts/bench beside the Google Benchmark programs, it takes
    // their repetition count and passes by their other flags; --once
    // (scripts/bench-once) runs the first pattern on one thread, once.
    int repetitions = 5;
    const char* only = nullptr;
    bool once = false;
    int plain = 0;
    for (int i = 1; i < argc; ++i) {
        constexpr const char kRepetitions[] = "--benchmark_repetitions=";
        if (std::strcmp(argv[i], "--once") == 0) {
            once = true;
            repetitions = 1;
        } else if (std::strncmp(argv[i], kRepetitions, sizeof kRepetitions - 1) == 0) {
            repetitions = std::max(1, std::atoi(argv[i] + sizeof kRepetitions - 1));
        } else if (std::strncmp(argv[i], "--", 2) == 0) {
            continue;
        } else if (plain++ == 0) {
            repetitions = std::max(1, std::atoi(argv[i]));
        } else {
            only = argv[i];
        }
    }
    std::printf("%-20s %7s %12s %12s %8s %12s %12s %8s\n", "pattern", "threads", "pages wall",
                "malloc wall", "ratio", "pages cpu", "malloc cpu", "ratio");
    int patternsRun = 0;
    for (const Pattern& pattern : kPatterns) {
        if (only != nullptr && std::strstr(pattern.name, only) == nullptr) {
            continue;
        }
        if (once && patternsRun++ > 0) {
            break;
        }
        for (int threads : {1, 2, 4}) {
            if (once && threads > 1) {
                break;
            }
            std::vector<double> pageWall, pageCpu, mallocWall, mallocCpu;
            for (int r = 0; r < repetitions; ++r) {
                // Alternate which side goes first, so neither always runs
                // after the other has warmed the processors.
                for (int side = 0; side < 2; ++side) {
                    const bool pages = (side == 0) == (r % 2 == 0);
                    double wall = 0;
                    double cpu = 0;
                    if (!Child("/proc/self/exe", pages ? "pages" : "malloc", pattern, threads, wall,
                               cpu)) {
                        std::fprintf(stderr, "%s at %d threads failed\n", pattern.name, threads);
                        return 1;
                    }
                    (pages ? pageWall : mallocWall).push_back(wall);
                    (pages ? pageCpu : mallocCpu).push_back(cpu);
                }
            }
            const double pw = Median(pageWall);
            const double mw = Median(mallocWall);
            const double pc = Median(pageCpu);
            const double mc = Median(mallocCpu);
            std::printf("%-20s %7d %10.2fns %10.2fns %7.2fx %10.2fns %10.2fns %7.2fx\n",
                        pattern.name, threads, pw, mw, pw / mw, pc, mc, pc / mc);
            std::fflush(stdout);
        }
    }
    return 0;
}
