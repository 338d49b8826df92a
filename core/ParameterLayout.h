// The 768 host parameters by index: the one place their layout is written.
// The plug-in decodes indices with it, the editor tags its controls with it.
//
//     0..511  instrument parameters, 22 per rack slot: 22 * slot + k
//   512..519  delay
//   576..579  globals: master volume, master tune, velocity sensitivity, pitch-bend range
//   580..587  phaser: on, depth, feedback, rate, dry/wet, three unused
//   640..703  loop points, 4 per rack slot: loop start, loop end, start play, reserved
//        704  the selected instrument (slot / 16)
//   the rest  unassigned
#pragma once

namespace ParameterLayout {

constexpr int kCount = 768;
constexpr int kLast = kCount - 1;

constexpr int kPerInstrument = 22;
constexpr int kInstrumentSlots = 16;
constexpr int kInstrumentFirst = 0;
constexpr int kInstrumentLast = 511;

constexpr int kDelayFirst = 512;
constexpr int kDelayLast = 519;
// The delay's own parameter numbers, k of kDelayFirst + k.
enum DelayParameter { kDelayTime = 0, kDelayFeedback, kDelayVolume, kDelaySpread, kDelayActive, kDelaySync, kDelayPingPong };

constexpr int kGlobalFirst = 576;
constexpr int kGlobalLast = 579;
enum GlobalParameter { kMasterVolume = kGlobalFirst, kMasterTune, kVelocitySensitivity, kPitchBendRange };

constexpr int kPhaserFirst = 580;
constexpr int kPhaserLast = 587;
enum PhaserParameter { kPhaserOn = kPhaserFirst, kPhaserDepth, kPhaserFeedback, kPhaserRate, kPhaserMix };

constexpr int kLoopFirst = 640;
constexpr int kLoopLast = 703;
constexpr int kPointsPerSlot = 4;
enum LoopPoint { kLoopStartPoint = 0, kLoopEndPoint, kStartPlayPoint, kReservedPoint };

constexpr int kSelectedInstrument = 704;

constexpr bool inRange(int index, int first, int last) { return index >= first && index <= last; }
constexpr bool isValid(int index) { return inRange(index, 0, kLast); }

// Instrument block: index <-> (slot, k).
constexpr bool isInstrument(int index) { return inRange(index, kInstrumentFirst, kInstrumentLast); }
constexpr int instrumentIndex(int slot, int k) { return kInstrumentFirst + kPerInstrument * slot + k; }
constexpr int instrumentSlotOf(int index) { return (index - kInstrumentFirst) / kPerInstrument; }
constexpr int instrumentParameterOf(int index) { return (index - kInstrumentFirst) % kPerInstrument; }

// Delay block: index <-> k.
constexpr bool isDelay(int index) { return inRange(index, kDelayFirst, kDelayLast); }
constexpr int delayIndex(int k) { return kDelayFirst + k; }

constexpr bool isGlobal(int index) { return inRange(index, kGlobalFirst, kGlobalLast); }
constexpr bool isPhaser(int index) { return inRange(index, kPhaserFirst, kPhaserLast); }

// Loop block: index <-> (slot, point).
constexpr bool isLoopPoint(int index) { return inRange(index, kLoopFirst, kLoopLast); }
constexpr int loopIndex(int slot, int point) { return kLoopFirst + kPointsPerSlot * slot + point; }
constexpr int loopSlotOf(int index) { return (index - kLoopFirst) / kPointsPerSlot; }
constexpr int loopPointOf(int index) { return (index - kLoopFirst) % kPointsPerSlot; }

// The selected instrument travels as slot / 16.
constexpr int selectedSlotOf(float value) { return (int)(value * kInstrumentSlots); }

static_assert(kPerInstrument * kInstrumentSlots <= kInstrumentLast + 1, "sixteen instrument blocks fit their range");
static_assert(loopIndex(kInstrumentSlots, 0) - 1 == kLoopLast, "four loop points per slot");

} // namespace ParameterLayout
