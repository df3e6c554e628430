// Delivering one event to 1, 8 and 64 listeners: the runtime's dispatcher
// (priority-sorted weak records, a snapshot per delivery, a native call per
// listener) beside boost::signals2, what a C++ programmer would use for the
// same fan-out. Every listener of both sides does the same work: it counts
// the event it was handed.
#include <benchmark/benchmark.h>

#include <boost/signals2.hpp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ui/classlib/class_library.h"
#include "ui/display/as_environment.h"
#include "ui/display/event_dispatcher.h"

namespace {

int64_t gCount = 0;

void countingListener(swf::FunctionCall& call) {
    gCount += call.arg(0).getObject() != nullptr ? 1 : 0;
}

struct PlainEvent {
    int64_t seen = 0;
};

// The runtime side: a dispatcher with `listeners` native listeners and a
// reusable event, as the runtime's own senders use one.
struct RuntimeSide {
    explicit RuntimeSide(int listeners)
        : dispatcher(new swf::EventDispatcher(nullptr)), event(new swf::ASEvent(nullptr)) {
        for (int i = 0; i < listeners; ++i) {
            functions.push_back(new swf::ASCppFunction(nullptr, countingListener));
            dispatcher->addListener(swf::SwfString("tick"),
                                    swf::ASValue::object(functions.back().get()), false, 0, false);
        }
    }
    int64_t deliver() {
        event->reset(swf::SwfString("tick"));
        const int64_t before = gCount;
        dispatcher->deliverEvent(event.get());
        return gCount - before;
    }
    swf::RefPtr<swf::EventDispatcher> dispatcher;
    swf::RefPtr<swf::ASEvent> event;
    std::vector<swf::RefPtr<swf::ASObject>> functions;
};

struct SignalSide {
    explicit SignalSide(int listeners) {
        for (int i = 0; i < listeners; ++i) {
            signal.connect([](PlainEvent& e) { e.seen += 1; });
        }
    }
    int64_t deliver() {
        PlainEvent e;
        signal(e);
        return e.seen;
    }
    boost::signals2::signal<void(PlainEvent&)> signal;
};

// Both sides must reach every listener exactly once before either is timed.
void checkSidesAgree(int listeners) {
    RuntimeSide runtime(listeners);
    SignalSide signals(listeners);
    const int64_t a = runtime.deliver();
    const int64_t b = signals.deliver();
    if (a != listeners || b != listeners) {
        std::fprintf(stderr, "dispatch mismatch at %d listeners: runtime %lld, signals2 %lld\n",
                     listeners, static_cast<long long>(a), static_cast<long long>(b));
        std::abort();
    }
}

void BM_RuntimeDispatch(benchmark::State& state) {
    const int listeners = static_cast<int>(state.range(0));
    checkSidesAgree(listeners);
    RuntimeSide side(listeners);
    for (auto _ : state) {
        benchmark::DoNotOptimize(side.deliver());
    }
    state.SetItemsProcessed(state.iterations() * listeners);
}
BENCHMARK(BM_RuntimeDispatch)->Arg(1)->Arg(8)->Arg(64);

void BM_Signals2Dispatch(benchmark::State& state) {
    const int listeners = static_cast<int>(state.range(0));
    checkSidesAgree(listeners);
    SignalSide side(listeners);
    for (auto _ : state) {
        benchmark::DoNotOptimize(side.deliver());
    }
    state.SetItemsProcessed(state.iterations() * listeners);
}
BENCHMARK(BM_Signals2Dispatch)->Arg(1)->Arg(8)->Arg(64);

}  // namespace

BENCHMARK_MAIN();
