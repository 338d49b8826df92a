// The wrapper's extension requests, sent through the dispatcher as the
// wrapper sends them: the probe, the silences, and parameter values to text
// and back; and the host's own string-to-parameter call.
#include "TestSupport.h"

#include "core/ParameterLayout.h"
#include "sources/BuiltinSounds.h"
#include "vst2/VendorRequests.h"
#include "vst2/WrapperExtensions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace test;
using namespace ParameterLayout;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// kFrames sets the loop-point scale: with a 1000-frame sample, a loop-point value of 0.25 displays
// as frame "250", and the text "99999" clamps to 1.
constexpr int kFrames = 1000;

// Slot 0 holds an instrument whose sample has kFrames frames; slot 1 is empty.
const int kVolume = instrumentIndex(0, Instrument::kVolume);
const int kLoopSwitch = instrumentIndex(0, Instrument::kLoop);
const int kGrainAdvance = instrumentIndex(0, Instrument::kGrainAdvance);
// Slot 1 holds no instrument, so this index is listed with the reserved ones and must show
// "reserved" however it is set.
const int kEmptySlot = instrumentIndex(1, Instrument::kVolume);
const int kLoopStart = loopIndex(0, kLoopStartPoint);
const int kLoopEnd = loopIndex(0, kLoopEndPoint);
const int kStartPlay = loopIndex(0, kStartPlayPoint);

// One index of each kind a display has.
const int kShownIndices[] = {kVolume,
                             kLoopSwitch,
                             kGrainAdvance,
                             delayIndex(kDelayTime),
                             delayIndex(kDelayFeedback),
                             delayIndex(kDelayActive),
                             delayIndex(kDelaySync),
                             kDelayLast,
                             kMasterTune,
                             kPhaserOn,
                             kPhaserRate,
                             kPhaserLast,
                             kSelectedInstrument,
                             kLoopStart,
                             kLoopEnd,
                             kStartPlay};
// Displays that show no value, whatever it is.
const int kReservedIndices[] = {kEmptySlot,     loopIndex(0, kReservedPoint), loopIndex(1, kLoopStartPoint),
                                kDelayLast + 1, kSelectedInstrument + 1,      kLast};

// Each test gets a fresh synth built by makeSynth(256). The constructor then fills slot 0 with a
// ramp of kFrames frames, so every test starts with exactly one instrument.
class WrapperExtensionsTest : public ::testing::Test
{
protected:
    WrapperExtensionsTest()
    {
        // `synth` is already built by its default member initializer here, because member
        // initializers run before the constructor body.
        data.left = ramp(kFrames);
        EXPECT_TRUE(synth->getRack(0)->addInstrument(makeInstrument(*synth, data)));
    }

    // dispatch enters through the AEffect's dispatcher function pointer, the same entry a host
    // uses, and always passes 0 as the float argument.
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr)
    {
        AEffect* e = synth->getAeffect();
        return e->dispatcher(e, opcode, index, value, ptr, 0.f);
    }

    // The extension code travels in the dispatcher's index slot. The caller's `value` fills the
    // value slot, which for the text requests carries the parameter index.
    VstIntPtr request(VstInt32 code, VstIntPtr value = 0, void* ptr = nullptr)
    {
        return dispatch(effVendorSpecific, code, value, ptr);
    }

    // The text of `value` for `index`; "refused" when the request answers 0.
    std::string valueText(VstIntPtr index, float value)
    {
        // The float goes in through the buffer's first bytes and the answer text comes back over
        // it. The buffer is zeroed so that any byte left unwritten reads as a terminator.
        char buffer[kWrapperValueTextBytes] = {};
        std::memcpy(buffer, &value, sizeof value);
        if (!request(kWrapperExtensionValueToString, index, buffer))
            return "refused";
        // The answer must be terminated inside kWrapperValueTextBytes, or building the std::string
        // would read past the buffer.
        EXPECT_NE(std::memchr(buffer, 0, sizeof buffer), nullptr);
        return buffer;
    }

    // The value `text` stands for; false when the request answers 0, and
    // then the buffer must be as it was.
    bool textValue(VstIntPtr index, const std::string& text, float& value)
    {
        // Copying size()+1 bytes brings the terminator along. The text must therefore be shorter
        // than kWrapperTextValueBytes.
        std::vector<char> buffer(kWrapperTextValueBytes, 0);
        std::memcpy(buffer.data(), text.c_str(), text.size() + 1);
        // This snapshot lets a refused request be shown to have written nothing, not even a
        // partial value.
        const std::vector<char> before = buffer;
        if (!request(kWrapperExtensionStringToValue, index, buffer.data())) {
            EXPECT_EQ(buffer, before) << text;
            return false;
        }
        // On success the parsed float replaces the first sizeof(float) bytes of the text buffer.
        std::memcpy(&value, buffer.data(), sizeof value);
        return true;
    }

    std::string display(int index)
    {
        // The dispatcher's answer is not checked. A display that writes nothing leaves the zeroed
        // buffer, so it reads as "".
        char text[64] = {};
        dispatch(effGetParamDisplay, index, 0, text);
        return text;
    }

    // Returns a snapshot of every parameter, so a test can prove that a request changed none of
    // them.
    std::vector<float> allValues()
    {
        std::vector<float> values;
        for (int i = 0; i < Volantor2::kParameters; ++i)
            values.push_back(synth->getParameter(i));
        return values;
    }

    SampleData data;
    std::unique_ptr<Volantor2> synth = makeSynth(256);
};

} // namespace

