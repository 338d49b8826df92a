// The command-line host driving plug-ins through their AEffect records: a
// probe that records what it is told, the Volantor2 bundle, and another
// maker's instrument when the machine has one.
#include "RenderTestSupport.h"
#include "tools/render/MidiFile.h"
#include "tools/render/PluginHost.h"
#include "tools/render/StateFile.h"
#include "tools/render/testplugins/ProbeRecord.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>

using render::HostError;
using render::MidiFile;
using render::PluginHost;
using render::RenderOptions;
using render::StateFile;
using rendertest::Bytes;
using rendertest::events;

namespace {

// Holds the probe library open across the host's dlclose, so what the probe
// recorded can still be read.
class ProbeLibrary
{
public:
    // Opens the same file the host will open, so the loader's reference count keeps the probe
    // mapped after the host's dlclose, and the pointer fetched from probeRecord stays readable. If
    // dlopen or dlsym fails, record_ stays null.
    explicit ProbeLibrary(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL))
    {
        if (handle)
            if (auto fn = reinterpret_cast<ProbeRecordFunction>(dlsym(handle, "probeRecord")))
                record_ = fn();
    }
    // Drops this handle's reference; the library can unload only once no other handle holds it.
    ~ProbeLibrary()
    {
        if (handle)
            dlclose(handle);
    }
    // Dereferences without a check, so it is valid only when loaded() is true.
    const probe::Record& record() const { return *record_; }
    bool loaded() const { return record_ != nullptr; }

private:
    void* handle;
    probe::Record* record_ = nullptr;
};

// Collects the host's left and right output and its statistics. renderWith appends the same frame
// count to both channels, so the helpers index both by left's size.
struct Rendered
{
    std::vector<float> left, right;
    render::RenderStats stats;

    // Returns the indices of frames where either channel is not exactly zero. With the probes this
    // turns the output into a short list, like {0, 22050}, that pins each sound to its sample.
    std::vector<int64_t> nonZeroFrames() const
    {
        std::vector<int64_t> frames;
        for (size_t i = 0; i < left.size(); ++i)
            if (left[i] != 0.f || right[i] != 0.f)
                frames.push_back((int64_t)i);
        return frames;
    }
    bool finite() const
    {
        for (size_t i = 0; i < left.size(); ++i)
            if (!std::isfinite(left[i]) || !std::isfinite(right[i]))
                return false;
        return true;
    }
    // Returns the largest absolute sample over both channels, or 0 for an empty render.
    float peak() const
    {
        float p = 0;
        for (size_t i = 0; i < left.size(); ++i)
            p = std::max({p, std::fabs(left[i]), std::fabs(right[i])});
        return p;
    }
};

// The defaults give 44100 Hz, 512-frame blocks and half a second of tail after the song. The
// callback appends every block the host hands back, so the result is the whole render in order.
Rendered renderWith(PluginHost& host, const MidiFile& song, const StateFile* state = nullptr, int rate = 44100,
                    int block = 512, double tail = 0.5)
{
    Rendered r;
    RenderOptions options;
    options.sampleRate = rate;
    options.blockSize = block;
    options.tailSeconds = tail;
    r.stats = host.render(song, state, options, [&r](const float* left, const float* right, int frames) {
        r.left.insert(r.left.end(), left, left + frames);
        r.right.insert(r.right.end(), right, right + frames);
    });
    return r;
}

// 120 bpm for the first second, then 60 bpm: notes at 0, 0.5 and 2.0 s, the
// last one released at 3.0 s.
MidiFile tempoChangeSong()
{
    // Format 1 with 480 ticks per quarter: the first track holds the time signature and tempos,
    // and the second holds the notes. The tempo change at tick 960 is two quarters at 120 bpm, so
    // 1 s. The note at 240+240 = 480 ticks is at 0.5 s. The note at 480+960 = 1440 ticks is 1 s
    // plus 480 ticks at 60 bpm, so 2.0 s.
    return MidiFile::parse(rendertest::midiFile(
        1, 480,
        {events({{0, {0xff, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08}},
                 {0, {0xff, 0x51, 0x03, 0x07, 0xa1, 0x20}},
                 {960, {0xff, 0x51, 0x03, 0x0f, 0x42, 0x40}},
                 {0, rendertest::kEndOfTrack}}),
         events({{0, {0x90, 60, 100}},
                 {240, {0x80, 60, 0}},
                 {240, {0x90, 62, 90}},
                 {960, {0x90, 64, 80}},
                 {480, {0x80, 64, 0}},
                 {0, rendertest::kEndOfTrack}})}));
}

