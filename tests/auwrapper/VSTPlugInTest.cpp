// The hosted plug-in handle against stand-in plug-ins: opening, the wrapped
// calls, the guarded calls, the audioMaster answers and the extension messages.
#include "tests/auwrapper/HandleProbe.h"
#include "tests/auwrapper/HandleTestSupport.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

namespace {

using handleprobe::State;

// The probe keeps its recorded state behind the effect's object pointer; this dereferences
// getEffect, so it needs a handle that opened.
State* stateOf(VSTPlugIn& plugIn) { return static_cast<State*>(plugIn.getEffect()->object); }

// Reduces the probe's dispatch log to its opcodes in call order, so a test can compare whole
// sequences at once.
std::vector<VstInt32> opcodesOf(const State& state)
{
    std::vector<VstInt32> opcodes;
    for (const handleprobe::Dispatch& d : state.dispatches)
        opcodes.push_back(d.opcode);
    return opcodes;
}

// Asks the probe to call its host, as a plug-in would on its own.
VstIntPtr callHost(VSTPlugIn& plugIn, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                   float opt = 0)
{
    // -12345 seeds the answer so a call that never reaches the host is visible; the probe must
    // answer 1 to kCallHost for the answer to count.
    handleprobe::HostCall call{opcode, index, value, ptr, opt, -12345};
    EXPECT_EQ(plugIn.vendorSpecific(handleprobe::kCallHost, 0, &call, 0), 1);
    return call.answer;
}

class HandleTest : public ::testing::Test
{
protected:
    // Each call builds a fresh bundle named after the module plus a running counter, e.g.
    // "handle-probe-0" then "handle-probe-1", so two probes in one test never share a bundle.
    std::unique_ptr<VSTPlugIn> openProbe(const std::string& module, float rate = 44100.0f, VstInt32 block = 512)
    {
        const std::string name = module + "-" + std::to_string(bundles++);
        const std::string path = makeBundle(scratch.path, name, "Probe", probeModule(module));
        BundleRef ref(path);
        EXPECT_NE(ref.bundle, nullptr);
        auto plugIn = std::make_unique<VSTPlugIn>(host, ref.bundle, rate, block);
        plugIn->open();
        return plugIn;
    }

    // Holds every bundle the test generates for the test's lifetime.
    ScratchFolder scratch;
    // Records each audioMaster call that reaches it as one text line in calls, and serves the
    // answers the rows below expect.
    RecordingHost host;
    int bundles = 0;
};

} // namespace

TEST_F(HandleTest, OpenSendsRateBlockSizeAndOpenAndAnswersFromInsideMain)
{
    auto plugIn = openProbe("handle-probe", 48000.0f, 256);
    ASSERT_NE(plugIn->getEffect(), nullptr);
    EXPECT_TRUE(plugIn->isOpen());
    // Once open, resvd1 carries the address of the handle that owns the effect.
    EXPECT_EQ(plugIn->getEffect()->resvd1, reinterpret_cast<VstIntPtr>(plugIn.get()));
    State* s = stateOf(*plugIn);
    // Rate and block size are sent before effOpen; the rate travels in opt of the first dispatch
    // and the block size in value of the second.
    EXPECT_EQ(opcodesOf(*s), (std::vector<VstInt32>{effSetSampleRate, effSetBlockSize, effOpen}));
    EXPECT_EQ(s->dispatches[0].opt, 48000.0f);
    EXPECT_EQ(s->dispatches[1].value, 256);
    // Before the handle is stored in the record, the callback still finds it.
    EXPECT_EQ(s->idInMain, handleprobe::kUniqueID);
    EXPECT_EQ(s->versionInMain, 2300);

    // A block size of 0 skips effSetBlockSize entirely, leaving only the rate and effOpen.
    auto noBlock = openProbe("handle-probe", 44100.0f, 0);
    EXPECT_EQ(opcodesOf(*stateOf(*noBlock)), (std::vector<VstInt32>{effSetSampleRate, effOpen}));
}