TEST_F(WrapperExtensionsTest, AnswersTheProbeAndInputSilenceAndStillItsOwnRequests)
{
    // The probe answers 1, which tells the wrapper that these extensions are present.
    EXPECT_EQ(request(kWrapperExtensionProbe), 1);
    // The input-silence request is accepted both when input is flagged silent (1) and when it is
    // not (0).
    EXPECT_EQ(request(kWrapperExtensionInputSilence, 1), 1);
    EXPECT_EQ(request(kWrapperExtensionInputSilence, 0), 1);
    // A made-up four-character code answers 0. This shows that an unknown vendor request still
    // falls through to "not handled".
    EXPECT_EQ(request(vstFourCC('s', 'X', '?', '?')), 0);
    // No editor: no screenshot; suspended: the audition loads, an unknown sound does not.
    EXPECT_EQ(request(kScreenshotSelector, 0, const_cast<char*>("/tmp/never.png")), 0);
    EXPECT_EQ(request(kAuditionSelector, 0, const_cast<char*>("no such sound")), 0);
    EXPECT_EQ(request(kAuditionSelector, 0, const_cast<char*>(builtinName(-1))), 1);
}

TEST_F(WrapperExtensionsTest, OutputSilenceFollowsTheLastBlock)
{
    // Before any block has been rendered, the plug-in reports its output as silent.
    EXPECT_EQ(request(kWrapperExtensionOutputSilence), 1) << "before any block";

    AEffect* e = synth->getAeffect();
    Block block(256);
    float* outputs[2] = {block.left.data(), block.right.data()};
    auto renderBlock = [&] {
        // The outputs are preset to 1, so a block that fails to write them cannot pass as silence.
        std::fill(block.left.begin(), block.left.end(), 1.f);
        std::fill(block.right.begin(), block.right.end(), 1.f);
        e->processReplacing(e, nullptr, outputs, 256);
        bool zeros = true;
        for (int i = 0; i < 256; ++i)
            zeros = zeros && block.left[i] == 0.f && block.right[i] == 0.f;
        // For every block, the silence answer must match the measured output, both while sounding
        // and after decay.
        EXPECT_EQ(request(kWrapperExtensionOutputSilence) != 0, zeros);
        return zeros;
    };

    EXPECT_TRUE(renderBlock()) << "no note";
    MidiList on;
    // 0x90 is a MIDI note-on: note 60, velocity 100.
    dispatch(effProcessEvents, 0, 0, on.add(0x90, 60, 100).get());
    EXPECT_FALSE(renderBlock()) << "a note sounding";
    MidiList off;
    // 0x80 is the matching note-off. The release then gets up to 50 blocks of 256 frames to reach
    // exact zeros.
    dispatch(effProcessEvents, 0, 0, off.add(0x80, 60, 0).get());
    int blocks = 1;
    while (!renderBlock() && blocks < 50)
        ++blocks;
    EXPECT_LT(blocks, 50) << "the note never decayed";
    // Once the note has decayed, the next block must also be silent and reported as such.
    EXPECT_TRUE(renderBlock()) << "after it decayed";
}