// Lists opcodes in call order with runs of the same opcode collapsed, so the many effProcessEvents
// calls of a render count once. Opcodes that recur apart, like the two effMainsChanged, both stay.
std::vector<VstInt32> opcodes(const probe::Record& r)
{
    std::vector<VstInt32> list;
    for (const probe::Dispatch& d : r.dispatches)
        if (list.empty() || list.back() != d.opcode)
            list.push_back(d.opcode);
    return list;
}

// Finds the first dispatch with this opcode and, when value is not negative, this value. Returns
// SIZE_MAX when none matches, so std::min skips an absent opcode and an absent upper bound passes
// EXPECT_LT.
size_t firstIndexOf(const probe::Record& r, VstInt32 opcode, VstIntPtr value = -1)
{
    for (size_t i = 0; i < r.dispatches.size(); ++i)
        if (r.dispatches[i].opcode == opcode && (value < 0 || r.dispatches[i].value == value))
            return i;
    return SIZE_MAX;
}

// Candidate install paths checked by the last test.
const char* const kForeignInstruments[] = {
    "/usr/lib/vst/ZynAddSubFX.so",
    "/usr/lib/lxvst/ZynAddSubFX.so",
    "/usr/lib/vst/ZynAddSubFX-vst.so",
};

} // namespace

TEST(RenderHost, DrivesThePluginThroughAWholeSession)
{
    // Opened before the host, so the record outlives the host's dlclose.
    ProbeLibrary probe(PROBE_MONO_SO);
    ASSERT_TRUE(probe.loaded());
    const MidiFile song = tempoChangeSong();
    PluginHost host(PROBE_MONO_SO);
    const Rendered out = renderWith(host, song);
    const probe::Record& r = probe.record();

    // The host introduces itself.
    EXPECT_EQ(r.hostVersion, 2400);
    // The host gives the same string as vendor and product. It reports that it can send events to
    // the plug-in but not receive them.
    EXPECT_EQ(r.vendor, "vlt2-render");
    EXPECT_EQ(r.product, "vlt2-render");
    EXPECT_EQ(r.canSendEvents, 1);
    EXPECT_EQ(r.canReceiveEvents, 0);
    // The rate and block size the probe saw while opening already match the options, before the
    // explicit setters run.
    EXPECT_EQ(r.sampleRateAtOpen, 44100);
    EXPECT_EQ(r.blockSizeAtOpen, 512);

    // The call sequence, with blocks of events in the middle.
    const std::vector<VstInt32> expected = {effOpen,          effSetSampleRate, effSetBlockSize, effMainsChanged,
                                            effStartProcess,  effProcessEvents, effStopProcess,  effMainsChanged,
                                            effClose};
    EXPECT_EQ(opcodes(r), expected);
    // Index 1 is the rate setter, which carries the rate in opt, and index 2 is the block-size
    // setter, which uses value. Index 3 switches on with value 1, and the second-to-last call
    // switches off with 0.
    EXPECT_FLOAT_EQ(r.dispatches[1].opt, 44100.f);
    EXPECT_EQ(r.dispatches[2].value, 512);
    EXPECT_EQ(r.dispatches[3].value, 1);
    EXPECT_EQ(r.dispatches[r.dispatches.size() - 2].value, 0);
    EXPECT_TRUE(r.closed);

    // 3 s of song and 0.5 s of tail, in 512-frame blocks with a short last one.
    const int64_t total = 3 * 44100 + 44100 / 2;
    // 132300 + 22050 = 154350 frames make 301 full blocks of 512 and a last block of 238. Ceiling
    // division gives 302 blocks, and total % 512 names the short block only because 154350 is not
    // a multiple of 512.
    EXPECT_EQ(out.stats.frames, total);
    ASSERT_EQ(out.left.size(), (size_t)total);
    ASSERT_EQ(r.blocks.size(), (size_t)(total + 511) / 512);
    EXPECT_EQ(r.blocks.back().frames, total % 512);

    // Each event lands on its frame: block start plus deltaFrames.
    const int64_t eventFrames[] = {0, 11025, 22050, 88200, 132300};
    // The five note events fall at 0, 0.25, 0.5, 2.0 and 3.0 s, which at 44100 Hz are frames 0,
    // 11025, 22050, 88200 and 132300. Each splits into a block index and an offset: 88200 is block
    // 172 with offset 136.
    ASSERT_EQ(r.events.size(), std::size(eventFrames));
    EXPECT_EQ(out.stats.eventsSent, 5);
    for (size_t i = 0; i < r.events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ((int64_t)r.events[i].block * 512 + r.events[i].deltaFrames, eventFrames[i]);
        EXPECT_GE(r.events[i].deltaFrames, 0);
        EXPECT_LT(r.events[i].deltaFrames, 512);
    }
    // The third event is the second note-on, passed through with its key and velocity unchanged.
    EXPECT_EQ(r.events[2].bytes[0], 0x90);
    EXPECT_EQ(r.events[2].bytes[1], 62);
    EXPECT_EQ(r.events[2].bytes[2], 90);

    // The mono output feeds both sides, sample-exact.
    EXPECT_EQ(out.nonZeroFrames(), (std::vector<int64_t>{0, 22050, 88200}));
    // Only the three note-ons leave non-zero frames; the note-offs at 11025 and 132300 stay
    // silent.
    EXPECT_EQ(out.left, out.right);
    EXPECT_FLOAT_EQ(out.left[22050], 0.25f);

    // Every block saw silent inputs and the time at its first frame.
    for (size_t b = 0; b < r.blocks.size(); ++b) {
        SCOPED_TRACE(b);
        const probe::Block& block = r.blocks[b];
        ASSERT_TRUE(block.haveTime);
        EXPECT_TRUE(block.inputsSilent);
        const VstTimeInfo& t = block.time;
        // Block b starts at b*512 frames. The expected ppqPos runs at 2 quarters per second before
        // the 1 s change and 1 after it, so block 100, at 1.161 s, expects 2.161 quarters and
        // tempo 60.
        const double seconds = (double)b * 512 / 44100;
        EXPECT_DOUBLE_EQ(t.samplePos, (double)b * 512);
        EXPECT_DOUBLE_EQ(t.sampleRate, 44100);
        EXPECT_NEAR(t.ppqPos, seconds < 1 ? 2 * seconds : 2 + (seconds - 1), 1e-9);
        EXPECT_DOUBLE_EQ(t.tempo, seconds < 1 ? 120 : 60);
        // Bar start is ppqPos rounded down to a multiple of four quarters in 4/4. The 1e-9 keeps a
        // position a hair under a bar line, like 3.9999999999, from falling back a whole bar.
        EXPECT_DOUBLE_EQ(t.barStartPos, std::floor(t.ppqPos / 4 + 1e-9) * 4);
        EXPECT_EQ(t.timeSigNumerator, 4);
        EXPECT_EQ(t.timeSigDenominator, 4);
        // These bits must be set on every block; the mask ignores any other flags.
        const VstInt32 always = kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid | kVstTimeSigValid;
        EXPECT_EQ(t.flags & always, always);
        // The transport-changed flag is set on the first block and on no later one.
        EXPECT_EQ((t.flags & kVstTransportChanged) != 0, b == 0);
    }
}

