/*
 * Writes program records in the current little-endian format and reads that format and the older
 * big-endian one back into Program records. Every read goes through Reader, a bounds-checked
 * cursor; the parse loops keep its program and instrument fields current so that a failure message
 * names its place. readRecord reads a name, the instruments, the delay and global values and, from
 * version 5, the phaser values, then clamps everything with bringIntoRange. parseCurrent checks
 * each record's version word and, on an old one, restarts the whole chunk with parseLegacy.
 * readAllOrNothing runs either parser on a copy of the programs and moves the copy back only on
 * success.
 */
#include "core/ChunkFormat.h"

#include "engine/Instrument.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Writes the least significant byte first, the order the non-legacy branch of Reader::word
// expects; 0x01020304 goes out as 04 03 02 01.
void putU32(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back((uint8_t)v);
    out.push_back((uint8_t)(v >> 8));
    out.push_back((uint8_t)(v >> 16));
    out.push_back((uint8_t)(v >> 24));
}

// The cast keeps the bit pattern, so -1 is written as FF FF FF FF and Reader::int32 reads it back
// as -1.
void putInt(std::vector<uint8_t>& out, int v) { putU32(out, (uint32_t)v); }

void putFloat(std::vector<uint8_t>& out, float v)
{
    uint32_t u;
    // memcpy copies the float's bits without breaking aliasing rules; Reader::real reverses it.
    std::memcpy(&u, &v, 4);
    putU32(out, u);
}

void putString(std::vector<uint8_t>& out, const std::string& s)
{
    // The length field is an int32; anything longer could not be read back.
    const size_t n = std::min(s.size(), (size_t)INT32_MAX);
    putInt(out, (int)n);
    // The bytes are written without a terminator; the reader takes the length from the preceding
    // field.
    out.insert(out.end(), s.begin(), s.begin() + n);
}

// A cursor over the chunk that never reads past its end and, on the first
// fault, composes a message naming where in the chunk it happened.
class Reader
{
public:
    Reader(const uint8_t* data, size_t size, bool legacy, bool isPreset, std::string& error)
        : data(data), size(data ? size : 0), legacy(legacy), isPreset(isPreset), error(error)
    {
    }

    // The parse loops set these before each program and instrument. An instrument of -1 is left
    // out of messages, and the program is named only in bank chunks.
    int program = -1;
    int instrument = -1;

    size_t position() const { return pos; }
    void seek(size_t p) { pos = p; }

    // Always returns false, so callers can write "return truncated(...)". For example: "bank chunk
    // truncated in program 3 (version: 4 bytes, 2 left)".
    bool truncated(const char* field, size_t wanted)
    {
        error = prefix() + " truncated" + location() + " (" + field + ": " + std::to_string(wanted) +
                " bytes, " + std::to_string(size - pos) + " left)";
        return false;
    }

    bool invalid(const std::string& detail)
    {
        error = prefix() + " invalid" + location() + ": " + detail;
        return false;
    }

    bool skip(size_t n, const char* field)
    {
        // Compares n with the bytes left rather than adding n to pos, so a huge n cannot wrap the
        // sum.
        if (size - pos < n)
            return truncated(field, n);
        pos += n;
        return true;
    }

    bool int32(int& v, const char* field)
    {
        uint32_t u = 0;
        if (!word(u, field))
            return false;
        // Reinterprets the word as signed, so 0xFFFFFFFF reads as -1.
        v = (int)(int32_t)u;
        return true;
    }

    bool real(float& v, const char* field)
    {
        // A current chunk holds a float's 4 bytes. A legacy chunk holds an 8-byte big-endian
        // double, which is narrowed to float here; an out-of-range double can become infinity, and
        // bringIntoRange clamps it later.
        if (!legacy) {
            uint32_t u = 0;
            if (!word(u, field))
                return false;
            std::memcpy(&v, &u, 4);
            return true;
        }
        if (size - pos < 8)
            return truncated(field, 8);
        uint64_t u = 0;
        for (int i = 0; i < 8; ++i)
            u = (u << 8) | data[pos + i];
        pos += 8;
        double d;
        std::memcpy(&d, &u, 8);
        v = (float)d;
        return true;
    }

