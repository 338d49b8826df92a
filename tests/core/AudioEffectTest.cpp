// The plug-in base: the record handed to hosts, flag setters and the
// callbacks into the host with and without a host.
#include "core/AudioEffectX.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Bare: the smallest concrete effect, with 3 programs and 7 parameters and a processReplacing that
// does nothing, so that only the base class's record and host callbacks are exercised.
class Bare : public AudioEffectX
{
public:
    // The host callback may be null. The counts 3 and 7 are what RecordAfterBaseConstruction
    // expects to find in numPrograms and numParams.
    explicit Bare(audioMasterCallback host) : AudioEffectX(host, 3, 7) {}
    void processReplacing(float**, float**, VstInt32) override {}
};

// One recorded call to the host, holding every argument except the effect pointer so that tests
// can compare opcode, index, value, ptr and opt.
struct Call
{
    VstInt32 opcode, index;
    VstIntPtr value;
    void* ptr;
    float opt;
};
// Shared by all tests. recordingHost only appends, so each check of its contents is preceded by a
// clear.
std::vector<Call> calls;
// The value recordingHost returns for every call. Tests set it to steer what the effect reads back
// and put it back to 0 afterwards, since it outlives the test.
VstIntPtr answer = 0;

// A host callback that logs each call and answers with the shared value.
VstIntPtr recordingHost(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    calls.push_back({opcode, index, value, ptr, opt});
    return answer;
}

} // namespace

// With no host, the record starts as one input, two outputs, only the replacing flag set, version
// 1, an ioRatio of 1, and a back pointer to the effect object.
TEST(AudioEffect, RecordAfterBaseConstruction)
{
    Bare effect(nullptr);
    const AEffect* e = effect.getAeffect();
    EXPECT_EQ(e->magic, vstFourCC('V', 's', 't', 'P'));
    EXPECT_EQ(e->numPrograms, 3);
    EXPECT_EQ(e->numParams, 7);
    EXPECT_EQ(e->numInputs, 1);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_EQ(e->flags, effFlagsCanReplacing);
    EXPECT_EQ(e->uniqueID, vstFourCC('N', 'o', 'E', 'f'));
    EXPECT_EQ(e->version, 1);
    EXPECT_FLOAT_EQ(e->ioRatio, 1.f);
    EXPECT_EQ(e->object, &effect);
    EXPECT_NE(e->dispatcher, nullptr);
    EXPECT_NE(e->processReplacing, nullptr);
    EXPECT_EQ(effect.getSampleRate(), 44100.f);
    EXPECT_EQ(effect.getBlockSize(), 1024);
}

TEST(AudioEffect, FlagSettersSetAndClearTheirBits)
{
    // Each case pairs a setter, as a member pointer, with the flag bit it is expected to control.
    // The bits are written as plain numbers, so a renamed constant cannot hide a changed value.
    struct Case { void (AudioEffect::*set)(bool); VstInt32 bit; };
    const Case cases[] = {
        {&AudioEffect::__hasClipDeprecated, 2},  {&AudioEffect::__hasVuDeprecated, 4},
        {&AudioEffect::__canMonoDeprecated, 8},  {&AudioEffect::canProcessReplacing, 16},
        {&AudioEffect::programsAreChunks, 32},   {&AudioEffect::isSynth, 256},
        {&AudioEffect::noTail, 512},             {&AudioEffect::canDoubleReplacing, 4096},
    };
    Bare effect(nullptr);
    // Each setter is switched on and then off, and only its own bit is checked. SCOPED_TRACE
    // prints the bit when a check fails.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bit);
        (effect.*c.set)(true);
        EXPECT_TRUE(effect.getAeffect()->flags & c.bit);
        (effect.*c.set)(false);
        EXPECT_FALSE(effect.getAeffect()->flags & c.bit);
    }
    // The editor pointer is only stored, never used here, so any non-null pointer is expected to
    // set the editor flag and null to clear it.
    effect.setEditor(reinterpret_cast<AEffEditor*>(&effect));
    EXPECT_TRUE(effect.getAeffect()->flags & effFlagsHasEditor);
    effect.setEditor(nullptr);
    EXPECT_FALSE(effect.getAeffect()->flags & effFlagsHasEditor);
}