TEST_F(HandleTest, FlagsCountsAndTextsCutTo24)
{
    auto plugIn = openProbe("handle-probe");
    EXPECT_TRUE(plugIn->hasEditor());
    EXPECT_TRUE(plugIn->canProcessReplacing());
    EXPECT_TRUE(plugIn->hasProgramChunks());
    EXPECT_FALSE(plugIn->dontProcessSilence());
    EXPECT_EQ(plugIn->getProgramCount(), 128);
    EXPECT_EQ(plugIn->getParameterCount(), 4);
    EXPECT_EQ(plugIn->getInputCount(), 2);
    EXPECT_EQ(plugIn->getOutputCount(), 2);
    EXPECT_EQ(plugIn->getInitialDelay(), 7);
    EXPECT_EQ(plugIn->getTailSize(), 4410);
    EXPECT_EQ(plugIn->getVersion(), 2400);
    EXPECT_EQ(plugIn->getCurrentProgram(), 128); // the probe answers 200

    // kVstMaxProgNameLen plus one byte holds 24 characters and the terminator; longer texts from
    // the probe come back as their first 24 characters, e.g. "A program name of thirty".
    char text[kVstMaxProgNameLen + 1];
    plugIn->getCurrentProgramName(text);
    EXPECT_STREQ(text, "A program name of thirty");
    EXPECT_TRUE(plugIn->getProgramName(1, text));
    EXPECT_STREQ(text, "Program 1 has a long lon");
    // Seeds the buffer so the refused index 5 is seen to leave it untouched.
    std::strcpy(text, "unchanged");
    EXPECT_FALSE(plugIn->getProgramName(5, text));
    EXPECT_STREQ(text, "unchanged");
    plugIn->getParameterName(0, text);
    EXPECT_STREQ(text, "Parameter with a long na");
    plugIn->getParameterLabel(0, text);
    EXPECT_STREQ(text, "dB");

    EXPECT_TRUE(plugIn->setParameterFromString(2, "0.25"));
    EXPECT_FLOAT_EQ(plugIn->getParameter(2), 0.25f);
    // Index 9 lies past the 4 parameters, so the string is refused.
    EXPECT_FALSE(plugIn->setParameterFromString(9, "0.25"));
    plugIn->setParameter(1, 0.75f);
    EXPECT_FLOAT_EQ(plugIn->getParameter(1), 0.75f);
    plugIn->getParameterDisplay(1, text);
    EXPECT_STREQ(text, "0.75");

    EXPECT_TRUE(plugIn->setBypass(false));
    VstPinProperties pin{};
    EXPECT_TRUE(plugIn->getInputProperties(1, &pin));
    EXPECT_STREQ(pin.label, "probe in 2");
    // Input 2 lies past the two inputs, so it is refused.
    EXPECT_FALSE(plugIn->getInputProperties(2, &pin));
    EXPECT_FALSE(plugIn->getOutputProperties(0, &pin));
}

TEST_F(HandleTest, ProcessingResumingAndRateChanges)
{
    auto plugIn = openProbe("handle-probe");
    State* s = stateOf(*plugIn);
    plugIn->resume();
    EXPECT_TRUE(plugIn->isResumed());
    // resume reaches the plug-in as effMainsChanged with value 1.
    EXPECT_EQ(s->dispatches.back().opcode, effMainsChanged);
    EXPECT_EQ(s->dispatches.back().value, 1);
    plugIn->setParameter(0, 0.5f);
    float left[8] = {}, right[8] = {};
    float* outputs[] = {left, right};
    // The same buffers serve as inputs and outputs; after replacing, right[7] holds 0.5, and
    // accumulating into them then reads 1.0 at left[0], consistent with 0.5 added to 0.5.
    plugIn->processReplacing(outputs, outputs, 8);
    EXPECT_EQ(right[7], 0.5f);
    plugIn->processAccumulating(outputs, outputs, 8);
    EXPECT_EQ(left[0], 1.0f);
    plugIn->suspend();
    EXPECT_FALSE(plugIn->isResumed());

    plugIn->setSampleRate(96000.0f);
    EXPECT_EQ(s->dispatches.back().opcode, effSetSampleRate);
    EXPECT_EQ(s->dispatches.back().opt, 96000.0f);
    plugIn->setBlockSize(64);
    EXPECT_EQ(s->dispatches.back().opcode, effSetBlockSize);
    EXPECT_EQ(s->dispatches.back().value, 64);
    // The audioMaster answers follow the values last set, 96000 and 64, not those given at
    // construction.
    EXPECT_EQ(callHost(*plugIn, audioMasterGetSampleRate), 96000);
    EXPECT_EQ(callHost(*plugIn, audioMasterGetBlockSize), 64);
}

