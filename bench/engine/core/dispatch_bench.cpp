// Per-frame dispatch cost: 1,000 behaviours that use the per-frame step, and 1,000 that do
// not (their empty step must cost nothing after the first frame).
#include <benchmark/benchmark.h>

#include "engine/core/core.h"

namespace {

struct Counter : engine::Behaviour {
    int n = 0;
    void on_update() override { ++n; }
};

struct Idle : engine::Behaviour {};

template <class B>
void BM_FrameDispatch(benchmark::State& state) {
    engine::set_log_console(false);
    engine::World world;
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) world.create_object("B" + std::to_string(i)).add_component<B>();
    world.step_frame(0.001f);  // starts; fixed steps do not run at this dt
    for (auto _ : state) world.step_frame(0.001f);
    state.SetItemsProcessed(state.iterations() * count);  // items/s = behaviour calls/s
    state.counters["ns_per_behaviour"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * count,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_FrameDispatch<Counter>)->Arg(1000);
BENCHMARK(BM_FrameDispatch<Idle>)->Arg(1000);

}  // namespace
