// The 128 programs: copying the live state to and from them, switching
// programs, their names, and handing a rebuilt rack to the audio thread.
#include "core/Volantor2.h"

#include "core/ChunkFormat.h"

#include "engine/Instrument.h"
#include "engine/Rack.h"
#include "engine/Sample.h"

#include <cstdio>
#include <algorithm>
#include <cstring>

namespace {

// Program names are handed to hosts within the VST limit.
void copyName(char* text, const std::string& name)
{
    // A null buffer is skipped; otherwise the name is cut to at most kVstMaxProgNameLen characters
    // plus the terminator.
    if (text)
        std::snprintf(text, kVstMaxProgNameLen + 1, "%s", name.c_str());
}

} // namespace

// Saves rack 0 into the program under hostMutex. instrumentCount takes the rack's count even when
// slots are skipped: a slot whose instrument is missing or marked for delete keeps what the
// program held there before.
void Volantor2::copyStateToProgram(Program* program)
{
    std::lock_guard<std::recursive_mutex> lock(hostMutex);
    Rack* rack = getRack(0);
    const int count = rack->getCount();
    program->instrumentCount = count;
    for (int i = 0; i < count; ++i) {
        Instrument* instrument = rack->getInstrumentAt(i);
        if (!instrument || instrument->isMarkedForDelete())
            continue;
        InstrumentProgram& entry = program->instruments[i];
        for (int k = 0; k < Instrument::kParameterCount; ++k)
            entry.parameters[k] = instrument->getParameterRecord(k).value;
        entry.sourceKind = instrument->getSourceKind();
        entry.name = instrument->getName();
        entry.path = instrument->getPath();
        entry.midiChannel = instrument->getMidiChannel();
        // Fixed built-ins store no sample positions. Other sounds keep their start position, and
        // keep loop bounds only when the loop parameter is exactly 1.0; otherwise the entry's loop
        // fields stay as they were.
        if (instrument->getSourceKind() != Instrument::kBuiltinFixed) {
            Sample* sample = instrument->peekSample();
            entry.startPosition = sample->getStartPlay();
            if (instrument->getParameterRecord(Instrument::kLoop).value == 1.0f) {
                entry.loopStart = sample->getLoopStart();
                entry.loopEnd = sample->getLoopEnd();
            }
        }
    }
    for (int k = 0; k < Delay::kParameterCount; ++k)
        program->delay.values[k] = delay.getParameter(k);
}

// Turns the current program back into live state: racks handed back earlier are freed first, then
// a new rack is built, handed over, and the effects are reset.
void Volantor2::copyStateFromProgram()
{
    std::lock_guard<std::recursive_mutex> lock(hostMutex);
    releaseRetired();
    // The new instruments are made aside; no block ever sees a half-built rack.
    auto* fresh = new Rack();
    const Program& program = currentProgram();
    // At most 16 instruments are rebuilt: a stored count of 20 makes 16.
    const int count = program.instrumentCount < 16 ? program.instrumentCount : 16;
    for (int i = 0; i < count; ++i) {
        const InstrumentProgram& entry = program.instruments[i];
        Instrument* instrument = nullptr;
        // Built-ins, fixed or not, are made again by name and path sounds by path; any other kind
        // leaves instrument null and the slot is skipped.
        if (entry.sourceKind == Instrument::kBuiltin || entry.sourceKind == Instrument::kBuiltinFixed)
            instrument = createInstrumentFromString(entry.name, fresh);
        else if (entry.sourceKind == Instrument::kFromPath)
            instrument = createInstrumentFromPath(entry.path, fresh);
        if (!instrument)
            continue; // a sound that cannot be made again is skipped
        // The stored name, path, kind and channel replace whatever creation set.
        instrument->setName(entry.name);
        instrument->setPath(entry.path);
        instrument->setSourceKind(entry.sourceKind);
        instrument->setMidiChannel(entry.midiChannel);
        for (int k = 0; k < Instrument::kParameterCount; ++k)
            instrument->setParameter(k, entry.parameters[k]);
        // Parameters are set before this, because the loop bounds are restored only when the kLoop
        // parameter just set reads 1.0.
        if (entry.sourceKind != Instrument::kBuiltinFixed) {
            Sample* sample = instrument->getSample(0);
            sample->setStartPlay(entry.startPosition);
            if (instrument->getParameterRecord(Instrument::kLoop).value == 1.0f) {
                sample->setLoopStart(entry.loopStart);
                sample->setLoopEnd(entry.loopEnd);
            }
        }
    }
    // If the audio thread has not yet taken an earlier rack, that rack is disposed of after the
    // readers before it are done.
    handOverRack(fresh);

    // Sync goes first: whether the stored time counts beats or frames
    // depends on it, and turning sync off does not work the time out again.
    using ParameterLayout::kDelaySync;
    delay.setParameter(kDelaySync, program.delay.values[kDelaySync]);
    for (int k = 0; k < Delay::kParameterCount; ++k)
        if (k != kDelaySync)
            delay.setParameter(k, program.delay.values[k]);
    phaser.setDepth(program.phaser.values[1]);
    phaser.setFeedback(program.phaser.values[2]);
    // The stored rate is scaled by 6.28318 / 44100, so a stored 441 becomes about 0.0628.
    phaser.setRate(program.phaser.values[3] / 44100.f * 6.28318f);

    // Last, so that a window rebuilt at any idle from now shows this program whole.
    if (editorLink)
        editorLink->requestRebuild();
}

