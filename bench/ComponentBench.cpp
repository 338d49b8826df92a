// Opening the AudioUnit component of our bundle as a host does (TandemEntry,
// parameter blocks), with the plug-in made inside it; the heap in use across
// 1,000 opens and closes; and the cost of rendering through the wrapper beside
// the same rendering straight through the plug-in's VST record.
#include "au/AudioUnitCalls.h"
#include "auwrapper/TandemComponent.h"
#include "core/Volantor2.h"
#include "engine/Instrument.h"
#include "engine/Rack.h"
#include "sources/BuiltinSounds.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <malloc.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Times a host's component path into the bundle's shared library beside the plug-in's plain VST
// entry. Each benchmark loads the library through its own Module, which keeps the handle and the
// TandemEntry routine and unloads the library on return; recordFor fills the
// ComponentInstanceRecord handed to the open, render and close calls. Both rendering benchmarks
// load the chunk from sixteenInstruments, send the same sixteen note-ons and run eight unmeasured
// blocks before timing one block per iteration.
const std::string kBundle = std::string(VOLANTOR_BUNDLE_DIR);

struct Module
{
    // RTLD_NOW resolves all symbols at load, so unresolved ones give a null handle here.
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
    // Type, subtype, manufacturer, then zero flags and mask; aumu is the music-device type.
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
        // Only the open is timed; a failed open ends the run rather than timing a broken instance.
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
        // Ten unmeasured rounds come first, so one-time allocations of the first opens do not
        // count as growth.
        for (int i = 0; i < 10; ++i) {
            OpenComponentInstance(&record);
            CloseComponent(&record);
        }
        // uordblks is glibc's count of bytes in use; both readings follow a trim, so growth is
        // what the 1,000 rounds left allocated.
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

// ---- The same rendering through the wrapper and straight into the plug-in


namespace {

// Used as the block size for the VST entry and as the maximum frames per slice for the component
// alike.
constexpr int kSlice = 512;

// A program chunk of 16 looping built-in instruments, made by the plug-in's own code.
std::vector<char> sixteenInstruments()
{
    Volantor2 synth(nullptr);
    Rack* rack = synth.getRack(0);
    rack->clear();
    // At most 200 names are tried and those that make no instrument are skipped, so the rack can
    // end with fewer than 16.
    for (int i = 0; rack->getCount() < 16 && i < 200; ++i)
        if (Instrument* instrument = synth.createInstrumentFromString(builtinName(i), rack))
            instrument->setParameter(Instrument::kLoop, 1.f);
    void* data = nullptr;
    // true asks for a program chunk; the bytes are copied out before synth is destroyed on return.
    const VstInt32 size = synth.getChunk(&data, true);
    return std::vector<char>(static_cast<char*>(data), static_cast<char*>(data) + size);
}

VstIntPtr benchHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    // 2400 answers the host-version query as VST 2.4; every other request gets 0.
    return opcode == audioMasterVersion ? 2400 : 0;
}

struct NoteOns
{
    VstMidiEvent notes[16] = {};
    // Laid out like VstEvents but with 16 pointers instead of the declared two, so one
    // effProcessEvents call carries every note.
    struct {
        VstInt32 numEvents;
        VstIntPtr reserved;
        VstEvent* events[16];
    } list{};
    NoteOns()
    {
        list.numEvents = 16;
        for (int n = 0; n < 16; ++n) {
            notes[n].type = kVstMidiType;
            notes[n].byteSize = sizeof(VstMidiEvent);
            // Note-on, channel 1, velocity 100, keys 48 + n: 48 for n = 0 up to 63 for n = 15.
            notes[n].midiData[0] = char(0x90);
            notes[n].midiData[1] = char(48 + n);
            notes[n].midiData[2] = 100;
            list.events[n] = reinterpret_cast<VstEvent*>(&notes[n]);
        }
    }
};

void BM_SixteenNotesDirect(benchmark::State& state)
{
    Module module;
    auto main = module.handle ? reinterpret_cast<AEffect* (*)(audioMasterCallback)>(dlsym(module.handle, "VSTPluginMain"))
                              : nullptr;
    AEffect* effect = main ? main(benchHost) : nullptr;
    if (!effect) {
        state.SkipWithError("no plug-in");
        return;
    }
    std::vector<char> chunk = sixteenInstruments();
    // Open, sample rate and block size first, then the chunk with index 1 marking a program, and
    // mains on last so processing starts from the loaded state.
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0);
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, 44100.0f);
    effect->dispatcher(effect, effSetBlockSize, 0, kSlice, nullptr, 0);
    effect->dispatcher(effect, effSetChunk, 1, VstIntPtr(chunk.size()), chunk.data(), 0);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0);
    NoteOns notes;
    effect->dispatcher(effect, effProcessEvents, 0, 0, &notes.list, 0);
    std::vector<float> left(kSlice), right(kSlice);
    float* outputs[2] = {left.data(), right.data()};
    for (int b = 0; b < 8; ++b)
        effect->processReplacing(effect, nullptr, outputs, kSlice);
    for (auto _ : state) {
        effect->processReplacing(effect, nullptr, outputs, kSlice);
        benchmark::DoNotOptimize(left.data());
    }
    effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0);
}
BENCHMARK(BM_SixteenNotesDirect)->Unit(benchmark::kMicrosecond);