TEST_F(HandleTest, WantsMidiFollowsTheAnswerThenTheFlag)
{
    auto plugIn = openProbe("handle-probe"); // sent the want-MIDI callback from main
    State* s = stateOf(*plugIn);
    const struct
    {
        VstIntPtr answer;
        bool wants;
    } cases[] = {{0, true}, {1, true}, {-1, false}};
    for (const auto& c : cases) {
        s->receiveMidiAnswer = c.answer;
        EXPECT_EQ(plugIn->wantsMidi(), c.wants) << c.answer;
    }
}

TEST_F(HandleTest, EditorOpensIdlesAndClosesBeforeThePlugIn)
{
    auto plugIn = openProbe("handle-probe");
    State* s = stateOf(*plugIn);
    int width = -1, height = -1;
    plugIn->getEditorDimensions(width, height);
    EXPECT_EQ(width, 400);
    EXPECT_EQ(height, 300);

    // With no editor open, idle reaches only the plug-in's idle; once the editor is open, editor
    // idle runs on each call as well.
    plugIn->idle();
    EXPECT_EQ(s->idles, 1);
    EXPECT_EQ(s->editIdles, 0);
    int window = 0;
    plugIn->openEditor(&window);
    EXPECT_TRUE(plugIn->isEditorOpen());
    plugIn->idle();
    EXPECT_EQ(s->idles, 2);
    EXPECT_EQ(s->editIdles, 1);
    plugIn->closeEditor();
    EXPECT_FALSE(plugIn->isEditorOpen());

    try {
        // The refusal surfaces as a TandemException with this message, yet isEditorOpen stays true
        // afterwards, so destruction still sends the editor close.
        plugIn->openEditor(nullptr); // the probe refuses a null parent
        ADD_FAILURE() << "no exception";
    } catch (const TandemException& e) {
        EXPECT_STREQ(e.what(), "VST could not open editor");
    }
    EXPECT_TRUE(plugIn->isEditorOpen());

    std::vector<VstInt32> journal;
    s->journal = &journal;
    // Destroying the handle sends the editor close before effClose, in that order, as the journal
    // records.
    plugIn.reset();
    EXPECT_EQ(journal, (std::vector<VstInt32>{effEditClose, effClose}));
}

TEST_F(HandleTest, ExtensionMessages)
{
    auto plugIn = openProbe("handle-probe");
    // probeExtensions must succeed first; setting input silence then makes the probe report silent
    // output, and clearing it reverses that.
    EXPECT_TRUE(plugIn->probeExtensions());
    plugIn->setInputSilence(true);
    EXPECT_TRUE(plugIn->isOutputSilent());
    plugIn->setInputSilence(false);
    EXPECT_FALSE(plugIn->isOutputSilent());

    // kWrapperValueTextBytes sizes the buffer for value-to-text conversion.
    char text[kWrapperValueTextBytes];
    ASSERT_TRUE(plugIn->parameterValueToString(1, 0.5f, text));
    EXPECT_STREQ(text, "0.50 units");
    float value = -1;
    ASSERT_TRUE(plugIn->parameterStringToValue(1, "0.75 units", value));
    EXPECT_FLOAT_EQ(value, 0.75f);

    const State& s = *stateOf(*plugIn);
    // Every extension message goes out as effVendorSpecific with opt left at 0.
    for (const handleprobe::Dispatch& d : s.dispatches) {
        if (d.opcode == effVendorSpecific) {
            EXPECT_EQ(d.opt, 0.0f);
        }
    }
}

