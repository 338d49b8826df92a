/*
 * Loads arbitrary FXP or FXB bytes into a VSTPlugIn around a stub whose state presetsstub::reset
 * sets from the first byte, with bit 0 choosing chunks. checkFXPOrFXB and loadFXPOrFXB must refuse
 * the same data with the same exception kind and message. Neither a check nor a refused load may
 * change the stub's snapshot. Accepted data must keep the selected program, and outside chunk
 * forms it must leave values in 0..1. The plug-in then writes its state in the same form, program
 * or bank, and reading that back must be accepted and, where the state can survive the round trip,
 * must leave the snapshot unchanged.
 */
#include "PresetsFuzzSupport.h"

#include "auwrapper/TandemException.h"

#include <cstdint>
#include <cstring>
#include <string>

using namespace presetsfuzz;

namespace {

VSTPlugIn& plugIn()
{
    // One host and one plug-in serve every input; the lambda runs only on the first call.
    static QuietHost host;
    static VSTPlugIn* opened = [] {
        // Beside the stub's module, made again on every start.
        const std::string folder = PRESETS_FUZZ_DIR "/fxpfxb";
        mkdir(folder.c_str(), 0777);
        VSTBundle* bundle = VSTBundle::create(makeStubBundle(folder));
        require(bundle != nullptr, "no stub bundle");
        auto* made = new VSTPlugIn(host, bundle, 44100.0f, 512);
        bundle->release();
        made->open();
        return made;
    }();
    return *opened;
}

// Records what a call threw, if anything. message keeps the exception's text, so check and load
// can be compared exactly.
struct Refusal
{
    int kind = 0; // 0 none, 1 end of file, 2 format
    std::string message;
};

// Only end-of-file and format errors become refusals; any other exception leaves the call and ends
// the run.
template <typename Call> Refusal refusalOf(Call call)
{
    Refusal refusal;
    try {
        call();
    } catch (const EOFException& e) {
        refusal = Refusal{1, e.what()};
    } catch (const FormatException& e) {
        refusal = Refusal{2, e.what()};
    }
    return refusal;
}

// The FPCh and FBCh forms hold an opaque chunk and FxBk and FBCh hold a bank, so FBCh counts as
// both.
bool isChunkForm(VstInt32 form) { return form == vstFourCC('F', 'P', 'C', 'h') || form == vstFourCC('F', 'B', 'C', 'h'); }
bool isBankForm(VstInt32 form) { return form == vstFourCC('F', 'x', 'B', 'k') || form == vstFourCC('F', 'B', 'C', 'h'); }

void writeSeeds(const std::string& folder)
{
    VSTPlugIn& p = plugIn();
    presetsstub::State& s = presetsstub::stateOf(p.getEffect());
    int n = 0;
    // There are six stub configurations: 0x47, 0x6B and 0x1B have bit 0 set and the other three do
    // not. Each gives an FXP seed and an FXB seed, twelve in all, and each seed starts with its
    // configuration byte, so it replays under the state it was written from.
    for (unsigned char config : {0x47, 0x46, 0x6B, 0x6A, 0x1B, 0x1A}) {
        presetsstub::reset(s, config);
        // With more than one program the second one is selected, so seeds carry a current program
        // other than 0.
        s.current = s.effect.numPrograms > 1 ? 1 : 0;
        for (bool bank : {false, true}) {
            Bytes seed{config};
            const Bytes data = bank ? p.createFXB() : p.createFXP();
            seed.insert(seed.end(), data.begin(), data.end());
            writeFile(folder + "/seed" + std::to_string(n++), seed.data(), seed.size());
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    plugIn();
    if (const char* seeds = std::getenv("PRESETS_FUZZ_SEEDS")) {
        writeSeeds(seeds);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    VSTPlugIn& p = plugIn();
    presetsstub::State& s = presetsstub::stateOf(p.getEffect());
    presetsstub::reset(s, data[0]);
    const unsigned char* bytes = data + 1;
    const std::size_t length = size - 1;
    const bool chunks = (data[0] & 1) != 0;

    const presetsstub::Snapshot before(s);
    VstInt32 form = 0;
    const Refusal checked = refusalOf([&] { form = p.checkFXPOrFXB(length, bytes); });
    // Checking must have no effect: the snapshot taken before it must still match.
    require(presetsstub::Snapshot(s) == before, "checking changed the plug-in");
    bool fitted = false;
    const Refusal loaded = refusalOf([&] { fitted = p.loadFXPOrFXB(length, bytes); });
    // The load must refuse exactly what the check refuses, with the same kind and text.
    require(checked.kind == loaded.kind && checked.message == loaded.message, "check and load disagree");
    require(s.loadsBegun == s.loadsEnded, "a program load was begun and not ended");
    if (loaded.kind != 0) {
        require(presetsstub::Snapshot(s) == before, "refused data changed the plug-in");
        return 0;
    }
    require(s.current == before.current, "the selected program moved");
    (void)fitted; // a plug-in's answer to a chunk is its own business
    if (!isChunkForm(form)) {
        // Parameter values read from a program or bank must lie in 0..1; chunk contents are left
        // to the plug-in.
        for (VstInt32 i = 0; i < s.effect.numParams; ++i)
            require(s.values[s.current][i] >= 0.0f && s.values[s.current][i] <= 1.0f, "a value outside 0..1");
    }

    // What the plug-in writes now reads back to the same state.
    const bool bank = isBankForm(form);
    Bytes written;
    try {
        written = bank ? p.createFXB() : p.createFXP();
    } catch (const TandemException&) {
        // Writing may fail only with chunks on and the stub refusing them, or for a bank when the
        // plug-in has no programs.
        require(chunks && (s.refuseChunks || (bank && s.effect.numPrograms == 0)),
                "the plug-in's state could not be written");
        return 0;
    }
    const presetsstub::Snapshot after(s);
    const bool valuesFit = presetsfuzz::inRange(s); // values outside 0..1 are written as they are, read clamped
    bool again = false;
    const Refusal reread = refusalOf([&] { again = p.loadFXPOrFXB(written.size(), written.data()); });
    require(reread.kind == 0, "data the plug-in wrote was refused");
    // A round trip is required only in chunk mode with a stub that accepts chunks, or in parameter
    // mode when valuesFit holds.
    if (chunks && !s.refuseChunks) {
        require(again, "the plug-in's own chunk did not fit");
        require(presetsstub::Snapshot(s) == after, "the plug-in's own chunk changed its state");
    } else if (!chunks && valuesFit) {
        require(again, "the plug-in's own values did not fit");
        require(presetsstub::Snapshot(s) == after, "the plug-in's own values changed its state");
    }
    return 0;
}