    bool string(std::string& s, const char* field)
    {
        int n;
        if (!int32(n, field))
            return false;
        if (n < 0) {
            // The legacy form of a null string.
            if (legacy) {
                s.clear();
                return true;
            }
            return invalid(std::string("negative ") + field + " length " + std::to_string(n));
        }
        // Checked before allocating, so a hostile length costs nothing.
        if (size - pos < (size_t)n)
            return truncated(field, (size_t)n);
        if (!legacy) {
            s.assign(reinterpret_cast<const char*>(data + pos), (size_t)n);
        } else {
            // Each UTF-16 unit takes two bytes, so an odd count cannot be a whole string.
            if (n % 2 != 0)
                return invalid(std::string("odd UTF-16 byte count ") + std::to_string(n) + " of " + field);
            s.resize((size_t)n / 2);
            // Keeps only the second, low byte of each big-endian unit. A unit of 00 41 gives 'A',
            // while a character above 255 loses its high byte.
            for (size_t i = 0; i < s.size(); ++i)
                s[i] = (char)data[pos + 2 * i + 1];
        }
        pos += (size_t)n;
        return true;
    }

private:
    bool word(uint32_t& u, const char* field)
    {
        if (size - pos < 4)
            return truncated(field, 4);
        const uint8_t* b = data + pos;
        // Bytes 00 00 00 05 read as 5 in a legacy chunk but as 0x05000000 in a current one.
        u = legacy ? ((uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3])
                   : ((uint32_t)b[3] << 24 | (uint32_t)b[2] << 16 | (uint32_t)b[1] << 8 | b[0]);
        pos += 4;
        return true;
    }

    std::string prefix() const
    {
        return std::string(legacy ? "legacy " : "") + (isPreset ? "program chunk" : "bank chunk");
    }

    // " in program 3, instrument 2"; a program chunk has a single program.
    std::string location() const
    {
        std::string where;
        if (!isPreset)
            where = " in program " + std::to_string(program);
        if (instrument >= 0)
            where += (where.empty() ? " in " : ", ") + std::string("instrument ") + std::to_string(instrument);
        return where;
    }

    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    bool legacy, isPreset;
    std::string& error;
};

// Only the upper bound is checked here. readRecord then rejects a negative count in current chunks
// and reads it as zero in legacy ones.
bool readInstrumentCount(Reader& r, int& count)
{
    if (!r.int32(count, "instrument count"))
        return false;
    if (count > kChunkMaxInstruments)
        return r.invalid(std::to_string(count) + " instruments, at most " + std::to_string(kChunkMaxInstruments));
    return true;
}

bool readParameterCount(Reader& r, int& count)
{
    if (!r.int32(count, "parameter count"))
        return false;
    if (count > kChunkMaxParameters)
        return r.invalid(std::to_string(count) + " parameters, at most " + std::to_string(kChunkMaxParameters));
    return true;
}

// Fields shared by both formats, in the order both write them.
bool readInstrument(Reader& r, InstrumentProgram& e, bool legacy)
{
    int count;
    // The reads short-circuit, so the first failing field leaves its message in error and nothing
    // after it is read.
    if (!r.int32(e.sourceKind, "source kind") || !r.string(e.name, "name") || !r.string(e.path, "path") ||
        !r.int32(e.startPosition, "start position") || !r.int32(e.loopStart, "loop start") ||
        !r.int32(e.loopEnd, "loop end") || !r.int32(e.midiChannel, "MIDI channel") || !readParameterCount(r, count))
        return false;
    if (count < 0) {
        if (!legacy)
            return r.invalid("negative parameter count " + std::to_string(count));
        count = 0;
    }
    // count is at most kChunkMaxParameters here. Parameters past count keep the values they had in
    // the copy.
    for (int k = 0; k < count; ++k)
        if (!r.real(e.parameters[k], "parameter value"))
            return false;
    return true;
}

