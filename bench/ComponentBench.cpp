// Opening the AudioUnit component of our bundle as a host does (TandemEntry,
// parameter blocks), with the plug-in made inside it; and the heap in use
// across 1,000 opens and closes.
#include "au/AudioUnitCalls.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <malloc.h>

#include <cstdio>
#include <string>

namespace {

const std::string kBundle = std::string(VOLANTOR_BUNDLE_DIR);

struct Module
{
    void* handle = dlopen((kBundle + "/Contents/x86_64-linux/Volantor2.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ComponentRoutineProcPtr entry =
        handle ? reinterpret_cast<ComponentRoutineProcPtr>(dlsym(handle, "TandemEntry")) : nullptr;
    ~Module()
    {
        if (handle)
            dlclose(handle);
    }
};

ComponentInstanceRecord recordFor(const Module& module)
{
    ComponentInstanceRecord record{};
    record.entry = module.entry;
    record.description = ComponentDescription{FourCC("aumu"), FourCC("Vlt2"), FourCC("TdQr"), 0, 0};
    std::snprintf(record.name, sizeof record.name, "Tindalo & Quorrel: Volantor 2");
    return record;
}

void BM_OpenComponent(benchmark::State& state)
{
    Module module;
    if (!module.entry) {
        state.SkipWithError("no TandemEntry in the bundle");
        return;
    }
    ComponentInstanceRecord record = recordFor(module);
    for (auto _ : state) {
        if (OpenComponentInstance(&record) != noErr) {
            state.SkipWithError("open failed");
            break;
        }
        state.PauseTiming();
        CloseComponent(&record);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenComponent)->Unit(benchmark::kMillisecond);

// Heap in use after warm-up and after 1,000 more opens and closes; any
// growth per open shows as growth_bytes.
void BM_OpenClose1000Heap(benchmark::State& state)
{
    Module module;
    if (!module.entry) {
        state.SkipWithError("no TandemEntry in the bundle");
        return;
    }
    ComponentInstanceRecord record = recordFor(module);
    double before = 0, after = 0;
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i) {
            OpenComponentInstance(&record);
            CloseComponent(&record);
        }
        malloc_trim(0);
        before = double(mallinfo2().uordblks);
        for (int i = 0; i < 1000; ++i) {
            OpenComponentInstance(&record);
            CloseComponent(&record);
        }
        malloc_trim(0);
        after = double(mallinfo2().uordblks);
    }
    state.counters["heap_before_bytes"] = before;
    state.counters["heap_after_bytes"] = after;
    state.counters["growth_bytes"] = after - before;
}
BENCHMARK(BM_OpenClose1000Heap)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
