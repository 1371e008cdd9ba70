#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/engine.h"
#include "core/registry.h"

namespace engine_bench {

class IdleComponent : public engine::Component {
public:
    void Update() override {}
};

void RegisterIdle() {
    static const bool once = [] {
        engine::GlobalRegistry().type<IdleComponent>("BenchIdle");
        return true;
    }();
    (void)once;
}

// One full engine frame over `n` root objects, each with one enabled component doing nothing.
void BM_UpdateDispatch(benchmark::State& state) {
    RegisterIdle();
    const int n = static_cast<int>(state.range(0));
    engine::EngineConfig config;
    config.fixedFrameDuration = 1.0f / 60.0f;
    engine::Engine e(config);
    for (int i = 0; i < n; ++i) e.CreateObject("Idle")->AddComponent<IdleComponent>();
    e.RunFrame();  // Start runs once here, not in the timed frames
    for (auto _ : state) {
        e.RunFrame();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_UpdateDispatch)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000);

class PlainBase {
public:
    virtual ~PlainBase() = default;
    virtual void Update() = 0;
};

class PlainIdle : public PlainBase {
public:
    void Update() override {}
};

// The floor: one virtual call per object through base pointers, nothing else.
void BM_PlainVirtualLoop(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<PlainBase>> owned;
    std::vector<PlainBase*> objects;
    for (int i = 0; i < n; ++i) {
        owned.push_back(std::make_unique<PlainIdle>());
        objects.push_back(owned.back().get());
    }
    // An opaque member pointer: the compiler cannot guess the target, so each call goes through
    // the vtable as the engine's does.
    void (PlainBase::*update)() = &PlainBase::Update;
    benchmark::DoNotOptimize(update);
    for (auto _ : state) {
        for (PlainBase* o : objects) (o->*update)();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PlainVirtualLoop)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000);

}  // namespace engine_bench