// Each row: what the plug-in asks, what it is answered, what the host heard.
TEST_F(HandleTest, AudioMasterAnswers)
{
    // A rate of 44099.6 checks rounding: audioMasterGetSampleRate answers 44100, not the truncated
    // 44099.
    auto plugIn = openProbe("handle-probe", 44099.6f, 512);
    host.calls.clear();
    // Both the vendor and product queries write into text; after the loop it must hold "Recorder".
    char text[kVstMaxVendorStrLen + 1] = {};
    char canDoYes[] = "sizeWindow";
    char canDoNo[] = "offline";
    // The GetTime row expects the address of the host's own time info, so the plug-in is handed
    // the host's structure itself.
    const VstIntPtr timeInfo = reinterpret_cast<VstIntPtr>(&host.timeInfo);
    const struct
    {
        VstInt32 opcode;
        VstInt32 index;
        VstIntPtr value;
        void* ptr;
        float opt;
        VstIntPtr answer;
        const char* heard;
    } cases[] = {
        {audioMasterAutomate, 3, 0, nullptr, 0.25f, 0, "automate 3 0.25"},
        {audioMasterVersion, 0, 0, nullptr, 0, 2300, nullptr},
        {audioMasterCurrentId, 0, 0, nullptr, 0, handleprobe::kUniqueID, nullptr},
        {audioMasterIdle, 0, 0, nullptr, 0, 0, "idle"},
        {audioMasterPinConnected, 2, 1, nullptr, 0, 0, "pin in 2"},
        {audioMasterPinConnected, 9, 0, nullptr, 0, 1, "pin out 9"},
        {5, 0, 0, nullptr, 0, 0, nullptr},
        {audioMasterWantMidi, 0, 1, nullptr, 0, 1, nullptr},
        {audioMasterGetTime, 0, kVstTransportPlaying | 0x200, nullptr, 0, timeInfo, "time 514"},
        {audioMasterProcessEvents, 0, 0, nullptr, 0, 0, nullptr},
        {audioMasterGetParameterQuantization, 0, 0, nullptr, 0, 1, nullptr},
        {audioMasterIOChanged, 0, 0, nullptr, 0, 0, nullptr},
        {audioMasterNeedIdle, 0, 0, nullptr, 0, 1, nullptr},
        {audioMasterSizeWindow, 640, 480, nullptr, 0, 1, "resize 640x480"},
        {audioMasterGetSampleRate, 0, 0, nullptr, 0, 44100, nullptr},
        {audioMasterGetBlockSize, 0, 0, nullptr, 0, 512, nullptr},
        {audioMasterGetInputLatency, 0, 0, nullptr, 0, 0, nullptr},
        {audioMasterGetCurrentProcessLevel, 0, 0, nullptr, 0, 0, nullptr},
        {audioMasterGetAutomationState, 0, 0, nullptr, 0, 0, nullptr},
        {audioMasterGetVendorString, 0, 0, text, 0, 1, "vendor"},
        {audioMasterGetProductString, 0, 0, text, 0, 1, "product"},
        {audioMasterGetVendorVersion, 0, 0, nullptr, 0, 65536, "version"},
        {audioMasterVendorSpecific, 0, 0, nullptr, 0, 0, nullptr},
        {audioMasterCanDo, 0, 0, canDoYes, 0, 1, "canDo sizeWindow"},
        {audioMasterCanDo, 0, 0, canDoNo, 0, 0, "canDo offline"},
        {audioMasterGetLanguage, 0, 0, nullptr, 0, 1, nullptr},
        {audioMasterGetDirectory, 0, 0, nullptr, 0, 0, nullptr},
        {audioMasterUpdateDisplay, 0, 0, nullptr, 0, 1, "updateDisplay"},
        {audioMasterBeginEdit, 5, 0, nullptr, 0, 1, "begin 5"},
        {audioMasterEndEdit, 5, 0, nullptr, 0, 1, "end 5"},
        {audioMasterOpenFileSelector, 0, 0, nullptr, 0, 0, nullptr},
        {99, 0, 0, nullptr, 0, 0, nullptr},
    };
    // Each row clears the log first, so it holds exactly what that one call produced; a null heard
    // means the host recorded nothing, as for opcodes 5 and 99 that answer 0.
    for (const auto& c : cases) {
        host.calls.clear();
        EXPECT_EQ(callHost(*plugIn, c.opcode, c.index, c.value, c.ptr, c.opt), c.answer) << c.opcode;
        EXPECT_EQ(host.calls, c.heard ? std::vector<std::string>{c.heard} : std::vector<std::string>{}) << c.opcode;
    }
    EXPECT_STREQ(text, "Recorder");

    // A host that fails inside a callback answers 0 to the plug-in.
    host.throwFromAutomate = true;
    EXPECT_EQ(callHost(*plugIn, audioMasterAutomate, 1, 0, nullptr, 0.5f), 0);
    // Without a handle to act on: 0.
    EXPECT_EQ(VSTPlugIn::staticAudioMasterCallback(nullptr, audioMasterVersion, 0, 0, nullptr, 0), 0);
}

