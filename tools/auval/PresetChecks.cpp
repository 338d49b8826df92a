// The preset checks: a preset carried from one instance to another, the
// factory presets selected one by one, and preset data a host should never
// send, each of which must be refused without touching the state.
#include "tools/auval/Checks.h"

#include "tools/auval/CheckSupport.h"
#include "cf/CoreFoundation.h"

#include <algorithm>
#include <cstring>

namespace auval {

namespace {

// ClassInfo as a dictionary the caller releases; null, with the failure
// told, when there is none.
CFDictionaryRef readPreset(AudioUnit unit, Check& check, const std::string& what)
{
    CFPropertyListRef value = nullptr;
    const OSStatus status = getValue(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, value);
    // A failed get is not taken to have handed out a value, so only a value from a successful get
    // that is not a dictionary is released here. Either way the failure is reported under what,
    // and null tells the caller to stop.
    if (status != noErr || !isA(value, CFDictionaryGetTypeID())) {
        check.fail(what + ": ClassInfo = " + statusText(status) + ", expected a dictionary");
        if (status == noErr && value)
            CFRelease(value);
        return nullptr;
    }
    // The reference from the get passes to the caller unchanged, and the caller releases it.
    return CFDictionaryRef(value);
}

// Passes value through unchanged, so checkHostilePresets can send a string, a bad dictionary or
// null and see the unit's own answer.
OSStatus loadPreset(AudioUnit unit, CFPropertyListRef value)
{
    return setValue(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, value);
}

// On a missing key or a value that is not CFData, this returns false and leaves bytes as it was.
// Callers that ignore the result therefore compare an empty vector.
bool bytesOf(CFDictionaryRef dict, const char* key, std::vector<UInt8>& bytes)
{
    CFTypeRef value = valueOf(dict, key);
    if (!isA(value, CFDataGetTypeID()))
        return false;
    const UInt8* start = CFDataGetBytePtr(CFDataRef(value));
    bytes.assign(start, start + CFDataGetLength(CFDataRef(value)));
    return true;
}

// Whether textOf succeeds is not checked, so a preset without a usable name gives whatever textOf
// leaves in a string that starts empty.
std::string nameOf(CFDictionaryRef dict)
{
    std::string name;
    textOf(valueOf(dict, "name"), name);
    return name;
}

// A copy of `dict` with `key` set to `value` (or removed when null).
CFMutableDictionaryRef copyWith(CFDictionaryRef dict, const char* key, CFTypeRef value)
{
    // The copy has no capacity limit, and the caller releases it. The CFString key is made for
    // this call only and released once it has been set or removed.
    CFMutableDictionaryRef copy = CFDictionaryCreateMutableCopy(nullptr, 0, dict);
    CFStringRef name = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
    if (value)
        CFDictionarySetValue(copy, name, value);
    else
        CFDictionaryRemoveValue(copy, name);
    CFRelease(name);
    return copy;
}

// Reads four bytes as a big-endian word, most significant first: bytes 00 00 01 02 give 258. The
// caller must keep offset + 4 within bytes.
UInt32 bigEndianAt(const std::vector<UInt8>& bytes, std::size_t offset)
{
    UInt32 value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = (value << 8) | bytes[offset + i];
    return value;
}

// Shifts by 24, 16, 8 and 0 bits, so 0x12345678 is written as 12 34 56 78. The same bounds rule
// holds as for bigEndianAt.
void putBigEndian(std::vector<UInt8>& bytes, std::size_t offset, UInt32 value)
{
    for (std::size_t i = 0; i < 4; ++i)
        bytes[offset + i] = UInt8(value >> (24 - 8 * i));
}

// Copies exactly four characters with no terminator, so code must point at four or more bytes.
void putCode(std::vector<UInt8>& bytes, std::size_t offset, const char* code) { std::memcpy(&bytes[offset], code, 4); }

} // namespace

// The keys every preset dictionary holds, with the registration's codes.
void checkPresetKeys(CFDictionaryRef dict, const ComponentDescription& description, Check& check,
                     const std::string& what)
{
    const struct
    {
        const char* key;
        SInt64 expected;
    } numbers[] = {{"version", 1},
                   {"type", SInt32(description.componentType)},
                   {"subtype", SInt32(description.componentSubType)},
                   {"manufacturer", SInt32(description.componentManufacturer)}};
    // A value passes if it equals the expected number or that number read as an unsigned 32-bit
    // code. A code with its top bit set, held as -2147483648 in the SInt32, is also accepted when
    // stored as 2147483648.
    for (const auto& number : numbers) {
        SInt64 value = 0;
        if (!intOf(dict, number.key, value))
            check.fail(format("%s has no number \"%s\"", what.c_str(), number.key));
        else if (value != number.expected && value != SInt64(UInt32(number.expected)))
            check.fail(format("%s: \"%s\" is %lld, expected %lld", what.c_str(), number.key, (long long)value,
                              (long long)number.expected));
    }
    std::string name;
    if (!textOf(valueOf(dict, "name"), name))
        check.fail(what + " has no string \"name\"");
    std::vector<UInt8> data;
    // Twenty-eight bytes is the least accepted, because checkHostilePresets reads header fields up
    // to byte 27 of this data.
    if (!bytesOf(dict, "vstdata", data) || data.size() < 28)
        check.fail(what + " has no \"vstdata\" of at least a header's length");
}

// 16.
void Validator::checkPresetRoundTrip(Subject& subject)
{
    Check check(report, subject.label + "presets: round trip");
    const ComponentDescription description = host.bundle().registration.description();
    // When A's preset cannot be read there is nothing to carry over, so the check ends with only
    // readPreset's failure reported.
    CFDictionaryRef fromA = readPreset(subject.unit(), check, "instance A");
    if (!fromA)
        return;
    checkPresetKeys(fromA, description, check, "A's preset");
    std::vector<UInt8> dataA;
    // A missing vstdata leaves dataA empty, so it compares equal only to a B that has none either.
    bytesOf(fromA, "vstdata", dataA);

    auto other = host.makeInstance();
    OSStatus status = host.open(*other);
    // A failed open or an empty storage both count as no instance B. B is still closed and A's
    // dictionary released before returning.
    if (status != noErr || !other->record.storage) {
        check.fail("opening instance B = " + statusText(status));
        host.close(*other);
        CFRelease(fromA);
        return;
    }
    // A refused load is reported, but B's own preset is still read and compared. The differences
    // then show what B kept.
    status = loadPreset(other->unit(), fromA);
    if (status != noErr)
        check.fail("ClassInfo of A set on a new instance B = " + statusText(status));
    if (CFDictionaryRef fromB = readPreset(other->unit(), check, "instance B")) {
        checkPresetKeys(fromB, description, check, "B's preset");
        std::vector<UInt8> dataB;
        bytesOf(fromB, "vstdata", dataB);
        if (dataA != dataB) {
            std::size_t first = 0;
            // Counts the common prefix, stopping at the shorter length. If A has 100 bytes and B
            // has 96 that match A's first 96, the message says from byte 96 on.
            while (first < std::min(dataA.size(), dataB.size()) && dataA[first] == dataB[first])
                ++first;
            check.fail(format("B's \"vstdata\" (%zu bytes) differs from A's (%zu bytes) from byte %zu on", dataB.size(),
                              dataA.size(), first));
        }
        if (nameOf(fromA) != nameOf(fromB))
            check.fail("B's preset is named \"" + nameOf(fromB) + "\", A's \"" + nameOf(fromA) + "\"");
        CFRelease(fromB);
    }
    // This reports A's name and length even when B differed, so the note describes the preset
    // carried.
    check.note(format("preset \"%s\", %zu bytes of plug-in data", nameOf(fromA).c_str(), dataA.size()));
    // Closing B reports both a bad status and any timers the close left installed, as separate
    // failures.
    const CloseResult closed = host.close(*other);
    if (closed.status != noErr)
        check.fail("closing B = " + statusText(closed.status));
    if (!closed.timersLeft.empty())
        check.fail(format("closing B left %zu timers installed", closed.timersLeft.size()));
    // A's dictionary is released last, because nameOf(fromA) is still used in the note above.
    CFRelease(fromA);
}

void Validator::checkFactoryPresets(Subject& subject)
{
    Check check(report, subject.label + "presets: factory presets");
    AudioUnit unit = subject.unit();
    const ComponentDescription description = host.bundle().registration.description();
    // The user state is read before any factory preset is selected, so it can be loaded back and
    // compared at the end. A failed read only skips that part.
    CFDictionaryRef user = readPreset(unit, check, "the user state");
    if (user)
        checkPresetKeys(user, description, check, "the user state's preset");

    CFArrayRef presets = nullptr;
    // FactoryPresets is only fetched when the facts say it exists. A failed get or a non-array
    // value ends the check with a note, after both possible references are released.
    if (subject.facts.has(kAudioUnitProperty_FactoryPresets) != Presence::Yes ||
        getValue(unit, kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global, 0, presets) != noErr ||
        !isA(presets, CFArrayGetTypeID())) {
        check.note("no factory presets offered");
        if (presets)
            CFRelease(presets);
        if (user)
            CFRelease(user);
        return;
    }
    const CFIndex count = CFArrayGetCount(presets);
    for (CFIndex i = 0; i < count; ++i) {
        // The array's entries are raw AUPreset records, not CF objects, so each is cast and its
        // name read through textOf.
        const auto* entry = static_cast<const AUPreset*>(CFArrayGetValueAtIndex(presets, i));
        std::string name;
        if (!entry || !textOf(entry->presetName, name)) {
            check.fail(format("entry %ld is not an AUPreset with a name", long(i)));
            continue;
        }
        const SInt32 number = entry->presetNumber;
        const std::string which = format("factory preset %d \"%s\"", number, name.c_str());
        // Each preset is selected twice, with a size of 8 and then 16 bytes, using a null name so
        // only the number selects. A refused size skips its read-back.
        for (UInt32 size : {8u, 16u}) {
            const AUPreset select{number, nullptr};
            OSStatus status = AudioUnitSetProperty(unit, kAudioUnitProperty_CurrentPreset, kAudioUnitScope_Global, 0,
                                                   &select, size);
            if (status != noErr) {
                check.fail(which + format(": selecting with %u bytes = ", size) + statusText(status));
                continue;
            }
            AUPreset current{};
            status = getValue(unit, kAudioUnitProperty_CurrentPreset, kAudioUnitScope_Global, 0, current);
            std::string currentName;
            textOf(current.presetName, currentName);
            // After selecting, CurrentPreset must report the same number and the same name as the
            // array's entry.
            if (status != noErr || current.presetNumber != number || currentName != name)
                check.fail(which + format(": after selecting with %u bytes CurrentPreset = %s, {%d, \"%s\"}", size,
                                          statusText(status).c_str(), current.presetNumber, currentName.c_str()));
        }
        // ClassInfo read after the last selection must carry the factory preset's name.
        if (CFDictionaryRef preset = readPreset(unit, check, which)) {
            checkPresetKeys(preset, description, check, which + "'s preset");
            if (nameOf(preset) != name)
                check.fail(which + ": ClassInfo is named \"" + nameOf(preset) + "\"");
            CFRelease(preset);
        }
    }
    // The count includes entries that failed above, so it is the array's length, not the number
    // that passed.
    check.note(format("%ld factory presets selected", long(count)));

    // Back to the user's state, which reads as it was.
    if (user) {
        // Loading the saved ClassInfo must make the unit a user state again. Because current
        // starts zeroed, a failed get reports number 0 and fails the -1 test.
        const OSStatus status = loadPreset(unit, user);
        if (status != noErr)
            check.fail("loading the user state again = " + statusText(status));
        AUPreset current{};
        getValue(unit, kAudioUnitProperty_CurrentPreset, kAudioUnitScope_Global, 0, current);
        if (current.presetNumber != -1)
            check.fail(
                format("after loading the user state CurrentPreset is number %d, expected -1", current.presetNumber));
        // The user state is also compared byte for byte with the vstdata read before the factory
        // presets.
        if (CFDictionaryRef again = readPreset(unit, check, "the user state loaded again")) {
            std::vector<UInt8> was, now;
            bytesOf(user, "vstdata", was);
            bytesOf(again, "vstdata", now);
            if (was != now)
                check.fail("the user state loaded again has other \"vstdata\" than before the factory presets");
            CFRelease(again);
        }
        CFRelease(user);
    }
    // The array is released last, because entry names taken from it by textOf are used up to the
    // end of the loop.
    CFRelease(presets);
}

void Validator::checkHostilePresets(Subject& subject)
{
    Check check(report, subject.label + "presets: hostile data");
    AudioUnit unit = subject.unit();
    CFDictionaryRef original = readPreset(unit, check, "before");
    if (!original)
        return;
    std::vector<UInt8> before;
    // Every later case reads header fields from bytes 8 to 27 of this data, so shorter data ends
    // the check.
    if (!bytesOf(original, "vstdata", before) || before.size() < 28) {
        check.fail("the preset has no \"vstdata\" of at least a header's length");
        CFRelease(original);
        return;
    }
    // Two reads in a row must agree, or comparing the state says nothing.
    bool stable = false;
    // A failed second read leaves stable false, and every untouched comparison below is then
    // skipped.
    if (CFDictionaryRef again = readPreset(unit, check, "read again")) {
        std::vector<UInt8> bytes;
        stable = bytesOf(again, "vstdata", bytes) && bytes == before;
        CFRelease(again);
    }
    if (!stable)
        check.note("two reads of ClassInfo in a row differ: the state is not compared");

    auto untouched = [&](const std::string& what, OSStatus status) {
        // Without two equal reads, a different read after a case would say nothing about that
        // case.
        if (!stable)
            return;
        // After a refusal the state must read back byte-equal to before. When it differs and the
        // call had failed, the original is loaded so the next case starts from it.
        CFDictionaryRef after = readPreset(unit, check, "after " + what);
        if (!after)
            return;
        std::vector<UInt8> bytes;
        bytesOf(after, "vstdata", bytes);
        if (bytes != before) {
            check.fail("after " + what + " the \"vstdata\" read back differs from before");
            // Put the state back, so that the next case starts from it.
            if (status != noErr)
                loadPreset(unit, original);
        }
        CFRelease(after);
    };
    auto expectRefused = [&](const std::string& what, CFPropertyListRef value) {
        // Any answer but InvalidPropertyValue fails. An accepted value has changed the state, so
        // the original is loaded back before untouched compares.
        const OSStatus status = loadPreset(unit, value);
        if (status != kAudioUnitErr_InvalidPropertyValue)
            check.fail(what + " = " + statusText(status) + ", expected InvalidPropertyValue");
        if (status == noErr)
            loadPreset(unit, original);
        untouched(what, status);
    };

    // The identifier at byte 16 is reused in the built bank and program records, and complemented
    // in one case.
    const UInt32 id = bigEndianAt(before, 16);
    // Bytes 8 to 11 of the data, taken as four characters, choose where the program name comes
    // from.
    const std::string form(before.begin() + 8, before.begin() + 12);
    // The program name of the data, so that a reader that takes it before
    // failing changes nothing.
    std::vector<UInt8> programName(28, 0);
    // For these two forms with at least 56 bytes, bytes 28 to 55 are copied. Otherwise up to 24
    // bytes of the preset's name go into the 28 zero bytes, so at least four stay zero.
    if ((form == "FxCk" || form == "FPCh") && before.size() >= 56) {
        std::copy(before.begin() + 28, before.begin() + 56, programName.begin());
    } else {
        const std::string name = nameOf(original).substr(0, 24);
        std::copy(name.begin(), name.end(), programName.begin());
    }

    struct Case
    {
        std::string what;
        std::vector<UInt8> data;
    };
    std::vector<Case> cases;
    // Ten bytes is shorter than the 28-byte header that every other case keeps.
    cases.push_back({"vstdata cut to 10 bytes", {before.begin(), before.begin() + 10}});
    cases.push_back({"chunk magic 'XXXX'", before});
    putCode(cases.back().data, 0, "XXXX");
    // Complementing flips every bit, so the identifier always differs: 0x00000001 becomes
    // 0xFFFFFFFE.
    cases.push_back({format("plug-in identifier 0x%08x, not the plug-in's", ~id), before});
    putBigEndian(cases.back().data, 16, ~id);
    cases.push_back({"a byte size one past the data", before});
    // The byte size at offset 4 counts what follows the first 8 bytes. For 100 bytes of data the
    // true value is 92, and 93 is written here.
    putBigEndian(cases.back().data, 4, UInt32(before.size() - 8 + 1));

    // A 156-byte record of zeros: byte size 148 at offset 4, the value 1 at 12, the identifier at
    // 16, and bytes 20 to 23 copied from the real data. The program count at 24 is 0x7FFFFFFF,
    // with no programs following.
    std::vector<UInt8> bank(156, 0);
    putCode(bank, 0, "CcnK");
    putBigEndian(bank, 4, UInt32(bank.size() - 8));
    putCode(bank, 8, "FxBk");
    putBigEndian(bank, 12, 1);
    putBigEndian(bank, 16, id);
    putBigEndian(bank, 20, bigEndianAt(before, 20));
    putBigEndian(bank, 24, 0x7FFFFFFF);
    cases.push_back({"an 'FxBk' bank of 0x7fffffff programs and none in the data", bank});

    // Each record is 76 bytes filled with 0x5A, with a byte size of 68. The header fields are
    // copied from the real data, the name sits at 28 to 55, the chunk size at 56, and 16 bytes of
    // chunk at 60 to 75. The size 17 claims one byte more than is there, and 0x7FFFFFF0 claims far
    // more.
    for (UInt32 chunkSize : {17u, 0x7FFFFFF0u}) {
        std::vector<UInt8> program(60 + 16, 0x5A);
        putCode(program, 0, "CcnK");
        putBigEndian(program, 4, UInt32(program.size() - 8));
        putCode(program, 8, "FPCh");
        putBigEndian(program, 12, 1);
        putBigEndian(program, 16, id);
        putBigEndian(program, 20, bigEndianAt(before, 20));
        putBigEndian(program, 24, bigEndianAt(before, 24));
        std::copy(programName.begin(), programName.end(), program.begin() + 28);
        putBigEndian(program, 56, chunkSize);
        cases.push_back({format("an 'FPCh' of 16 chunk bytes with chunk size %u", chunkSize), program});
    }

    for (const Case& test : cases) {
        // Each case's bytes replace vstdata in a copy of the original, so everything else in the
        // preset stays valid. Both objects are released after the call.
        CFDataRef data = CFDataCreate(nullptr, test.data.data(), CFIndex(test.data.size()));
        CFMutableDictionaryRef preset = copyWith(original, "vstdata", data);
        expectRefused(test.what, preset);
        CFRelease(preset);
        CFRelease(data);
    }

    const ComponentDescription description = host.bundle().registration.description();
    // XOR with 0x01010101 flips the lowest bit of every byte, so the number always differs from
    // the registration's manufacturer.
    CFNumberRef otherMaker = newNumber(SInt32(description.componentManufacturer ^ 0x01010101));
    CFMutableDictionaryRef foreign = copyWith(original, "manufacturer", otherMaker);
    expectRefused("a preset of another manufacturer", foreign);
    CFRelease(foreign);
    CFRelease(otherMaker);

    // One string serves twice: as vstdata inside a dictionary and as the whole value. It is
    // released only after both uses.
    CFStringRef text = CFStringCreateWithCString(nullptr, "not data", kCFStringEncodingUTF8);
    CFMutableDictionaryRef wrongType = copyWith(original, "vstdata", text);
    expectRefused("a string as \"vstdata\"", wrongType);
    CFRelease(wrongType);
    expectRefused("a string instead of a dictionary", text);
    CFRelease(text);
    // A null value is sent as is, and the same refusal and unchanged state are required.
    expectRefused("no value", nullptr);

    check.note(format("%zu bytes of '%s' data for plug-in 0x%08x", before.size(), form.c_str(), id));
    CFRelease(original);
}

} // namespace auval