TEST(RenderHost, KeepsTheFirstTwoOfManyOutputs)
{
    PluginHost host(PROBE_WIDE_SO);
    // The wide probe has three outputs; the first feeds left and the second feeds right.
    ASSERT_EQ(host.effect()->numOutputs, 3);
    const Rendered out = renderWith(host, MidiFile::parse(rendertest::oneNote(60, 1)), nullptr, 48000, 64, 0.1);
    // One quarter at 120 bpm is 0.5 s, and with 0.1 s of tail that gives 0.6 s, or 28800 frames at
    // 48000 Hz; ceil rounds the product up to whole frames.
    EXPECT_EQ(out.stats.frames, (int64_t)std::ceil(0.6 * 48000));
    EXPECT_EQ(out.nonZeroFrames(), (std::vector<int64_t>{0}));
    EXPECT_FLOAT_EQ(out.left[0], 0.25f);
    EXPECT_FLOAT_EQ(out.right[0], 0.5f);
}

TEST(RenderHost, RefusesWhatIsNoUsablePlugin)
{
    // Each case must throw a HostError whose message contains the given text, either from
    // resolvePluginPath or from the constructor. A host that constructs is reported as accepted.
    rendertest::ScratchDir dir;
    // A file with a .so name that holds text, so the loader cannot load it.
    const std::string text = dir.write("text.so", {'n', 'o', 't', ' ', 'E', 'L', 'F'});
    struct Case
    {
        const char* name;
        std::string path;
        const char* message;
    };
    const Case cases[] = {
        {"missing file", dir.file("missing.so"), "no such plug-in file"},
        {"not a shared library", text, "cannot load"},
        {"no entry point", NOT_A_PLUGIN_SO, "no VSTPluginMain"},
        {"entry point returns nothing", PROBE_NULL_SO, "returned no plug-in"},
        {"wrong magic", PROBE_BAD_MAGIC_SO, "bad magic 'Nope'"},
        {"no processReplacing", PROBE_NO_REPLACING_SO, "no processReplacing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            PluginHost host(render::resolvePluginPath(c.path));
            ADD_FAILURE() << "accepted";
        } catch (const HostError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(RenderHost, ClosesAPluginItRefuses)
{
    // The host refuses a plug-in without processReplacing, yet still dispatches effClose. That is
    // the record's only call, so no effOpen precedes the refusal.
    ProbeLibrary probe(PROBE_NO_REPLACING_SO);
    ASSERT_TRUE(probe.loaded());
    EXPECT_THROW(PluginHost host(PROBE_NO_REPLACING_SO), HostError);
    EXPECT_TRUE(probe.record().closed);
    EXPECT_EQ(opcodes(probe.record()), (std::vector<VstInt32>{effClose}));
}

TEST(RenderHost, RestoresStateBeforeSwitchingOn)
{
    // The three chunk states share the bytes 1, 2, 3 and differ only in kind. The bank holds two
    // one-parameter programs, with program 1 current.
    StateFile programChunk;
    programChunk.kind = StateFile::kProgramChunk;
    programChunk.chunk = {1, 2, 3};
    StateFile bankChunk = programChunk;
    bankChunk.kind = StateFile::kBankChunk;
    StateFile raw = programChunk;
    raw.kind = StateFile::kRawChunk;
    StateFile program;
    program.kind = StateFile::kProgram;
    program.programs = {{"Solo", {0.1f, 0.2f, 0.3f, 0.4f}}}; // one more than the probe has
    StateFile bank;
    bank.kind = StateFile::kBank;
    bank.programs = {{"A", {0.5f}}, {"B", {0.75f}}};
    bank.currentProgram = 1;

    struct Case
    {
        const char* name;
        const StateFile* state;
        VstInt32 chunkIndex;
        std::vector<std::pair<VstInt32, float>> parameters;
        std::vector<std::string> names;
    };
    // chunkIndex is the index the probe saw with effSetChunk: 1 for a program chunk, 0 for a bank
    // or raw chunk, and -1 where no chunk is expected. The program case stops at the probe's three
    // parameters, and the bank sets parameter 0 once per program.
    const Case cases[] = {
        {"program chunk", &programChunk, 1, {}, {}},
        {"bank chunk", &bankChunk, 0, {}, {}},
        {"raw chunk", &raw, 0, {}, {}},
        {"program", &program, -1, {{0, 0.1f}, {1, 0.2f}, {2, 0.3f}}, {"Solo"}},
        {"bank", &bank, -1, {{0, 0.5f}, {0, 0.75f}}, {"A", "B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeLibrary probe(PROBE_MONO_SO);
        PluginHost host(PROBE_MONO_SO);
        // A zero tail keeps each render to the half-second note.
        renderWith(host, MidiFile::parse(rendertest::oneNote(60, 1)), c.state, 44100, 512, 0);
        const probe::Record& r = probe.record();
        EXPECT_EQ(r.chunkIndex, c.chunkIndex);
        if (c.chunkIndex >= 0) {
            EXPECT_EQ(r.chunk, (std::vector<unsigned char>{1, 2, 3}));
        }
        EXPECT_EQ(r.parameters, c.parameters);
        EXPECT_EQ(r.programNames, c.names);

        // Between the block size and switching on.
        const size_t restored = std::min({firstIndexOf(r, effSetChunk), firstIndexOf(r, effSetProgramName),
                                          firstIndexOf(r, effSetProgram)});
        // restored is the earliest restoring call of whatever kind the state uses; opcodes that
        // never occur give SIZE_MAX and drop out of the min.
        EXPECT_GT(restored, firstIndexOf(r, effSetBlockSize));
        EXPECT_LT(restored, firstIndexOf(r, effMainsChanged, 1));
        if (c.state == &bank) {
            // Program 0, program 1, then the bank's current program.
            std::vector<VstIntPtr> programs;
            for (const probe::Dispatch& d : r.dispatches)
                if (d.opcode == effSetProgram)
                    programs.push_back(d.value);
            EXPECT_EQ(programs, (std::vector<VstIntPtr>{0, 1, 1}));
        }
    }
}

TEST(RenderHost, RefusesStateOfAnotherPlugin)
{
    // A bank chunk that carries another plug-in's ID is refused when rendering. The message names
    // the state's ID first and then the plug-in's.
    StateFile state;
    state.kind = StateFile::kBankChunk;
    state.pluginId = vstFourCC('O', 't', 'h', 'r');
    state.chunk = {1};
    PluginHost host(PROBE_MONO_SO);
    try {
        renderWith(host, MidiFile::parse(rendertest::oneNote(60, 1)), &state);
        ADD_FAILURE() << "accepted";
    } catch (const HostError& e) {
        EXPECT_NE(std::string(e.what()).find("'Othr', not 'Prbe'"), std::string::npos) << e.what();
    }
}

TEST(RenderHost, FindsTheLibraryInABundle)
{
    // A bundle directory resolves to the library inside it, whether or not the path has a trailing
    // slash.
    EXPECT_EQ(render::resolvePluginPath(VOLANTOR_BUNDLE_DIR), VOLANTOR_PLUGIN_SO);
    EXPECT_EQ(render::resolvePluginPath(VOLANTOR_BUNDLE_DIR "/"), VOLANTOR_PLUGIN_SO);

    // A bundle whose one library has another name.
    rendertest::ScratchDir dir;
    // A bundle whose only library sits under Contents/x86_64-linux, under a name unrelated to the
    // bundle's, is still found. A bundle with no library throws HostError.
    const std::string libraries = dir.file("Other.vst/Contents/x86_64-linux");
    ASSERT_EQ(std::system(("mkdir -p " + libraries + " " + dir.file("Empty.vst")).c_str()), 0);
    ASSERT_EQ(std::system(("cp " + std::string(PROBE_MONO_SO) + " " + libraries + "/probe.so").c_str()), 0);
    EXPECT_EQ(render::resolvePluginPath(dir.file("Other.vst")), libraries + "/probe.so");
    EXPECT_THROW(render::resolvePluginPath(dir.file("Empty.vst")), HostError);
}

TEST(RenderHost, Volantor2PlaysANoteThroughItsEntryPoint)
{
    PluginHost host(VOLANTOR_PLUGIN_SO);
    const AEffect* e = host.effect();
    EXPECT_EQ(e->magic, kEffectMagic);
    EXPECT_EQ(e->uniqueID, vstFourCC('V', 'L', 'T', '2'));
    EXPECT_TRUE(e->flags & effFlagsIsSynth);
    EXPECT_EQ(e->numOutputs, 2);
    // The load time must be measured and positive; RecordProperty stores it in milliseconds in the
    // test report.
    EXPECT_GT(host.loadSeconds(), 0);
    RecordProperty("load_ms", std::to_string(host.loadSeconds() * 1e3));

    const Rendered out = renderWith(host, MidiFile::parse(rendertest::oneNote(60, 1)), nullptr, 44100, 512, 1.0);
    // 0.5 s of note plus 1 s of tail. A peak above 0.01 and at most 1 means the note sounds
    // without exceeding full scale.
    EXPECT_EQ(out.stats.frames, (int64_t)(1.5 * 44100));
    EXPECT_TRUE(out.finite());
    EXPECT_GT(out.peak(), 0.01f);
    EXPECT_LE(out.peak(), 1.0f);
}

TEST(RenderHost, AnotherMakersInstrumentPlaysANote)
{
    const char* found = nullptr;
    // There is no break, so the last listed path that exists is the one used.
    for (const char* path : kForeignInstruments)
        if (rendertest::exists(path))
            found = path;
    // The test is skipped rather than failed when no candidate exists.
    if (!found)
        GTEST_SKIP() << "no Debian VST 2.4 instrument installed (apt-get install zynaddsubfx-vst)";

    PluginHost host(found);
    ASSERT_TRUE(host.effect()->flags & effFlagsIsSynth);
    // A two-beat note lasts 1 s at 120 bpm, so with 0.5 s of tail the render is 66150 frames, here
    // in 256-frame blocks.
    const Rendered out = renderWith(host, MidiFile::parse(rendertest::oneNote(60, 2)), nullptr, 44100, 256, 0.5);
    EXPECT_EQ(out.stats.frames, (int64_t)(1.5 * 44100));
    EXPECT_TRUE(out.finite());
    EXPECT_GT(out.peak(), 0.001f) << found;
    // The note is heard while it is held.
    float held = 0;
    // Scans only the left channel over the first half second, while the key is still down, so an
    // instrument that sounds only after release fails.
    for (int i = 0; i < 44100 / 2; ++i)
        held = std::max(held, std::fabs(out.left[i]));
    EXPECT_GT(held, 0.001f);
}
