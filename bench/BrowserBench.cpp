// The sound browser's user folder: reading 10,000 sound files into a tree,
// and the longest idle pass of an offscreen window while that scan runs and
// its tree is attached (the target is under 16 ms, one frame).
#include "core/Volantor2.h"
#include "editor/FolderScan.h"
#include "editor/TreeView.h"
#include "editor/Volantor2Editor.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

// 10 folders of 1,000 empty ".wav" files, made once per process.
const fs::path& tenThousandFiles()
{
    static const fs::path root = [] {
        fs::path dir = fs::temp_directory_path() / ("vlt2-browser-bench-" + std::to_string(getpid()));
        fs::remove_all(dir);
        for (int d = 0; d < 10; ++d) {
            const fs::path sub = dir / ("kit " + std::to_string(d));
            fs::create_directories(sub);
            for (int i = 0; i < 1000; ++i)
                std::ofstream(sub / ("hit " + std::to_string(i) + ".wav"));
        }
        std::atexit([] { fs::remove_all(fs::temp_directory_path() / ("vlt2-browser-bench-" + std::to_string(getpid()))); });
        return dir;
    }();
    return root;
}

void BM_BrowserScanTenThousandFiles(benchmark::State& state)
{
    const std::string path = tenThousandFiles().string();
    std::atomic<bool> cancel{false};
    std::size_t files = 0;
    for (auto _ : state) {
        FolderScan::Result result = FolderScan::scan(path, cancel);
        files = result.files;
        benchmark::DoNotOptimize(result.folder.get());
    }
    state.counters["files"] = (double)files;
}
BENCHMARK(BM_BrowserScanTenThousandFiles)->Unit(benchmark::kMillisecond);

// Each iteration starts a scan and idles the window until the tree is
// attached; max_idle_ms is the longest single idle pass seen, attach_idle_ms
// the longest of the passes that attached the tree.
void BM_BrowserIdleWhileScanning(benchmark::State& state)
{
    const std::string path = tenThousandFiles().string();
    VSTGUI::setResourceDirectory(VOLANTOR_RESOURCES);
    PluginEnvironment environment;
    environment.resourcesDirectory = VOLANTOR_RESOURCES;
    environment.createEditor = [](AudioEffectX* effect) -> EditorLink* { return createEditor(effect); };
    std::unique_ptr<Volantor2> plugin(new Volantor2(nullptr, environment));
    auto* editor = static_cast<Volantor2Editor*>(plugin->getEditor());
    if (!plugin->dispatcher(effEditOpen, 0, 0, nullptr, 0) || !editor->getTreeView()) {
        state.SkipWithError("the window does not open");
        return;
    }
    // The window's first paint is not the browser's: done before timing.
    plugin->dispatcher(effEditIdle, 0, 0, nullptr, 0);
    using Clock = std::chrono::steady_clock;
    double longest = 0, attach = 0;
    long passes = 0;
    for (auto _ : state) {
        TreeView* tree = editor->getTreeView();
        // Not through setUserPath: the bench leaves the preferences alone.
        tree->startScan(path);
        while (tree->isScanning()) {
            const auto start = Clock::now();
            plugin->dispatcher(effEditIdle, 0, 0, nullptr, 0);
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            longest = std::max(longest, ms);
            if (!tree->isScanning())
                attach = std::max(attach, ms);
            ++passes;
        }
        // The attached folder, opened and painted in the next pass.
        tree->expand(tree->getUserItem());
        const auto start = Clock::now();
        plugin->dispatcher(effEditIdle, 0, 0, nullptr, 0);
        longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    state.counters["max_idle_ms"] = longest;
    state.counters["attach_idle_ms"] = attach;
    state.counters["idle_passes"] = benchmark::Counter((double)passes, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BrowserIdleWhileScanning)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