TEST(AudioEffect, HostCallbacksWithoutAHostAnswerNeutrally)
{
    // With a null host, every callback returns a neutral value: master version 1, no time info,
    // false for the vendor and can-do queries, and the default sample rate and block size
    // unchanged.
    Bare effect(nullptr);
    char text[64] = "x";
    EXPECT_EQ(effect.getMasterVersion(), 1);
    EXPECT_EQ(effect.getTimeInfo(kVstTempoValid), nullptr);
    EXPECT_FALSE(effect.getHostVendorString(text));
    EXPECT_FALSE(effect.canHostDo(text));
    EXPECT_EQ(effect.updateSampleRate(), 44100.0);
    EXPECT_EQ(effect.updateBlockSize(), 1024);
    EXPECT_EQ(effect.getDirectory(), nullptr);
    // masterIdle returns nothing. The check is only that it completes without a host.
    effect.masterIdle();
}

TEST(AudioEffect, HostCallbacksPassTheirOpcodeAndArguments)
{
    Bare effect(recordingHost);
    char text[8] = "abc";
    // Case: the expected opcode, index, value and ptr of one host call, plus a captureless lambda
    // that makes the call. The buffer is passed in so that ptr can be compared against its
    // address.
    struct Case { const char* what; VstInt32 opcode; VstInt32 index; VstIntPtr value; void* ptr; void (*call)(Bare&, char*); };
    const Case cases[] = {
        {"version", 1, 0, 0, nullptr, [](Bare& e, char*) { e.getMasterVersion(); }},
        {"idle", 3, 0, 0, nullptr, [](Bare& e, char*) { e.masterIdle(); }},
        {"time", 7, 0, 0x400, nullptr, [](Bare& e, char*) { e.getTimeInfo(0x400); }},
        {"size", 15, 820, 505, nullptr, [](Bare& e, char*) { e.sizeWindow(820, 505); }},
        {"vendor", 32, 0, 0, text, [](Bare& e, char* t) { e.getHostVendorString(t); }},
        {"cando", 37, 0, 0, text, [](Bare& e, char* t) { e.canHostDo(t); }},
        {"begin", 43, 12, 0, nullptr, [](Bare& e, char*) { e.beginEdit(12); }},
        {"end", 44, 12, 0, nullptr, [](Bare& e, char*) { e.endEdit(12); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so the size check below proves that each callback makes exactly
        // one host call.
        calls.clear();
        c.call(effect, text);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].opcode, c.opcode);
        EXPECT_EQ(calls[0].index, c.index);
        EXPECT_EQ(calls[0].value, c.value);
        // opt is not compared here. Only setParameterAutomated below sends a meaningful opt.
        EXPECT_EQ(calls[0].ptr, c.ptr);
    }

    // A host answering 0 to the version request is taken as version 1.
    answer = 0;
    EXPECT_EQ(effect.getMasterVersion(), 1);
    answer = 2400;
    EXPECT_EQ(effect.getMasterVersion(), 2400);
    // A positive sample rate or block size from the host is kept.
    answer = 48000;
    EXPECT_EQ(effect.updateSampleRate(), 48000.0);
    // -5 is not positive, so updateBlockSize keeps the 1024 it already held.
    answer = -5;
    EXPECT_EQ(effect.updateBlockSize(), 1024);
    // Reset, because answer is global and later calls must see a neutral host again.
    answer = 0;

    // Automation sets the parameter first, then tells the host.
    calls.clear();
    // Parameter index 4 and value 0.25 are expected to reach the host as index and opt, with
    // opcode 0, in a single call.
    effect.setParameterAutomated(4, 0.25f);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].opcode, 0);
    EXPECT_EQ(calls[0].index, 4);
    EXPECT_FLOAT_EQ(calls[0].opt, 0.25f);
}