TEST_F(WrapperExtensionsTest, ValueToTextIsTheDisplayOfThatValueAndSetsNothing)
{
    // 0.25 of the 1000-frame sample gives frame 250, shown without decimals.
    EXPECT_EQ(valueText(kLoopStart, 0.25f), "250");
    // The delay switch shows 0.7 as "1.000000", the same text as when it is switched on.
    EXPECT_EQ(valueText(delayIndex(kDelayActive), 0.7f), "1.000000");
    EXPECT_EQ(valueText(kVolume, 0.3f), "0.300000");
    EXPECT_EQ(valueText(kDelayLast + 1, 0.3f), "reserved");

    // The list includes values that are negative, above 1 and infinite. Whatever the parameter
    // makes of them, the request's text must equal the display after setParameter.
    const float values[] = {0.f, 1e-7f, 0.25f, 0.3f, 0.4999f, 0.5f, 0.7f, 0.999999f, 1.f, -1.f, 2.f, kInf, -kInf};
    std::vector<int> indices(std::begin(kShownIndices), std::end(kShownIndices));
    indices.insert(indices.end(), std::begin(kReservedIndices), std::end(kReservedIndices));
    for (int index : indices) {
        for (float value : values) {
            SCOPED_TRACE(testing::Message() << "index " << index << " value " << value);
            const std::vector<float> before = allValues();
            const std::string shown = display(index);
            const std::string text = valueText(index, value);
            // Asking for the text must leave every parameter and the current display untouched.
            EXPECT_EQ(allValues(), before);
            EXPECT_EQ(display(index), shown);
            // Setting the value only after the request proves the text matches what the display
            // would show for that very value.
            synth->setParameter(index, value);
            EXPECT_EQ(text, display(index));
        }
    }

    // -1 and kCount lie outside the parameters. 1<<32 would become index 0 if it were cut to 32
    // bits, so it checks that the full VstIntPtr index is range-checked.
    for (VstIntPtr index : {(VstIntPtr)-1, (VstIntPtr)kCount, (VstIntPtr)1 << 32})
        EXPECT_EQ(valueText(index, 0.5f), "refused") << index;
    EXPECT_EQ(valueText(kVolume, kNaN), "refused");
    EXPECT_EQ(request(kWrapperExtensionValueToString, kVolume, nullptr), 0);
}

TEST_F(WrapperExtensionsTest, TextToValueGivesBackTheSameText)
{
    // A sweep finds the values whose truncated digits a careless parse loses.
    std::vector<float> values = {0.f, 1.f, 1e-7f, 0.1f, 0.3f, 0.7f, 0.999999f};
    // The sweep adds i/2000 plus an offset of up to 6e-9, placing values between printed digits
    // where a parse could round the wrong way.
    for (int i = 1; i < 2000; ++i)
        values.push_back((float)i / 2000.f + 1e-9f * (float)(i % 7));
    for (int index : kShownIndices) {
        for (float value : values) {
            SCOPED_TRACE(testing::Message() << "index " << index << " value " << value);
            const std::string text = valueText(index, value);
            float parsed = -1.f;
            // Each parsed value must stay within [0, 1] and print back to exactly the same text.
            ASSERT_TRUE(textValue(index, text, parsed)) << text;
            EXPECT_GE(parsed, 0.f);
            EXPECT_LE(parsed, 1.f);
            EXPECT_EQ(valueText(index, parsed), text);
        }
    }
    // A reserved index accepts neither its own display text nor a plain number, and a refusal
    // leaves `parsed` at 0.5.
    for (int index : kReservedIndices) {
        float parsed = 0.5f;
        EXPECT_FALSE(textValue(index, display(index), parsed)) << index;
        EXPECT_FALSE(textValue(index, "0.5", parsed)) << index;
        EXPECT_EQ(parsed, 0.5f);
    }
}

