// The window, offscreen, with the factory bank's first program: opening it
// until its first paint is done, a full repaint, and an idle pass that finds
// nothing to do.
#include "core/Volantor2.h"
#include "editor/Volantor2Editor.h"
#include "vstgui/OffscreenFrame.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Measures the plug-in's editor drawn into an offscreen frame. makePlugin builds a plug-in whose
// environment carries the resource directory and an editor factory; open sends effEditOpen and
// then renders the frame's offscreen surface. Each benchmark builds its own plug-in and closes the
// editor at the end of a run, and the open benchmark does one untimed open and close first.
std::unique_ptr<Volantor2> makePlugin()
{
    VSTGUI::setResourceDirectory(VOLANTOR_RESOURCES);
    PluginEnvironment environment;
    environment.resourcesDirectory = VOLANTOR_RESOURCES;
    environment.createEditor = [](AudioEffectX* effect) -> EditorLink* { return createEditor(effect); };
    return std::unique_ptr<Volantor2>(new Volantor2(nullptr, environment));
}

Volantor2Editor* editorOf(Volantor2& plugin) { return static_cast<Volantor2Editor*>(plugin.getEditor()); }

bool open(Volantor2& plugin)
{
    if (!plugin.dispatcher(effEditOpen, 0, 0, nullptr, 0))
        return false;
    // open fails only when effEditOpen returns 0; this render makes the first paint part of every
    // timed open.
    editorOf(plugin)->getFrame()->getOffscreen()->render();
    return true;
}

void BM_EditorOpen(benchmark::State& state)
{
    auto plugin = makePlugin();
    // The first window of the process decodes the pictures; hosts open many.
    if (!open(*plugin)) {
        state.SkipWithError("the window does not open");
        return;
    }
    plugin->dispatcher(effEditClose, 0, 0, nullptr, 0);
    for (auto _ : state) {
        open(*plugin);
        state.PauseTiming();
        // Closing is untimed, so each iteration times one open and its first paint.
        plugin->dispatcher(effEditClose, 0, 0, nullptr, 0);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EditorOpen)->Unit(benchmark::kMillisecond);

void BM_EditorFullPaint(benchmark::State& state)
{
    auto plugin = makePlugin();
    if (!open(*plugin)) {
        state.SkipWithError("the window does not open");
        return;
    }
    VSTGUI::CFrame* frame = editorOf(*plugin)->getFrame();
    for (auto _ : state) {
        // Marking the whole frame invalid makes render repaint all of it rather than only what
        // changed.
        frame->invalid();
        frame->getOffscreen()->render();
    }
    plugin->dispatcher(effEditClose, 0, 0, nullptr, 0);
}
BENCHMARK(BM_EditorFullPaint)->Unit(benchmark::kMillisecond);

void BM_EditorIdleUnchanged(benchmark::State& state)
{
    auto plugin = makePlugin();
    if (!open(*plugin)) {
        state.SkipWithError("the window does not open");
        return;
    }
    // Ten unmeasured passes let work left over from the open run out before idle is timed.
    for (int i = 0; i < 10; ++i)
        plugin->dispatcher(effEditIdle, 0, 0, nullptr, 0);
    for (auto _ : state)
        plugin->dispatcher(effEditIdle, 0, 0, nullptr, 0);
    plugin->dispatcher(effEditClose, 0, 0, nullptr, 0);
}
BENCHMARK(BM_EditorIdleUnchanged)->Unit(benchmark::kMicrosecond);

} // namespace