void BM_SixteenNotesThroughTheWrapper(benchmark::State& state)
{
    Module module;
    ComponentInstanceRecord record = recordFor(module);
    if (!module.entry || OpenComponentInstance(&record) != noErr) {
        state.SkipWithError("no component");
        return;
    }
    UInt32 frames = kSlice;
    // 4 is sizeof(UInt32); the maximum is set before initialize.
    AudioUnitSetProperty(&record, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &frames, 4);
    AudioUnitInitialize(&record);
    // The plug-in inside gets the same state through its own VST entry.
    std::vector<char> chunk = sixteenInstruments();
    // storage holds the wrapper's TandemComponent; reaching its plug-in gives the same effSetChunk
    // call as the direct benchmark.
    reinterpret_cast<TandemComponent*>(record.storage)
        ->getPlugIn()
        .dispatch(effSetChunk, 1, VstIntPtr(chunk.size()), chunk.data(), 0.0f);
    for (int n = 0; n < 16; ++n)
        MusicDeviceMIDIEvent(&record, 0x90, UInt32(48 + n), 100, 0);
    std::vector<float> left(kSlice), right(kSlice);
    // AudioBufferList declares one mBuffers entry, so raw bytes sized for the header and two
    // buffers hold the list.
    alignas(AudioBufferList) unsigned char bytes[offsetof(AudioBufferList, mBuffers) + 2 * sizeof(AudioBuffer)] = {};
    auto* list = reinterpret_cast<AudioBufferList*>(bytes);
    auto* buffers = reinterpret_cast<AudioBuffer*>(bytes + offsetof(AudioBufferList, mBuffers));
    list->mNumberBuffers = 2;
    // kSlice * 4 is 2048 bytes, 512 floats, with one channel per buffer.
    buffers[0] = AudioBuffer{1, kSlice * 4, left.data()};
    buffers[1] = AudioBuffer{1, kSlice * 4, right.data()};
    AudioTimeStamp stamp{};
    // Sample time steps by kSlice, 0 to 3584 in warm-up, so each render gets a new timestamp; the
    // timed loop continues from 4096.
    for (int b = 0; b < 8; ++b, stamp.mSampleTime += kSlice)
        AudioUnitRender(&record, nullptr, &stamp, 0, kSlice, list);
    for (auto _ : state) {
        AudioUnitRenderActionFlags flags = 0;
        AudioUnitRender(&record, &flags, &stamp, 0, kSlice, list);
        stamp.mSampleTime += kSlice;
        benchmark::DoNotOptimize(left.data());
    }
    CloseComponent(&record);
}
BENCHMARK(BM_SixteenNotesThroughTheWrapper)->Unit(benchmark::kMicrosecond);

} // namespace