namespace {

// Every call a host can make throws, as a rebuild out of memory would.
class Throwing : public AudioEffectX
{
public:
    // One program and one parameter, with the output count raised to 2 so that the host-facing
    // wrapper has two output channels to clear.
    Throwing() : AudioEffectX(nullptr, 1, 1) { setNumOutputs(2); }
    void processReplacing(float**, float** outputs, VstInt32) override
    {
        outputs[0][0] = 1.f; // half a block written, then the fault
        throw std::bad_alloc();
    }
    void processDoubleReplacing(double**, double**, VstInt32) override { throw std::runtime_error("double"); }
    void setParameter(VstInt32, float) override { throw std::bad_alloc(); }
    float getParameter(VstInt32) override { throw std::bad_alloc(); }
    void setProgram(VstInt32) override { throw std::bad_alloc(); }
    VstInt32 getProgram() override { throw 42; } // not even an exception class
    VstInt32 processEvents(VstEvents*) override { throw std::bad_alloc(); }
};

} // namespace

// Each entry point reached through the AEffect record is expected to catch whatever the override
// throws, return 0 (or 1 for close), and write a line to stdout, which is captured for the checks
// at the end.
TEST(AudioEffect, NothingThrownReachesTheHost)
{
    auto* effect = new Throwing();
    AEffect* e = effect->getAeffect();
    // Capture begins before the first call so that every fault line lands in the log searched
    // below.
    testing::internal::CaptureStdout();
    EXPECT_EQ(e->getParameter(e, 0), 0.f);
    e->setParameter(e, 0, 0.5f);
    // Both program opcodes reach overrides that throw. getProgram throws an int, which is expected
    // to be logged as an unknown exception.
    EXPECT_EQ(e->dispatcher(e, effSetProgram, 0, 0, nullptr, 0), 0);
    EXPECT_EQ(e->dispatcher(e, effGetProgram, 0, 0, nullptr, 0), 0);
    VstEvents events{};
    EXPECT_EQ(e->dispatcher(e, effProcessEvents, 0, 0, &events, 0), 0);
    // The buffers start at 0.5 so that zeros afterwards show the wrapper cleared them, including
    // the sample the override set to 1 before throwing.
    std::vector<float> left(64, 0.5f), right(64, 0.5f);
    float* outputs[2] = {left.data(), right.data()};
    // Three failing blocks in a row. Each must still come out as silence, while the log check
    // below limits how many reports they produce.
    for (int block = 0; block < 3; ++block) {
        e->processReplacing(e, nullptr, outputs, 64);
        EXPECT_EQ(left, std::vector<float>(64, 0.f)); // a block that failed is silence
        EXPECT_EQ(right, std::vector<float>(64, 0.f));
    }
    std::vector<double> doubleLeft(8, 1.0), doubleRight(8, 1.0);
    double* doubles[2] = {doubleLeft.data(), doubleRight.data()};
    // This override throws a runtime_error rather than bad_alloc. Only the left channel is
    // checked.
    e->processDoubleReplacing(e, nullptr, doubles, 8);
    EXPECT_EQ(doubleLeft, std::vector<double>(8, 0.0));
    EXPECT_EQ(e->dispatcher(e, effClose, 0, 0, nullptr, 0), 1);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("getParameter threw: std::bad_alloc"), std::string::npos) << log;
    EXPECT_NE(log.find("dispatcher (opcode 2) threw"), std::string::npos) << log;
    EXPECT_NE(log.find("unknown exception"), std::string::npos) << log;
    // The audio thread's faults are reported once, not once a block.
    size_t audioLines = 0;
    // Every occurrence of each audio-path message is counted by searching again from one past the
    // previous hit.
    for (const char* entry : {"processReplacing threw", "processDoubleReplacing threw", "(opcode 25) threw"})
        for (size_t at = log.find(entry); at != std::string::npos; at = log.find(entry, at + 1))
            ++audioLines;
    // The three processReplacing blocks, the double block and the events call together may leave
    // at most one line.
    EXPECT_LE(audioLines, 1u) << log;
}