// Out-of-range numbers are ignored before locking. The live state is saved into the old program
// first, so its edits survive the switch.
void Volantor2::setProgram(VstInt32 program)
{
    if (program < 0 || program >= kPrograms)
        return;
    std::lock_guard<std::recursive_mutex> lock(hostMutex);
    reportRenderFaults();
    copyStateToProgram(&programs[curProgram]);
    curProgram = program;
    copyStateFromProgram();
}

void Volantor2::setProgramName(char* name)
{
    if (!name)
        return;
    std::lock_guard<std::recursive_mutex> lock(hostMutex);
    // At most 256 bytes are read, even when the host's text has no terminator.
    currentProgram().name.assign(name, strnlen(name, 256));
}

void Volantor2::getProgramName(char* name)
{
    std::lock_guard<std::recursive_mutex> lock(hostMutex);
    copyName(name, currentProgram().name);
}

// The category argument is not used. An index out of range returns false and copies nothing.
bool Volantor2::getProgramNameIndexed(VstInt32, VstInt32 index, char* text)
{
    if (index < 0 || index >= kPrograms)
        return false;
    std::lock_guard<std::recursive_mutex> lock(hostMutex);
    copyName(text, programs[index].name);
    return true;
}

void Volantor2::handOverRack(Rack* fresh)
{
    std::lock_guard<std::recursive_mutex> lock(hostMutex);
    rackExchange.handOver(fresh);
}

void Volantor2::releaseRetired()
{
    std::lock_guard<std::recursive_mutex> lock(hostMutex);
    rackExchange.releaseRetired();
}

// A preset holds only the current program; a bank holds every program, with the current one
// refreshed from live state first. *data points into chunkBuffer, so it is valid only until the
// next call clears it.
VstInt32 Volantor2::getChunk(void** data, bool isPreset)
{
    if (!data)
        return 0;
    std::lock_guard<std::recursive_mutex> lock(hostMutex);
    chunkBuffer.clear();
    if (isPreset) {
        copyStateToProgram(&currentProgram());
        appendProgramRecord(currentProgram(), chunkBuffer);
    } else {
        for (int p = 0; p < kPrograms; ++p) {
            if (p == curProgram)
                copyStateToProgram(&programs[p]);
            appendProgramRecord(programs[p], chunkBuffer);
        }
    }
    *data = chunkBuffer.data();
    return (VstInt32)chunkBuffer.size();
}

VstInt32 Volantor2::setChunk(void* data, VstInt32 byteSize, bool isPreset)
{
    return restoreChunk(data, byteSize, isPreset, false);
}

VstInt32 Volantor2::setChunk2(void* data, VstInt32 byteSize, bool isPreset)
{
    return restoreChunk(data, byteSize, isPreset, true);
}

// Reads into a copy of the programs and takes it over only when the whole
// chunk was good: a damaged state leaves everything as it was.
VstInt32 Volantor2::restoreChunk(const void* data, VstInt32 byteSize, bool isPreset, bool legacy)
{
    std::lock_guard<std::recursive_mutex> lock(hostMutex);
    std::string error = "no data";
    if (data && byteSize > 0) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        // The reader works on a copy: one program for a preset, all of them for a bank.
        std::vector<Program> copy = isPreset ? std::vector<Program>{currentProgram()}
                                             : std::vector<Program>(programs, programs + kPrograms);
        // Only setChunk2 passes legacy as true, so only it uses the older reader.
        const bool ok = legacy ? readLegacyChunk(bytes, (size_t)byteSize, isPreset, copy.data(), error)
                               : readChunk(bytes, (size_t)byteSize, isPreset, copy.data(), error);
        if (ok) {
            if (isPreset)
                currentProgram() = copy[0];
            else
                std::copy(copy.begin(), copy.end(), programs);
            // The rack and effects are rebuilt from the program that is now current.
            copyStateFromProgram();
            return 1;
        }
    }
    // The error stays "no data" when the pointer is null or the size is not positive; otherwise it
    // is the reader's message.
    std::printf("Volantor2 LOG > state chunk rejected: %s\n", error.c_str());
    return 0;
}
