// The waveform display on a long sample: ten minutes of stereo at 96 kHz,
// 57.6 million frames. The window must stay responsive: the first draw
// (showing the instrument, then drawing it once) within 30 ms, one zoom step
// (a wheel notch at the middle, then a draw) within 5 ms, and each idle pass
// that builds the min/max summary within a few milliseconds.
#include "editor/WaveformDisplay.h"
#include "engine/Instrument.h"
#include "engine/Sample.h"

#include <benchmark/benchmark.h>

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

using namespace VSTGUI;

namespace {

constexpr int kRate = 96000;
constexpr int kFrames = 10 * 60 * kRate;
const CRect kArea(0, 0, 390, 250);

// Made once: a tone with a slow swell, noise, and a rare click the sampled
// estimate can miss. Both channels hold frames + 1 values, the last the guard.
struct LongRecording
{
    std::vector<float> left = std::vector<float>(kFrames + 1);
    std::vector<float> right = std::vector<float>(kFrames + 1);

    LongRecording()
    {
        float wave[1024];
        for (int k = 0; k < 1024; ++k)
            wave[k] = (float)std::sin(2 * M_PI * k / 1024);
        uint32_t seed = 1;
        for (int i = 0; i <= kFrames; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const float noise = (float)(int32_t)seed * (0.05f / 2147483648.f);
            const float swell = 0.6f + 0.4f * wave[(i >> 14) & 1023];
            const float click = i % 1000003 == 0 ? 0.4f : 0.f;
            left[i] = 0.5f * swell * wave[(i * 7) & 1023] + noise + click;
            right[i] = -left[i];
        }
    }
};

LongRecording& recording()
{
    static LongRecording longRecording;
    return longRecording;
}

Instrument* makeInstrument()
{
    auto* instrument = new Instrument(512, kRate);
    auto* sample = new Sample();
    sample->loadFromHeader(recording().left.data(), kFrames + 1, 0);
    sample->loadFromHeader(recording().right.data(), kFrames + 1, 1);
    sample->setSamplerate(kRate);
    instrument->addSample(sample, true);
    return instrument;
}

// An offscreen cairo image the size of the display.
struct Canvas
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 390, 250);
    cairo_t* cr = cairo_create(surface);
    CDrawContext* context = new CDrawContext(cr, kArea);

    ~Canvas()
    {
        context->forget();
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    void draw(WaveformDisplay& display)
    {
        display.draw(context);
        cairo_surface_flush(surface);
    }
};

struct Forget
{
    void operator()(CBaseObject* object) const { object->forget(); }
};

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Two instruments on the same recording: showing the other one is a fresh
// start each time (the display ignores the instrument it already shows).
struct Shows
{
    std::unique_ptr<Instrument> a{makeInstrument()}, b{makeInstrument()};
    std::unique_ptr<WaveformDisplay, Forget> display{new WaveformDisplay(kArea)};
    Canvas canvas;
    int shown = 0;

    Instrument* next() { return (++shown % 2) ? a.get() : b.get(); }
    void completeSummary()
    {
        while (display->idle()) {
        }
    }
};

// setWaveform + one full draw; the summary has just been started.
void BM_WaveformFirstDraw(benchmark::State& state)
{
    Shows shows;
    for (auto _ : state) {
        shows.display->setWaveform(shows.next());
        shows.canvas.draw(*shows.display);
    }
    state.SetLabel("57.6M frames, stereo 96 kHz");
    state.counters["summary_done"] = shows.display->isSummaryComplete();
}

// A wheel notch at the middle and a draw, in and out in turn; range(0) says
// whether the summary is complete (true peaks) or still building (estimate).
void BM_WaveformZoomStep(benchmark::State& state)
{
    Shows shows;
    shows.display->setWaveform(shows.next());
    if (state.range(0))
        shows.completeSummary();
    const CPoint middle(195, 125);
    float notch = 1.f;
    for (auto _ : state) {
        shows.display->onWheel(middle, notch, CButtonState());
        shows.canvas.draw(*shows.display);
        notch = -notch;
    }
    state.SetLabel(state.range(0) ? "true peaks" : "estimated peaks");
    state.counters["frames_per_px"] = shows.display->getZoom();
}

// The whole summary of a freshly shown sample, pass by pass as idle runs it.
void BM_WaveformSummary(benchmark::State& state)
{
    Shows shows;
    double longestPass = 0;
    int passes = 0;
    for (auto _ : state) {
        shows.display->setWaveform(shows.next());
        passes = 1; // setWaveform runs the first slice
        bool more = true;
        while (more) {
            const auto start = std::chrono::steady_clock::now();
            more = shows.display->idle();
            longestPass = std::max(longestPass, millisecondsSince(start));
            ++passes;
        }
    }
    state.counters["passes"] = passes;
    state.counters["longest_pass_ms"] = longestPass;
    state.counters["summary_MB"] = shows.display->getSummaryBytes() / 1e6;
}

} // namespace

BENCHMARK(BM_WaveformFirstDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WaveformZoomStep)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WaveformSummary)->Unit(benchmark::kMillisecond)->Iterations(5);