// The throwing probe: every entry throws, every operation answers neutrally.
TEST_F(HandleTest, GuardedCallsAnswerNeutrally)
{
    // Each entry of this probe throws; the handle must catch each throw and carry on.
    auto plugIn = openProbe("handle-probe-throws");
    ASSERT_NE(plugIn->getEffect(), nullptr);
    EXPECT_TRUE(plugIn->isOpen()); // effOpen threw: ignored
    char text[kWrapperValueTextBytes] = "x";
    float value = -1;
    float left[4] = {9, 9, 9, 9};
    float* outputs[] = {left, left};
    VstPinProperties pin{};
    VstEvents events{};
    // Each row runs one operation and compares it with its neutral result; calls that fill text
    // are judged by text[0], which must fall from its "x" seed to 0.
    const struct
    {
        const char* name;
        std::function<double(VSTPlugIn&)> call;
        double neutral;
    } cases[] = {
        {"dispatch", [](VSTPlugIn& p) { return (double)p.dispatch(effGetVendorVersion, 0, 0, nullptr, 0); }, 0},
        {"getTailSize", [](VSTPlugIn& p) { return (double)p.getTailSize(); }, 0},
        {"getCurrentProgram", [](VSTPlugIn& p) { return (double)p.getCurrentProgram(); }, 0},
        {"getProgramName", [&](VSTPlugIn& p) { return (double)p.getProgramName(0, text); }, 0},
        {"getCurrentProgramName", [&](VSTPlugIn& p) { return p.getCurrentProgramName(text), (double)text[0]; }, 0},
        {"getParameterName", [&](VSTPlugIn& p) { return p.getParameterName(0, text), (double)text[0]; }, 0},
        {"getParameterDisplay", [&](VSTPlugIn& p) { return p.getParameterDisplay(0, text), (double)text[0]; }, 0},
        {"getParameterLabel", [&](VSTPlugIn& p) { return p.getParameterLabel(0, text), (double)text[0]; }, 0},
        {"getParameter", [](VSTPlugIn& p) { return (double)p.getParameter(0); }, 0},
        {"setParameter", [](VSTPlugIn& p) { return p.setParameter(0, 1), 0.0; }, 0},
        {"setParameterFromString", [](VSTPlugIn& p) { return (double)p.setParameterFromString(0, "1"); }, 0},
        {"resume", [](VSTPlugIn& p) { return p.resume(), (double)p.isResumed(); }, 1},
        {"suspend", [](VSTPlugIn& p) { return p.suspend(), (double)p.isResumed(); }, 0},
        {"wantsMidi", [](VSTPlugIn& p) { return (double)p.wantsMidi(); }, 1}, // the flag from main
        {"processEvents", [&](VSTPlugIn& p) { return p.processEvents(&events), 0.0; }, 0},
        {"processReplacing", [&](VSTPlugIn& p) { return p.processReplacing(outputs, outputs, 4), (double)left[3]; }, 9},
        {"processAccumulating",
         [&](VSTPlugIn& p) { return p.processAccumulating(outputs, outputs, 4), (double)left[0]; }, 9},
        {"vendorSpecific", [](VSTPlugIn& p) { return (double)p.vendorSpecific(1, 0, nullptr, 0); }, 0},
        {"probeExtensions", [](VSTPlugIn& p) { return (double)p.probeExtensions(); }, 0},
        {"parameterValueToString", [&](VSTPlugIn& p) { return (double)p.parameterValueToString(0, 0.5f, text); }, 0},
        {"parameterStringToValue", [&](VSTPlugIn& p) { return (double)p.parameterStringToValue(0, "1", value); }, 0},
        {"setBypass", [](VSTPlugIn& p) { return (double)p.setBypass(true); }, 0},
        {"getInputProperties", [&](VSTPlugIn& p) { return (double)p.getInputProperties(0, &pin); }, 0},
        {"getOutputProperties", [&](VSTPlugIn& p) { return (double)p.getOutputProperties(0, &pin); }, 0},
        {"connectInputPin", [](VSTPlugIn& p) { return p.connectInputPin(0, true), 0.0; }, 0},
        {"getVersion", [](VSTPlugIn& p) { return (double)p.getVersion(); }, 0},
        {"setSampleRate", [](VSTPlugIn& p) { return p.setSampleRate(22050), (double)p.getSampleRate(); }, 22050},
        {"setBlockSize", [](VSTPlugIn& p) { return p.setBlockSize(32), (double)p.getBlockSize(); }, 32},
        {"idle", [](VSTPlugIn& p) { return p.idle(), 0.0; }, 0},
        {"getEditorDimensions",
         [](VSTPlugIn& p) {
             int w = 1, h = 1;
             return p.getEditorDimensions(w, h), (double)(w + h);
         },
         0},
        {"closeEditor", [](VSTPlugIn& p) { return p.closeEditor(), (double)p.isEditorOpen(); }, 0},
    };
    // Neutral is not always 0: resume still marks the handle resumed, wantsMidi keeps the flag
    // from main, processing leaves the 9s in place, and rate and block size are kept though the
    // plug-in threw.
    for (const auto& c : cases)
        EXPECT_EQ(c.call(*plugIn), c.neutral) << c.name;

    int window = 0;
    // openEditor still throws here, and the editor counts as open afterwards, so destruction tries
    // to close it too.
    EXPECT_THROW(plugIn->openEditor(&window), TandemException);
    EXPECT_TRUE(plugIn->isEditorOpen());
    plugIn.reset(); // editor close and effClose throw: ignored
}