bool readTail(Reader& r, Program& p)
{
    for (int k = 0; k < kChunkDelayValues; ++k)
        if (!r.real(p.delay.values[k], "delay value"))
            return false;
    // The delay values go straight into p. The four globals pass through a local array and are
    // assigned only once all four reads have succeeded.
    float globals[4] = {};
    if (!(r.real(globals[0], "master volume") && r.real(globals[1], "master tune") &&
          r.real(globals[2], "velocity sensitivity") && r.real(globals[3], "pitch-bend range")))
        return false;
    p.masterVolume = globals[0];
    p.masterTune = globals[1];
    p.velocitySensitivity = globals[2];
    p.pitchBendRange = globals[3];
    return true;
}

// NaN becomes the value's default; anything else is clamped to 0..1.
float unitOr(float value, float fallback) { return std::isnan(value) ? fallback : std::clamp(value, 0.f, 1.f); }

// A well-formed record can still carry values no writer of ours produces:
// NaN, infinities, any magnitude, channels past 16. They are brought into
// range here, so nothing downstream ever sees them.
void bringIntoRange(Program& p)
{
    // A default-constructed Program, built once, supplies each delay, global and phaser fallback
    // for NaN.
    static const Program defaults;
    for (int i = 0; i < p.instrumentCount; ++i) {
        InstrumentProgram& e = p.instruments[i];
        // Covers all kChunkMaxParameters values, including those past a shorter parameter count,
        // so values kept from the copy are clamped too.
        for (int k = 0; k < kChunkMaxParameters; ++k)
            e.parameters[k] = unitOr(e.parameters[k], Instrument::initialValue(k));
        if (e.midiChannel < -1 || e.midiChannel > 15)
            e.midiChannel = -1;
        // Only the lower bound is enforced for positions here.
        e.startPosition = std::max(e.startPosition, 0);
        e.loopStart = std::max(e.loopStart, 0);
        e.loopEnd = std::max(e.loopEnd, 0);
    }
    for (int k = 0; k < kChunkDelayValues; ++k)
        p.delay.values[k] = unitOr(p.delay.values[k], defaults.delay.values[k]);
    p.masterVolume = unitOr(p.masterVolume, defaults.masterVolume);
    p.masterTune = unitOr(p.masterTune, defaults.masterTune);
    p.velocitySensitivity = unitOr(p.velocitySensitivity, defaults.velocitySensitivity);
    p.pitchBendRange = unitOr(p.pitchBendRange, defaults.pitchBendRange);
    for (int k = 0; k < kChunkPhaserValues; ++k)
        p.phaser.values[k] = unitOr(p.phaser.values[k], defaults.phaser.values[k]);
}

bool readRecord(Reader& r, Program& p, bool legacy, int version)
{
    // Resetting the instrument keeps errors in the name or count from naming an instrument left
    // over from an earlier record.
    r.instrument = -1;
    int count;
    if (!r.string(p.name, "program name") || !readInstrumentCount(r, count))
        return false;
    if (count < 0) {
        if (!legacy)
            return r.invalid("negative instrument count " + std::to_string(count));
        count = 0;
    }
    p.instrumentCount = count;
    for (int i = 0; i < count; ++i) {
        r.instrument = i;
        if (!readInstrument(r, p.instruments[i], legacy))
            return false;
    }
    // Reset so that a fault in the delay or global values does not name the last instrument.
    r.instrument = -1;
    if (!readTail(r, p))
        return false;
    // Records of version 5 and above carry phaser values, and a higher version is read like 5.
    // Legacy records and versions 3 and 4 keep the phaser values already in the copy.
    if (!legacy && version >= kChunkFirstPhaserVersion) {
        for (int k = 0; k < kChunkPhaserValues; ++k) {
            float value = 0.f;
            if (!r.real(value, "phaser value"))
                return false;
            p.phaser.values[k] = value;
        }
    }
    bringIntoRange(p);
    return true;
}

