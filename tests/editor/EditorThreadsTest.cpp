// The window while other threads change the plug-in under it: a host
// switching programs and restoring its state in a tight loop, the audio
// thread rendering, and the window redrawing, ticking its meters and
// dragging a loop marker. Run under ThreadSanitizer or AddressSanitizer it
// shows a view reading a freed instrument; in any build, crashes.
#include "../core/TestSupport.h"

#include "editor/DropView.h"
#include "editor/Volantor2Editor.h"
#include "engine/Instrument.h"
#include "engine/Rack.h"
#include "vstgui/OffscreenFrame.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

using namespace VSTGUI;
using namespace test;


TEST(EditorThreads, TheWindowRedrawsAndDragsWhileProgramsChangeUnderIt)
{
    VSTGUI::setResourceDirectory(VOLANTOR_RESOURCES);
    std::unique_ptr<Volantor2> plugin{createPluginWithEditor(nullptr)};
    plugin->setBlockSize(256);
    fillStressPrograms(*plugin);
    plugin->setProgram(0);
    plugin->resume();
    ASSERT_NE(plugin->dispatcher(effEditOpen, 0, 0, nullptr, 0), 0);
    auto* editor = static_cast<Volantor2Editor*>(plugin->getEditor());
    OffscreenFrame* window = editor->getFrame()->getOffscreen();
    ASSERT_NE(window, nullptr);

    const auto until = std::chrono::steady_clock::now() + stressDuration();
    auto running = [&] { return std::chrono::steady_clock::now() < until; };
    std::atomic<long> blocks{0}, switches{0}, passes{0};
    std::atomic<bool> finite{true};

    std::thread audio([&] {
        std::vector<float> left(256), right(256);
        float* outputs[2] = {left.data(), right.data()};
        for (int block = 0; running(); ++block) {
            VstMidiEvent note{};
            note.type = kVstMidiType;
            note.byteSize = sizeof note;
            note.midiData[0] = (char)(block % 8 ? 0x80 : 0x90);
            note.midiData[1] = (char)(48 + block % 24);
            note.midiData[2] = 100;
            VstEvents events{};
            events.numEvents = 1;
            events.events[0] = reinterpret_cast<VstEvent*>(&note);
            plugin->processEvents(&events);
            plugin->processReplacing(nullptr, outputs, 256);
            for (int k = 0; k < 256; ++k)
                if (!std::isfinite(left[k]) || !std::isfinite(right[k]))
                    finite = false;
            ++blocks;
        }
    });

    std::thread host([&] {
        for (int i = 0; running(); ++i) {
            plugin->setProgram(i % 4);
            if (i % 5 == 0) {
                void* data = nullptr;
                const VstInt32 size = plugin->getChunk(&data, true);
                std::vector<char> saved(static_cast<char*>(data), static_cast<char*>(data) + size);
                plugin->setChunk(saved.data(), size, true);
            }
            ++switches;
        }
    });

    // The window's thread: idles (rebuilds, meters), redraws everything and
    // drags the loop start with a Command-click across the waveform.
    const CButtonState drag(kLButton | kControl);
    while (running()) {
        plugin->dispatcher(effEditIdle, 0, 0, nullptr, 0);
        window->mouseDown(CPoint(500, 120), drag);
        for (int x = 500; x < 700; x += 25) {
            window->mouseMoved(CPoint(x, 120), CButtonState(kLButton));
            plugin->dispatcher(effEditIdle, 0, 0, nullptr, 0);
        }
        window->mouseUp(CPoint(700, 120), CButtonState(kLButton));
        window->wheel(CPoint(600, 100), (passes % 2) ? -1.f : 1.f);
        window->mouseDown(CPoint(50 + (int)(passes % 500), 460), CButtonState(kLButton)); // a key
        window->mouseUp(CPoint(50 + (int)(passes % 500), 460), CButtonState(kLButton));
        editor->getFrame()->invalid();
        window->render();
        ++passes;
    }
    audio.join();
    host.join();
    std::printf("%ld blocks, %ld program switches, %ld window passes\n", blocks.load(), switches.load(),
                passes.load());
    EXPECT_TRUE(finite);
    EXPECT_GT(switches.load(), 0);
    EXPECT_GT(passes.load(), 0);

    // After the dust settles the window shows the current program's rack.
    plugin->dispatcher(effEditIdle, 0, 0, nullptr, 0);
    plugin->dispatcher(effEditIdle, 0, 0, nullptr, 0);
    EXPECT_EQ(editor->getDropView()->getPanelCount(), plugin->getInstrumentCount());
    plugin->dispatcher(effEditClose, 0, 0, nullptr, 0);
}