TEST_F(WrapperExtensionsTest, TextToValueForms)
{
    struct Case
    {
        int index;
        const char* text;
        float value; // NaN: refused
    };
    // Numbers clamp to [0, 1]. Switch parameters take on/off in any case with surrounding spaces,
    // and numbers are snapped to 0 or 1: 0.7 gives 1, 0.2 gives 0. Loop points take whole frame
    // numbers divided by kFrames, so "250" gives 0.25.
    const Case cases[] = {
        {kVolume, "0.250000", 0.25f},
        {kVolume, " 0.5\t", 0.5f},
        {kVolume, "1", 1.f},
        {kVolume, "+.75", 0.75f},
        {kVolume, "2.5", 1.f},
        {kVolume, "-3", 0.f},
        {kVolume, "-0.000000", 0.f},
        {kMasterTune, "0.1250000000000000000000000001", 0.125f},
        {kMasterTune, "123456789012345678901234", 1.f},
        {kLoopSwitch, "on", 1.f},
        {kLoopSwitch, "OFF", 0.f},
        {kPhaserOn, " On ", 1.f},
        {delayIndex(kDelayActive), "0.7", 1.f},
        {delayIndex(kDelayPingPong), "off", 0.f},
        {delayIndex(kDelayActive), "0.2", 0.f},
        {kLoopStart, "250", 0.25f},
        {kStartPlay, "0", 0.f},
        {kLoopEnd, "99999", 1.f},
        {kStartPlay, "-20", 0.f},
        // Not understood.
        {kVolume, "on", kNaN},
        {kMasterTune, "off", kNaN},
        {kVolume, "", kNaN},
        {kVolume, "   ", kNaN},
        {kVolume, "abc", kNaN},
        {kVolume, "0.5x", kNaN},
        {kVolume, "0..5", kNaN},
        {kVolume, "--1", kNaN},
        {kVolume, ".", kNaN},
        {kVolume, "1e-3", kNaN},
        {kVolume, "0,5", kNaN},
        {kVolume, "nan", kNaN},
        {kVolume, "inf", kNaN},
        {kVolume, "0.5 0.5", kNaN},
        {kLoopSwitch, "onn", kNaN},
        {kLoopStart, "25.5", kNaN},
        {kLoopStart, "on", kNaN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "index " << c.index << " text '" << c.text << "'");
        float value = -1.f;
        const bool understood = textValue(c.index, c.text, value);
        // A case counts as understood exactly when its expected value is not NaN.
        EXPECT_EQ(understood, !std::isnan(c.value));
        if (understood) {
            EXPECT_EQ(value, c.value);
        }
    }
    // A loop point's text is placed on its frame, not one short of it.
    for (int frame : {1, 3, 7, 333, 999}) {
        float value;
        // "333" must come back as 333, so the frame-to-value conversion may not land just below
        // the frame and show 332.
        ASSERT_TRUE(textValue(kStartPlay, std::to_string(frame), value));
        EXPECT_EQ(valueText(kStartPlay, value), std::to_string(frame));
    }

    float value = 0.5f;
    for (VstIntPtr index : {(VstIntPtr)-1, (VstIntPtr)kCount, (VstIntPtr)1 << 32})
        EXPECT_FALSE(textValue(index, "0.5", value)) << index;
    // A null text pointer is refused with 0.
    EXPECT_EQ(request(kWrapperExtensionStringToValue, kVolume, nullptr), 0);
    // Text without a terminator in the 2048 bytes is not read past them.
    std::vector<char> unterminated(kWrapperTextValueBytes + 8, '1');
    unterminated[kWrapperTextValueBytes] = 0;
    EXPECT_EQ(request(kWrapperExtensionStringToValue, kVolume, unterminated.data()), 0);
    EXPECT_EQ(unterminated[0], '1');
    // With the terminator on the last readable byte, the 2047 ones are accepted, since an
    // oversized number clamps to 1.
    unterminated[kWrapperTextValueBytes - 1] = 0;
    EXPECT_EQ(request(kWrapperExtensionStringToValue, kVolume, unterminated.data()), 1);
}

TEST_F(WrapperExtensionsTest, HostStringToParameterSetsWhatItParses)
{
    struct Case
    {
        int index;
        const char* text;
        VstIntPtr answer;
        const char* shown;
    };
    const Case cases[] = {
        {kVolume, "0.25", 1, "0.250000"},
        {kVolume, "junk", 0, "0.250000"},
        {delayIndex(kDelayActive), "on", 1, "1.000000"},
        {kLoopStart, "300", 1, "300"},
        {kLoopStart, "300.5", 0, "300"},
        {kEmptySlot, "0.5", 0, "reserved"},
        {kCount, "0.5", 0, "reserved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "index " << c.index << " text '" << c.text << "'");
        const std::vector<float> before = allValues();
        // The cases run in order. "junk" leaves the 0.25 set by the first case, and "300.5" leaves
        // the 300 set by the case before it.
        EXPECT_EQ(dispatch(effString2Parameter, c.index, 0, const_cast<char*>(c.text)), c.answer);
        EXPECT_EQ(display(c.index), c.shown);
        // A refused string must leave every parameter as it was.
        if (!c.answer) {
            EXPECT_EQ(allValues(), before);
        }
    }
    // A null string answers 0.
    EXPECT_EQ(dispatch(effString2Parameter, kVolume, 0, nullptr), 0);
}