// Both parsers write straight into `work`, a scratch copy the callers commit.
bool parseLegacy(const uint8_t* data, size_t size, bool isPreset, Program* work, std::string& error)
{
    Reader r(data, size, true, isPreset, error);
    const int count = isPreset ? 1 : kChunkBankPrograms;
    for (int i = 0; i < count; ++i) {
        r.program = i;
        r.instrument = -1;
        // Each legacy record starts with a 4-byte header that is skipped unread. The version of 0
        // is never consulted, because readRecord looks at it only for current records.
        if (!r.skip(4, "record header") || !readRecord(r, work[i], true, 0))
            return false;
    }
    return true;
}

bool parseCurrent(const uint8_t* data, size_t size, bool isPreset, Program* work, std::string& error)
{
    Reader r(data, size, false, isPreset, error);
    const int count = isPreset ? 1 : kChunkBankPrograms;
    for (int i = 0; i < count; ++i) {
        r.program = i;
        r.instrument = -1;
        int version;
        if (!r.int32(version, "version"))
            return false;
        // As the plug-in always did, an old record anywhere hands the whole
        // chunk over from its first byte.
        if (version <= kChunkLastLegacyVersion)
            return parseLegacy(data, size, isPreset, work, error);
        if (!readRecord(r, work[i], false, version))
            return false;
    }
    return true;
}

using Parser = bool (*)(const uint8_t*, size_t, bool, Program*, std::string&);

bool readAllOrNothing(Parser parse, const uint8_t* data, size_t size, bool isPreset, Program* programs,
                      std::string& error)
{
    if (!programs) {
        error = "no programs to read the chunk into";
        return false;
    }
    const int count = isPreset ? 1 : kChunkBankPrograms;
    // The copy starts from the caller's programs, so any field a record does not contain keeps its
    // old value.
    std::vector<Program> work(programs, programs + count);
    if (!parse(data, size, isPreset, work.data(), error))
        return false;
    // Reached only when the parser succeeded; after a failure the caller's programs are left
    // exactly as they were.
    std::move(work.begin(), work.end(), programs);
    return true;
}

} // namespace

void appendProgramRecord(const Program& p, std::vector<uint8_t>& out)
{
    // Fields go out in the order readRecord reads them, starting with the version word that
    // parseCurrent checks.
    putInt(out, kChunkVersion);
    putString(out, p.name);
    // Clamping keeps the written count within the reader's bound; an instrumentCount of 20 writes
    // 16 entries and a negative one writes none.
    const int count = std::clamp(p.instrumentCount, 0, kChunkMaxInstruments);
    putInt(out, count);
    for (int i = 0; i < count; ++i) {
        const InstrumentProgram& e = p.instruments[i];
        putInt(out, e.sourceKind);
        putString(out, e.name);
        putString(out, e.path);
        putInt(out, e.startPosition);
        putInt(out, e.loopStart);
        putInt(out, e.loopEnd);
        putInt(out, e.midiChannel);
        putInt(out, kChunkMaxParameters);
        for (float v : e.parameters)
            putFloat(out, v);
    }
    for (float v : p.delay.values)
        putFloat(out, v);
    putFloat(out, p.masterVolume);
    putFloat(out, p.masterTune);
    putFloat(out, p.velocitySensitivity);
    putFloat(out, p.pitchBendRange);
    // Phaser values come last, and the reader expects them only from version 5 on, which is what
    // kChunkVersion is.
    for (float v : p.phaser.values)
        putFloat(out, v);
}

// Reads a current-format chunk; a legacy first record is detected and handled inside parseCurrent.
bool readChunk(const uint8_t* data, size_t size, bool isPreset, Program* programs, std::string& error)
{
    return readAllOrNothing(parseCurrent, data, size, isPreset, programs, error);
}

// Reads a chunk that is known to be in the legacy format, with no version check.
bool readLegacyChunk(const uint8_t* data, size_t size, bool isPreset, Program* programs, std::string& error)
{
    return readAllOrNothing(parseLegacy, data, size, isPreset, programs, error);
}