// A bundle that holds no usable plug-in: open fails with the message, the
// handle stays closed, nothing crashes.
TEST_F(HandleTest, OpenFailures)
{
    // A plain text file named as a shared object gives an executable that cannot be loaded.
    const std::string notElf = scratch.path + "/not-elf.so";
    std::ofstream(notElf) << "not a shared object\n";
    const char* const noLoad = "Could not load VST bundle executable";
    const char* const noMain = "Could not locate function in bundle executable (\"main_macho\" or \"VSTPluginMain\")";
    const char* const noEffect = "VST main() doesn't return object AEffect*";
    // A bundle whose executable is missing, unloadable or unnamed fails to load; one with no entry
    // point fails to locate it; a main that returns null, throws, or gives bad magic yields no
    // effect.
    const struct
    {
        const char* name;
        const char* executable;
        std::string module;
        const char* message;
    } cases[] = {
        {"no-main", "Probe", probeModule("handle-probe-no-main"), noMain},
        {"main-null", "Probe", probeModule("handle-probe-main-null"), noEffect},
        {"main-throws", "Probe", probeModule("handle-probe-main-throws"), noEffect},
        {"bad-magic", "Probe", probeModule("handle-probe-bad-magic"), noEffect},
        {"missing-executable", "Probe", "", noLoad},
        {"not-elf", "Probe", notElf, noLoad},
        {"no-executable-key", "", "", noLoad},
    };
    for (const auto& c : cases) {
        // Each case builds its own bundle, which must exist even when its executable is missing or
        // has no key.
        BundleRef ref(makeBundle(scratch.path, c.name, c.executable, c.module));
        ASSERT_NE(ref.bundle, nullptr) << c.name;
        VSTPlugIn plugIn(host, ref.bundle, 44100, 512);
        try {
            plugIn.open();
            ADD_FAILURE() << c.name << ": opened";
        } catch (const TandemException& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
        // After a failed open the effect stays null and calls through the handle answer 0 instead
        // of reaching a plug-in.
        EXPECT_EQ(plugIn.getEffect(), nullptr) << c.name;
        EXPECT_FALSE(plugIn.isOpen()) << c.name;
        EXPECT_EQ(plugIn.getParameter(0), 0.0f) << c.name;
        EXPECT_EQ(plugIn.dispatch(effGetVstVersion, 0, 0, nullptr, 0), 0) << c.name;
    }
    // After a failed main, callbacks without an effect no longer reach a handle.
    EXPECT_EQ(VSTPlugIn::staticAudioMasterCallback(nullptr, audioMasterVersion, 0, 0, nullptr, 0), 0);
    // create returns null for a path that holds no bundle.
    EXPECT_EQ(VSTBundle::create(scratch.path + "/nothing-here.vst"), nullptr);
}

TEST_F(HandleTest, LegacyMainAndLinkedBundlesOpen)
{
    // A probe that exports the older main entry opens too, and its effect reports the probe's ID.
    auto legacy = openProbe("handle-probe-legacy-main");
    EXPECT_EQ(legacy->getEffect()->uniqueID, handleprobe::kUniqueID);

    const std::string target = makeBundle(scratch.path, "target", "Probe", probeModule("handle-probe"));
    const std::string link = scratch.path + "/link.vst";
    std::filesystem::create_symlink(target, link);
    BundleRef ref(link);
    ASSERT_NE(ref.bundle, nullptr);
    // The bundle opened through the symbolic link reports the canonical target directory, not the
    // link's path.
    EXPECT_EQ(ref.bundle->directory(), std::filesystem::canonical(target).string());
    VSTPlugIn plugIn(host, ref.bundle, 44100, 512);
    plugIn.open();
    EXPECT_TRUE(plugIn.isOpen());
}

TEST_F(HandleTest, TwoHandlesStayIndependent)
{
    BundleRef ref(makeBundle(scratch.path, "shared", "Probe", probeModule("handle-probe")));
    ASSERT_NE(ref.bundle, nullptr);
    RecordingHost otherHost;
    auto a = std::make_unique<VSTPlugIn>(host, ref.bundle, 44100.0f, 512);
    auto b = std::make_unique<VSTPlugIn>(otherHost, ref.bundle, 48000.0f, 128);
    // Three references: the BundleRef plus one per handle.
    EXPECT_EQ(ref.bundle->retainCount(), 3);
    a->open();
    b->open();
    EXPECT_NE(a->getEffect(), b->getEffect());
    // The second handle from the same executable still finds itself from inside main.
    EXPECT_EQ(stateOf(*b)->idInMain, handleprobe::kUniqueID);

    a->setParameter(0, 0.25f);
    b->setParameter(0, 0.75f);
    EXPECT_FLOAT_EQ(a->getParameter(0), 0.25f);
    EXPECT_FLOAT_EQ(b->getParameter(0), 0.75f);
    EXPECT_EQ(callHost(*a, audioMasterGetSampleRate), 44100);
    // Each handle answers with its own rate, 44100 for a and 48000 for b.
    EXPECT_EQ(callHost(*b, audioMasterGetSampleRate), 48000);
    host.calls.clear();
    otherHost.calls.clear();
    callHost(*a, audioMasterBeginEdit, 1);
    callHost(*b, audioMasterEndEdit, 2);
    // Each callback reaches only the host of the handle it came from.
    EXPECT_EQ(host.calls, std::vector<std::string>{"begin 1"});
    EXPECT_EQ(otherHost.calls, std::vector<std::string>{"end 2"});

    a.reset(); // the executable stays loaded for the other handle
    EXPECT_TRUE(ref.bundle->isExecutableLoaded());
    EXPECT_FLOAT_EQ(b->getParameter(0), 0.75f);
    b->resume();
    EXPECT_TRUE(b->isResumed());
    b.reset();
    EXPECT_EQ(ref.bundle->retainCount(), 1);
    EXPECT_TRUE(ref.bundle->isExecutableLoaded()); // unloaded with the last reference
}
