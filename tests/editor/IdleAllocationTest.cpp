// The meters' ticks while audio plays must not touch the heap: every
// operator new while the window's timers fire is counted. Painting what the
// ticks invalidated is the toolkit's, and makes its drawing context.
#include "../AllocationCounter.h"
#include "core/Volantor2.h"
#include "editor/Volantor2Editor.h"
#include "vstgui/CVSTGUITimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>


TEST(IdleAllocation, MetersTickingWhileAudioPlaysAllocateNothing)
{
    VSTGUI::setResourceDirectory(VOLANTOR_RESOURCES);
    std::unique_ptr<Volantor2> plugin{createPluginWithEditor(nullptr)};
    plugin->setBlockSize(256);
    for (const char* sound : {"Hoover", "House Stab", "Siren"})
        ASSERT_NE(plugin->createInstrumentFromString(sound), nullptr);
    ASSERT_NE(plugin->dispatcher(effEditOpen, 0, 0, nullptr, 0), 0);

    std::vector<float> left(256), right(256);
    float* outputs[2] = {left.data(), right.data()};
    VstMidiEvent note{};
    note.type = kVstMidiType;
    note.byteSize = sizeof note;
    note.midiData[0] = (char)0x90;
    note.midiData[1] = 60;
    note.midiData[2] = 110;
    VstEvents events{};
    events.numEvents = 1;
    events.events[0] = reinterpret_cast<VstEvent*>(&note);
    plugin->processEvents(&events);

    // Some passes to settle (the waveform's summary, the first meter ticks).
    long ticks = 0;
    auto pass = [&](bool count) {
        plugin->processReplacing(nullptr, outputs, 256);
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        allocationCounting = count;
        VSTGUI::CVSTGUITimer::fireDueTimers();
        allocationCounting = false;
        ++ticks;
        plugin->dispatcher(effEditIdle, 0, 0, nullptr, 0); // paints
    };
    for (int i = 0; i < 20; ++i)
        pass(false);
    for (int i = 0; i < 20; ++i)
        pass(true);
    EXPECT_EQ(allocationCount.load(), 0) << "in " << ticks << " passes";
    plugin->dispatcher(effEditClose, 0, 0, nullptr, 0);
}
