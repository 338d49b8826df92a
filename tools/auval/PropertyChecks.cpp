// The property checks: every (property, scope, element) against the
// component's property table, and the values of the properties a host uses.
#include "tools/auval/Checks.h"

#include "tools/auval/CheckSupport.h"
#include "cf/CoreFoundation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <iterator>

namespace auval {

namespace {

// ---- What the property table makes of one (property, scope, element).

struct Expected
{
    // Any of these statuses is accepted. When the list holds only errors, the pair is expected to
    // be refused.
    std::vector<OSStatus> infoCodes; // acceptable GetPropertyInfo answers
    UInt32 infoSize = 0;             // when it answers noErr
    // This can be less than infoSize. CurrentPreset reports 16 bytes of info but answers 4 to a
    // size query with no buffer.
    UInt32 size = 0;                 // what a size query answers
    bool readable = false, writable = false;

    bool mayExist() const { return contains(infoCodes, noErr); }
};

// The sizes stay zero and readable and writable stay false; these are only used once the codes say
// the pair is refused.
Expected only(std::initializer_list<OSStatus> codes)
{
    Expected expected;
    expected.infoCodes = codes;
    return expected;
}

// noErr always comes first, and also adds further codes the pair may answer with, such as
// InvalidParameter for a parameter without value names.
Expected exists(UInt32 infoSize, UInt32 size, bool readable, bool writable, std::initializer_list<OSStatus> also = {})
{
    Expected expected;
    expected.infoCodes = {noErr};
    expected.infoCodes.insert(expected.infoCodes.end(), also.begin(), also.end());
    expected.infoSize = infoSize;
    expected.size = size;
    expected.readable = readable;
    expected.writable = writable;
    return expected;
}

// A property the plug-in may lack: absent gives InvalidProperty, unknown
// accepts either.
Expected maybe(Presence presence, Expected present)
{
    // With presence Yes, present is returned unchanged. Unknown adds InvalidProperty once, so both
    // answers pass.
    if (presence == Presence::No)
        return only({kAudioUnitErr_InvalidProperty});
    if (presence == Presence::Unknown && !contains(present.infoCodes, kAudioUnitErr_InvalidProperty))
        present.infoCodes.push_back(kAudioUnitErr_InvalidProperty);
    return present;
}

// Builds, from the facts gathered on the instance, what a correct unit answers for each pair.
// Unlisted ids must be InvalidProperty in every scope.
Expected expectationFor(const Facts& facts, UInt32 id, UInt32 scope, UInt32 element)
{
    const bool global = scope == kAudioUnitScope_Global;
    const UInt32 parameters = facts.parameterCount;
    const OSStatus badScope = kAudioUnitErr_InvalidScope;
    const OSStatus badElement = kAudioUnitErr_InvalidElement;
    // An element that names no parameter: the table calls it an element check.
    const std::initializer_list<OSStatus> badParameterElement = {kAudioUnitErr_InvalidElement,
                                                                 kAudioUnitErr_InvalidParameter};
    switch (id) {
    // The 8 bytes are one reference to the preset dictionary. It is readable and writable in
    // global scope only.
    case kAudioUnitProperty_ClassInfo: return global ? exists(8, 8, true, true) : only({badScope});
    case kAudioUnitProperty_MakeConnection:
    case kAudioUnitProperty_SetRenderCallback:
        // These are write-only and exist only in input scope, and only on input buses that exist.
        if (scope != kAudioUnitScope_Input)
            return only({badScope});
        return element < facts.inputBuses ? exists(16, 16, false, true) : only({badElement});
    case kAudioUnitProperty_SampleRate:
    case kAudioUnitProperty_StreamFormat: {
        // Input scope counts input buses, while global and output scope count output buses. With 2
        // inputs and no outputs, (global, 0) must be InvalidElement.
        UInt32 buses = 0;
        if (scope == kAudioUnitScope_Input)
            buses = facts.inputBuses;
        else if (global || scope == kAudioUnitScope_Output)
            buses = facts.outputBuses;
        else
            return only({badScope});
        // SampleRate is one 8-byte float, and StreamFormat a 40-byte description.
        const UInt32 size = id == kAudioUnitProperty_SampleRate ? 8 : 40;
        return element < buses ? exists(size, size, true, true) : only({badElement});
    }
    case kAudioUnitProperty_ParameterList: {
        // ParameterList answers in every scope, but outside global scope it has size 0. With 10
        // listed parameters, the global size is 40.
        const UInt32 size = global ? UInt32(4 * facts.parameterList.size()) : 0;
        return exists(size, size, true, false);
    }
    case kAudioUnitProperty_ParameterInfo:
        if (!global)
            return only({badScope});
        // An element is a parameter id here, so one at or past the count may be refused as either
        // an element or a parameter.
        return element < parameters ? exists(104, 104, true, false) : only(badParameterElement);
    case kAudioUnitProperty_ElementCount: return exists(4, 4, true, false);
    case kAudioUnitProperty_Latency: return global ? exists(8, 8, true, false) : only({badScope});
    // The size comes from the facts rather than a fixed number. Unknown presence adds
    // InvalidProperty even to the bad-scope answer.
    case kAudioUnitProperty_SupportedNumChannels: {
        const Presence presence = facts.has(id);
        if (presence == Presence::No)
            return only({kAudioUnitErr_InvalidProperty});
        Expected expected = global ? exists(facts.channelConfigSize, facts.channelConfigSize, true, false)
                                   : only({badScope});
        return presence == Presence::Unknown ? maybe(presence, expected) : expected;
    }
    case kAudioUnitProperty_MaximumFramesPerSlice: return global ? exists(4, 4, true, true) : only({badScope});
    case kAudioUnitProperty_ParameterValueStrings:
        if (!global)
            return only({badScope});
        if (element >= parameters)
            return only(badParameterElement);
        // A parameter without value names may answer InvalidParameter; checkPropertyValues skips
        // those the same way.
        return exists(8, 8, true, false, {kAudioUnitErr_InvalidParameter});
    case kAudioUnitProperty_TailTime:
        return global ? maybe(facts.has(id), exists(8, 8, true, false)) : only({badScope});
    case kAudioUnitProperty_BypassEffect:
        return global ? maybe(facts.has(id), exists(4, 4, true, true)) : only({badScope});
    case kAudioUnitProperty_LastRenderError: return global ? exists(4, 4, true, false) : only({badScope});
    case kAudioUnitProperty_FactoryPresets:
        return global ? maybe(facts.has(id), exists(8, 8, true, false)) : only({badScope});
    // Info reports 32 bytes, yet a size query with no buffer is expected to answer 0. The
    // one-byte-short read below then has to succeed.
    case kAudioUnitProperty_HostCallbacks: return global ? exists(32, 0, true, true) : only({badScope});
    case kAudioUnitProperty_CurrentPreset:
    // These report 16 bytes of info, but a size query answers 4, the number alone. checkPresets
    // relies on this with its 4-byte read.
    case kAudioUnitProperty_PresentPreset: return global ? exists(16, 4, true, true) : only({badScope});
    // Only input and output scope have names. A bus that exists may still answer InvalidElement
    // when it has no name.
    case kAudioUnitProperty_ElementName: {
        const Presence presence = facts.has(id);
        if (presence == Presence::No)
            return only({kAudioUnitErr_InvalidProperty});
        Expected expected;
        if (scope != kAudioUnitScope_Input && scope != kAudioUnitScope_Output)
            expected = only({badScope});
        else if (element >= (scope == kAudioUnitScope_Input ? facts.inputBuses : facts.outputBuses))
            expected = only({badElement});
        else
            expected = exists(8, 8, true, false, {badElement});
        return presence == Presence::Unknown ? maybe(presence, expected) : expected;
    }
    case kAudioUnitProperty_CocoaUI:
        return global ? maybe(facts.has(id), exists(16, 16, true, false)) : only({badScope});
    // Both conversions take the parameter id as the element, so one past the count is refused like
    // ParameterInfo's.
    case kAudioUnitProperty_ParameterStringFromValue:
    case kAudioUnitProperty_ParameterValueFromString:
        if (!global)
            return only({badScope});
        if (element >= parameters)
            return only(badParameterElement);
        return maybe(facts.has(id), exists(24, 24, true, false));
    case kMusicDeviceProperty_InstrumentCount: return global ? exists(4, 4, true, false) : only({badScope});
    default: return only({kAudioUnitErr_InvalidProperty});
    }
}

// These are the ids walked by checkPropertyTable. checkUnknownProperties probes every other id
// from 0 to 60.
const UInt32 kTableIds[] = {0, 1, 2, 3, 4, 8, 11, 12, 13, 14, 16, 20, 21, 22, 23, 24, 27, 28, 30, 31, 33, 36, 38, 1000};

} // namespace

// 5.
void Validator::checkPropertyTable(std::vector<Subject*> subjects, const std::string& name)
{
    Check check(report, name);
    // Each id is run on every subject before the next id, so the subjects answer each property in
    // turn.
    for (UInt32 id : kTableIds)
        for (Subject* subject : subjects)
            propertyTableStep(*subject, id, check);
    // Twelve is 4 scopes times 3 elements. With the 24 ids and 2 subjects, the note reads 576.
    check.note(format("%zu (property, scope, element) combinations", subjects.size() * std::size(kTableIds) * 12));
}

void Validator::propertyTableStep(Subject& subject, UInt32 id, Check& check)
{
    AudioUnit unit = subject.unit();
    const Facts& facts = subject.facts;
    // The text converted by ParameterValueFromString. It is released once, after all scopes and
    // elements.
    CFStringRef sample = CFStringCreateWithCString(nullptr, "0", kCFStringEncodingUTF8);
    // The inputs of the two conversion records, when there is room for them.
    auto prepare = [&](Buffer& buffer, UInt32 element) {
        // Only buffers with room for the 24-byte record get the input filled. The one-byte-short
        // buffer for a 24-byte property is left as Buffer made it.
        if (buffer.size < 24)
            return;
        std::memset(buffer.data(), 0, 24);
        if (id == kAudioUnitProperty_ParameterStringFromValue) {
            buffer.as<AudioUnitParameterStringFromValue>().inParamID = element;
        } else if (id == kAudioUnitProperty_ParameterValueFromString) {
            buffer.as<AudioUnitParameterValueFromString>().inParamID = element;
            buffer.as<AudioUnitParameterValueFromString>().inString = sample;
        }
    };
    // Checks and releases what a successful get handed out.
    auto takeValues = [&](Buffer& buffer, UInt32 size, const std::string& where) {
        // References are read out of raw bytes at fixed offsets with memcpy, so the buffer's
        // alignment does not matter.
        const UInt8* bytes = buffer.bytes.data();
        auto ref = [&](std::size_t offset) {
            CFTypeRef value;
            std::memcpy(&value, bytes + offset, sizeof value);
            return value;
        };
        // A wrong type still fails, and the value is released when release is set, whatever its
        // type.
        auto expectType = [&](CFTypeRef value, CFTypeID type, const char* what, bool release) {
            if (!isA(value, type))
                check.fail(where + ": the value is not " + what);
            if (value && release)
                CFRelease(value);
        };
        switch (id) {
        case kAudioUnitProperty_ClassInfo: expectType(ref(0), CFDictionaryGetTypeID(), "a dictionary", true); break;
        case kAudioUnitProperty_ParameterValueStrings:
        case kAudioUnitProperty_FactoryPresets: expectType(ref(0), CFArrayGetTypeID(), "an array", true); break;
        case kAudioUnitProperty_ElementName: expectType(ref(0), CFStringGetTypeID(), "a string", true); break;
        case kAudioUnitProperty_CocoaUI:
            expectType(ref(0), CFURLGetTypeID(), "a URL", true);
            // The UI value holds a URL at offset 0 and a class name at offset 8; both are handed
            // to the caller.
            expectType(ref(8), CFStringGetTypeID(), "a class name", true);
            break;
        case kAudioUnitProperty_ParameterStringFromValue:
            // The string the unit made is at offset 16, after the inputs prepare wrote.
            expectType(ref(16), CFStringGetTypeID(), "a string", true);
            break;
        // The name at offset 8 is only checked when at least 16 bytes came back. A 4-byte answer
        // holding the number alone checks nothing.
        case kAudioUnitProperty_CurrentPreset:
        case kAudioUnitProperty_PresentPreset:
            // Only PresentPreset hands its name to the caller.
            if (size >= 16)
                expectType(ref(8), CFStringGetTypeID(), "a preset name", id == kAudioUnitProperty_PresentPreset);
            break;
        default: break;
        }
    };

    for (UInt32 scope : {kAudioUnitScope_Global, kAudioUnitScope_Input, kAudioUnitScope_Output, kAudioUnitScope_Part}) {
        // Elements 0 and 1 test the first buses and parameters, and 0xFFFF is an element far past
        // any count.
        for (UInt32 element : {0u, 1u, 0xFFFFu}) {
            const Expected expected = expectationFor(facts, id, scope, element);
            const std::string where = subject.label + at(id, scope, element);
            // Both outputs start non-zero, so a failed call that leaves them alone is caught by
            // the test that a failure zeroes them.
            UInt32 infoSize = 0xDEADBEEF;
            Boolean writable = 0x5A;
            const OSStatus status = AudioUnitGetPropertyInfo(unit, id, scope, element, &infoSize, &writable);
            // An unexpected status makes the sizes below meaningless, so the rest of this pair is
            // skipped.
            if (!contains(expected.infoCodes, status)) {
                check.fail(where + ": GetPropertyInfo = " + statusText(status) + ", expected " +
                           statusList(expected.infoCodes));
                continue;
            }
            // At least 64 zero bytes, so every set below, of up to infoSize bytes, reads within
            // the buffer.
            Buffer zeros(std::max<UInt32>(expected.infoSize, 64), 0);
            // A refused pair must refuse GetProperty and a zero-length SetProperty with the same
            // status as GetPropertyInfo.
            if (status != noErr) {
                if (infoSize != 0 || writable != 0)
                    check.fail(where + format(": GetPropertyInfo failed but left size %u, writable %d in the outputs",
                                              infoSize, int(writable)));
                UInt32 size = 64;
                Buffer buffer(64);
                OSStatus got = AudioUnitGetProperty(unit, id, scope, element, buffer.data(), &size);
                if (got != status)
                    check.fail(where + ": GetProperty = " + statusText(got) + ", GetPropertyInfo said " +
                               statusText(status));
                got = AudioUnitSetProperty(unit, id, scope, element, zeros.data(), 0);
                if (got != status)
                    check.fail(where + ": SetProperty = " + statusText(got) + ", GetPropertyInfo said " +
                               statusText(status));
                continue;
            }
            // The size and writability GetPropertyInfo reports must match the table exactly.
            if (infoSize != expected.infoSize)
                check.fail(where + format(": info size %u, expected %u", infoSize, expected.infoSize));
            if ((writable != 0) != expected.writable)
                check.fail(where + format(": writable %d, expected %d", int(writable), int(expected.writable)));

            // A write-only pair must refuse reading with InvalidProperty rather than another
            // error.
            if (!expected.readable) {
                UInt32 size = 64;
                Buffer buffer(64);
                const OSStatus got = AudioUnitGetProperty(unit, id, scope, element, buffer.data(), &size);
                if (got != kAudioUnitErr_InvalidProperty)
                    check.fail(where + ": GetProperty of a write-only property = " + statusText(got) +
                               ", expected InvalidProperty");
            } else {
                // A null buffer asks for the size alone, which the table gives as size, not
                // infoSize.
                UInt32 size = 0xDEADBEEF;
                OSStatus got = AudioUnitGetProperty(unit, id, scope, element, nullptr, &size);
                if (got != noErr)
                    check.fail(where + ": size query = " + statusText(got));
                else if (size != expected.size)
                    check.fail(where + format(": size query gave %u, expected %u", size, expected.size));

                // The first read uses exactly infoSize bytes, and the size must come back
                // unchanged with nothing written past it.
                const UInt32 exact = expected.infoSize;
                Buffer buffer(exact);
                prepare(buffer, element);
                size = exact;
                got = AudioUnitGetProperty(unit, id, scope, element, buffer.data(), &size);
                // The plug-in may refuse a text it did not make.
                const bool refused = id == kAudioUnitProperty_ParameterValueFromString &&
                                     got == kAudioUnitErr_InvalidProperty;
                if (got != noErr && !refused) {
                    check.fail(where + format(": GetProperty with %u bytes = ", exact) + statusText(got));
                } else if (got == noErr) {
                    if (size != exact)
                        check.fail(where + format(": GetProperty with %u bytes gave size %u", exact, size));
                    if (!buffer.untouchedFrom(exact))
                        check.fail(where + format(": GetProperty wrote past the %u bytes given", exact));
                    takeValues(buffer, size, where);
                }

                // Skipping zero sizes keeps exact - 1 from wrapping to 4294967295, for example for
                // ParameterList outside global scope.
                if (exact > 0) {
                    const UInt32 shorter = exact - 1;
                    Buffer small(shorter);
                    prepare(small, element);
                    size = shorter;
                    got = AudioUnitGetProperty(unit, id, scope, element, small.data(), &size);
                    // Below the size query's answer, the read must be refused and size set to what
                    // is needed: StreamFormat with 39 bytes must say 40. At or above it the read
                    // succeeds. CurrentPreset with 15 bytes gives size 4, and HostCallbacks with
                    // 31 gives 31.
                    if (shorter < expected.size) {
                        if (got != kAudioUnitErr_InvalidPropertyValue)
                            check.fail(where + format(": GetProperty with %u bytes = ", shorter) + statusText(got) +
                                       ", expected InvalidPropertyValue");
                        else if (size != expected.size)
                            check.fail(where + format(": GetProperty with %u bytes left size %u, expected the "
                                                      "needed %u",
                                                      shorter, size, expected.size));
                    } else {
                        // HostCallbacks copies what fits; the presets give the number alone.
                        const UInt32 wanted = id == kAudioUnitProperty_HostCallbacks ? shorter : expected.size;
                        if (got != noErr)
                            check.fail(where + format(": GetProperty with %u bytes = ", shorter) + statusText(got));
                        else if (size != wanted)
                            check.fail(where + format(": GetProperty with %u bytes gave size %u, expected %u", shorter,
                                                      size, wanted));
                        else
                            takeValues(small, size, where);
                    }
                    if (!small.untouchedFrom(shorter))
                        check.fail(where + format(": GetProperty wrote past the %u bytes given", shorter));
                }
            }

            if (!expected.writable) {
                // A read-only pair must refuse a full-sized write of zeros with InvalidProperty.
                const OSStatus got = AudioUnitSetProperty(unit, id, scope, element, zeros.data(), expected.infoSize);
                if (got != kAudioUnitErr_InvalidProperty)
                    check.fail(where + ": SetProperty of a read-only property = " + statusText(got) +
                               ", expected InvalidProperty");
            } else if (expected.size > 0) {
                // Writable pairs are only written one byte short, which must be refused, so the
                // table never changes the unit's state. HostCallbacks, with a size of 0, is not
                // written at all.
                const OSStatus got = AudioUnitSetProperty(unit, id, scope, element, zeros.data(), expected.size - 1);
                if (got != kAudioUnitErr_InvalidPropertyValue)
                    check.fail(where + format(": SetProperty with %u bytes = ", expected.size - 1) + statusText(got) +
                               ", expected InvalidPropertyValue");
            }
        }
    }
    CFRelease(sample);
}

void Validator::checkUnknownProperties(Subject& subject)
{
    Check check(report, subject.label + "properties: unknown ids");
    AudioUnit unit = subject.unit();
    // Ids just past the table and the top of the 32-bit range, plus every unlisted id from 0 to
    // 60.
    std::vector<UInt32> ids = {999, 1001, 2000, 64000, 0x7FFFFFFF, 0xFFFFFFFF};
    for (UInt32 id = 0; id <= 60; ++id)
        if (std::find(std::begin(kTableIds), std::end(kTableIds), id) == std::end(kTableIds))
            ids.push_back(id);
    for (UInt32 id : ids) {
        for (UInt32 scope : {kAudioUnitScope_Global, kAudioUnitScope_Input, kAudioUnitScope_Output}) {
            const std::string where = format("property %u (%s, 0)", id, scopeName(scope).c_str());
            // The same non-zero fills as in the table step, so a refusal must zero both outputs.
            UInt32 size = 0xDEADBEEF;
            Boolean writable = 0x5A;
            OSStatus status = AudioUnitGetPropertyInfo(unit, id, scope, 0, &size, &writable);
            if (status != kAudioUnitErr_InvalidProperty)
                check.fail(where + ": GetPropertyInfo = " + statusText(status) + ", expected InvalidProperty");
            else if (size != 0 || writable != 0)
                check.fail(where + ": GetPropertyInfo failed but left values in its outputs");
            Buffer buffer(64);
            size = 64;
            status = AudioUnitGetProperty(unit, id, scope, 0, buffer.data(), &size);
            if (status != kAudioUnitErr_InvalidProperty)
                check.fail(where + ": GetProperty = " + statusText(status) + ", expected InvalidProperty");
            Buffer zeros(64, 0);
            // A 64-byte write of zeros to an unknown id must be refused like the read.
            status = AudioUnitSetProperty(unit, id, scope, 0, zeros.data(), 64);
            if (status != kAudioUnitErr_InvalidProperty)
                check.fail(where + ": SetProperty = " + statusText(status) + ", expected InvalidProperty");
        }
    }
    // Both output pointers are null here, and a known id must still answer noErr in scope 0. An
    // unknown id must still answer InvalidProperty.
    OSStatus status = AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_ElementCount, 0, 0, nullptr, nullptr);
    if (status != noErr)
        check.fail("GetPropertyInfo 11 without outputs = " + statusText(status));
    status = AudioUnitGetPropertyInfo(unit, 999, 0, 0, nullptr, nullptr);
    if (status != kAudioUnitErr_InvalidProperty)
        check.fail("GetPropertyInfo 999 without outputs = " + statusText(status) + ", expected InvalidProperty");
}

void Validator::checkElementCounts(Subject& subject)
{
    Check check(report, subject.label + "properties: element count");
    AudioUnit unit = subject.unit();
    const Facts& facts = subject.facts;
    check.note(format("%u input buses, %u output buses, %u plug-in parameters, %zu listed", facts.inputBuses,
                      facts.outputBuses, facts.parameterCount, facts.parameterList.size()));
    for (UInt32 element : {0u, 1u}) {
        // The fill is reset before each get, so an answer of 0 means the unit wrote it.
        UInt32 count = 0xDEADBEEF;
        OSStatus status = getValue(unit, kAudioUnitProperty_ElementCount, kAudioUnitScope_Global, element, count);
        if (status != noErr || count != 0)
            check.fail(format("ElementCount (global, %u) = %s, count %u, expected 0", element,
                              statusText(status).c_str(), count));
        count = 0xDEADBEEF;
        status = getValue(unit, kAudioUnitProperty_ElementCount, kAudioUnitScope_Part, element, count);
        if (status != noErr || count != 0)
            check.fail(format("ElementCount (part, %u) = %s, count %u, expected 0", element, statusText(status).c_str(),
                              count));
    }
    // A music-device registration must have an output bus.
    if (facts.outputBuses == 0 && host.bundle().registration.type == "aumu")
        check.fail("a music device with no output bus");
    if (facts.inputBuses > 32 || facts.outputBuses > 32)
        check.fail("more than 32 buses");
    // StreamFormat answers exactly for the elements counted.
    for (UInt32 scope : {kAudioUnitScope_Input, kAudioUnitScope_Output}) {
        const UInt32 buses = scope == kAudioUnitScope_Input ? facts.inputBuses : facts.outputBuses;
        UInt32 size = 0;
        Boolean writable = 0;
        if (buses > 0 && AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_StreamFormat, scope, buses - 1, &size,
                                                  &writable) != noErr)
            check.fail(format("StreamFormat (%s, %u) refused though ElementCount is %u", scopeName(scope).c_str(),
                              buses - 1, buses));
        const OSStatus status = AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_StreamFormat, scope, buses, &size,
                                                         &writable);
        if (status != kAudioUnitErr_InvalidElement)
            check.fail(format("StreamFormat (%s, %u) = %s, expected InvalidElement", scopeName(scope).c_str(), buses,
                              statusText(status).c_str()));
    }
    UInt32 size = 0xDEADBEEF;
    Boolean writable = 0;
    for (UInt32 scope : {kAudioUnitScope_Input, kAudioUnitScope_Output}) {
        // Outside global scope the parameter list must exist and be empty.
        const OSStatus status = AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_ParameterList, scope, 0, &size,
                                                         &writable);
        if (status != noErr || size != 0)
            check.fail(format("ParameterList (%s) = %s, size %u, expected size 0", scopeName(scope).c_str(),
                              statusText(status).c_str(), size));
    }
}

void Validator::checkPropertyValues(Subject& subject)
{
    Check check(report, subject.label + "properties: values");
    AudioUnit unit = subject.unit();
    const Facts& facts = subject.facts;

    Float64 rate = 0;
    OSStatus status = getValue(unit, kAudioUnitProperty_SampleRate, kAudioUnitScope_Global, 0, rate);
    // The rate must be exactly 44100 in global scope.
    if (status != noErr || rate != 44100.0)
        check.fail(format("SampleRate (global) = %s, %g, expected 44100", statusText(status).c_str(), rate));
    for (UInt32 scope : {kAudioUnitScope_Input, kAudioUnitScope_Output}) {
        const UInt32 buses = scope == kAudioUnitScope_Input ? facts.inputBuses : facts.outputBuses;
        for (UInt32 bus = 0; bus < buses; ++bus) {
            AudioStreamBasicDescription format{};
            status = getValue(unit, kAudioUnitProperty_StreamFormat, scope, bus, format);
            // The local AudioStreamBasicDescription named format hides the function, hence the
            // qualified name.
            const std::string where = "StreamFormat (" + scopeName(scope) + ::auval::format(", %u)", bus);
            if (status != noErr) {
                check.fail(where + " = " + statusText(status));
                continue;
            }
            // Any bus must have 32-bit, 4-byte frames, one frame per packet, canonical flags, a
            // zero reserved field, and 1 to 32 channels.
            if (format.mSampleRate != 44100.0 || format.mFormatID != kAudioFormatLinearPCM ||
                format.mFormatFlags != kAudioFormatFlagsAudioUnitCanonical || format.mBytesPerPacket != 4 ||
                format.mFramesPerPacket != 1 || format.mBytesPerFrame != 4 || format.mBitsPerChannel != 32 ||
                format.mReserved != 0 || format.mChannelsPerFrame < 1 || format.mChannelsPerFrame > 32)
                check.fail(where + ::auval::format(" = {%g, '%s', 0x%x, %u, %u, %u, %u ch, %u bits, %u}, expected "
                                                   "{44100, 'lpcm', 0x29, 4, 1, 4, 1..32 ch, 32 bits, 0}",
                                                   format.mSampleRate, fourCC(format.mFormatID).c_str(),
                                                   format.mFormatFlags, format.mBytesPerPacket, format.mFramesPerPacket,
                                                   format.mBytesPerFrame, format.mChannelsPerFrame,
                                                   format.mBitsPerChannel, format.mReserved));
            Float64 busRate = 0;
            status = getValue(unit, kAudioUnitProperty_SampleRate, scope, bus, busRate);
            // Each bus's SampleRate must equal the rate in its own stream format.
            if (status != noErr || busRate != format.mSampleRate)
                check.fail("SampleRate (" + scopeName(scope) +
                           ::auval::format(", %u) = %s, %g", bus, statusText(status).c_str(), busRate));
        }
    }

    // Starting at -1 makes a get that writes nothing fail the negative test.
    Float64 seconds = -1;
    status = getValue(unit, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, seconds);
    if (status != noErr || !std::isfinite(seconds) || seconds < 0)
        check.fail(format("Latency = %s, %g", statusText(status).c_str(), seconds));
    if (facts.has(kAudioUnitProperty_TailTime) == Presence::Yes) {
        seconds = -1;
        status = getValue(unit, kAudioUnitProperty_TailTime, kAudioUnitScope_Global, 0, seconds);
        if (status != noErr || !std::isfinite(seconds) || seconds < 0)
            check.fail(format("TailTime = %s, %g", statusText(status).c_str(), seconds));
    }
    // Both must answer noErr with 0. The fill means an unwritten value fails.
    for (UInt32 id : {UInt32(kAudioUnitProperty_LastRenderError), UInt32(kMusicDeviceProperty_InstrumentCount)}) {
        UInt32 value = 0xDEADBEEF;
        status = getValue(unit, id, kAudioUnitScope_Global, 0, value);
        if (status != noErr || value != 0)
            check.fail(format("%s = %s, %u, expected 0", propertyName(id), statusText(status).c_str(), value));
    }

    if (facts.has(kAudioUnitProperty_SupportedNumChannels) == Presence::Yes) {
        const UInt32 size = facts.channelConfigSize;
        // Each configuration is 4 bytes, two SInt16 counts, so 4 to 16 bytes means one to four
        // configurations.
        if (size == 0 || size % 4 != 0 || size > 16) {
            check.fail(format("SupportedNumChannels has size %u, expected 4 to 16 in steps of 4", size));
        } else {
            std::vector<AUChannelInfo> configs(size / 4);
            UInt32 got = size;
            status = AudioUnitGetProperty(unit, kAudioUnitProperty_SupportedNumChannels, 0, 0, configs.data(), &got);
            std::string list;
            for (const AUChannelInfo& config : configs) {
                list += format(" {%d,%d}", config.inChannels, config.outChannels);
                // A configuration fails only when neither count is positive: {0,0} and {-1,-1}
                // fail, {0,2} passes.
                if (config.outChannels <= 0 && config.inChannels <= 0)
                    check.fail(format("SupportedNumChannels offers {%d,%d}", config.inChannels, config.outChannels));
            }
            if (status != noErr)
                check.fail("SupportedNumChannels = " + statusText(status));
            check.note("channel configurations:" + list);
        }
    } else {
        check.note("no channel configurations offered");
    }

    if (facts.has(kAudioUnitProperty_FactoryPresets) == Presence::Yes) {
        CFArrayRef presets = nullptr;
        status = getValue(unit, kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global, 0, presets);
        // When the presets are offered, the array must be non-empty. Entry i must have number i,
        // so the third entry is number 2.
        if (status != noErr || !isA(presets, CFArrayGetTypeID()) || CFArrayGetCount(presets) == 0) {
            check.fail("FactoryPresets = " + statusText(status) + ", expected a non-empty array");
        } else {
            for (CFIndex i = 0; i < CFArrayGetCount(presets); ++i) {
                const auto* preset = static_cast<const AUPreset*>(CFArrayGetValueAtIndex(presets, i));
                std::string name;
                if (!preset || preset->presetNumber != SInt32(i) || !textOf(preset->presetName, name))
                    check.fail(format("factory preset %ld is not {%ld, a name}", long(i), long(i)));
            }
            check.note(format("%ld factory presets", long(CFArrayGetCount(presets))));
        }
        if (presets)
            CFRelease(presets);
    } else {
        check.note("no factory presets");
    }

    int lists = 0;
    for (AudioUnitParameterID id : facts.parameterList) {
        CFArrayRef strings = nullptr;
        status = getValue(unit, kAudioUnitProperty_ParameterValueStrings, kAudioUnitScope_Global, id, strings);
        // A parameter without value names is skipped and not counted.
        if (status == kAudioUnitErr_InvalidParameter)
            continue;
        if (status != noErr) {
            check.fail(format("ParameterValueStrings (global, %u) = %s", id, statusText(status).c_str()));
            continue;
        }
        ++lists;
        if (!isA(strings, CFArrayGetTypeID()) || CFArrayGetCount(strings) == 0) {
            check.fail(format("ParameterValueStrings of %u is not a non-empty array", id));
        } else {
            for (CFIndex i = 0; i < CFArrayGetCount(strings); ++i)
                if (!isA(CFArrayGetValueAtIndex(strings, i), CFStringGetTypeID()))
                    check.fail(format("ParameterValueStrings of %u: entry %ld is not a string", id, long(i)));
            auto info = facts.info.find(id);
            // A parameter with value names must have the Indexed unit, when its info was gathered.
            if (info != facts.info.end() && info->second.unit != kAudioUnitParameterUnit_Indexed)
                check.fail(format("parameter %u has value names but unit %u, expected Indexed", id, info->second.unit));
        }
        if (strings)
            CFRelease(strings);
    }
    check.note(format("%d parameters with value names", lists));

    if (facts.has(kAudioUnitProperty_ElementName) == Presence::Yes) {
        for (UInt32 scope : {kAudioUnitScope_Input, kAudioUnitScope_Output}) {
            const UInt32 buses = scope == kAudioUnitScope_Input ? facts.inputBuses : facts.outputBuses;
            for (UInt32 bus = 0; bus < buses; ++bus) {
                CFStringRef name = nullptr;
                status = getValue(unit, kAudioUnitProperty_ElementName, scope, bus, name);
                std::string text;
                // A bus may have no name (InvalidElement). Any other error, or a non-string value,
                // fails, and a successful name is released.
                if (status == noErr && !textOf(name, text))
                    check.fail(format("ElementName (%s, %u) is not a string", scopeName(scope).c_str(), bus));
                else if (status != noErr && status != kAudioUnitErr_InvalidElement)
                    check.fail(
                        format("ElementName (%s, %u) = %s", scopeName(scope).c_str(), bus, statusText(status).c_str()));
                if (status == noErr)
                    check.note(format("%s bus %u is named \"%s\"", scopeName(scope).c_str(), bus, text.c_str()));
                if (status == noErr && name)
                    CFRelease(name);
            }
        }
    }
}

void Validator::checkMaximumFrames(Subject& subject)
{
    Check check(report, subject.label + "properties: maximum frames per slice");
    AudioUnit unit = subject.unit();
    auto read = [&](UInt32 wanted, const char* when) {
        UInt32 frames = 0;
        const OSStatus status = getValue(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0,
                                         frames);
        if (status != noErr || frames != wanted)
            check.fail(format("%s: MaximumFramesPerSlice = %s, %u, expected %u", when, statusText(status).c_str(),
                              frames, wanted));
    };
    // facts.maxFrames is only updated when the set succeeds, so later reads and checks expect what
    // the unit really holds.
    auto write = [&](UInt32 frames) {
        const OSStatus status = setValue(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0,
                                         frames);
        if (status != noErr)
            check.fail(format("setting MaximumFramesPerSlice to %u = %s", frames, statusText(status).c_str()));
        else
            subject.facts.maxFrames = frames;
    };
    read(subject.facts.maxFrames, "at first");
    // Counting notifications around each set tells a real change, which must send one, from a
    // repeat, which must send none.
    const int before = subject.instance->heard.changesOf(kAudioUnitProperty_MaximumFramesPerSlice);
    write(1024);
    read(1024, "after setting 1024");
    const int afterChange = subject.instance->heard.changesOf(kAudioUnitProperty_MaximumFramesPerSlice);
    if (afterChange != before + 1)
        check.fail(format("a change to 1024 sent %d property-14 notifications, expected 1", afterChange - before));
    write(1024);
    if (subject.instance->heard.changesOf(kAudioUnitProperty_MaximumFramesPerSlice) != afterChange)
        check.fail("setting the same value again sent a property-14 notification");
    // The check ends with 4096 set, and facts.maxFrames records it for later checks.
    write(4096);
    read(4096, "after setting 4096");
}

void Validator::checkHostCallbacks(Subject& subject)
{
    Check check(report, subject.label + "properties: host callbacks");
    AudioUnit unit = subject.unit();
    Notifications& heard = subject.instance->heard;
    const UInt32 id = kAudioUnitProperty_HostCallbacks;
    const HostCallbacks40 first = hostCallbacksWith(1);

    int before = heard.changesOf(id);
    // The first set of the 40-byte record must send exactly one notification.
    OSStatus status = AudioUnitSetProperty(unit, id, kAudioUnitScope_Global, 0, &first, 40);
    if (status != noErr)
        check.fail("setting 40 bytes = " + statusText(status));
    if (heard.changesOf(id) != before + 1)
        check.fail(format("the first set sent %d property-27 notifications, expected 1", heard.changesOf(id) - before));

    Buffer back(40);
    UInt32 size = 40;
    status = AudioUnitGetProperty(unit, id, kAudioUnitScope_Global, 0, back.data(), &size);
    // A 40-byte read must answer 32 bytes, the record's size, equal to the first 32 set, and write
    // nothing past them.
    if (status != noErr || size != 32)
        check.fail(format("reading with 40 bytes = %s, size %u, expected 32", statusText(status).c_str(), size));
    else if (std::memcmp(back.data(), &first, 32) != 0)
        check.fail("the 32 bytes read back differ from the first 32 set");
    if (!back.untouchedFrom(32))
        check.fail("reading with 40 bytes wrote past the 32 of the record");

    before = heard.changesOf(id);
    // Setting equal bytes again, whether 40 or 32, changes nothing and must notify nothing.
    status = AudioUnitSetProperty(unit, id, kAudioUnitScope_Global, 0, &first, 40);
    if (status != noErr)
        check.fail("setting the same 40 bytes again = " + statusText(status));
    status = AudioUnitSetProperty(unit, id, kAudioUnitScope_Global, 0, &first, 32);
    if (status != noErr)
        check.fail("setting the same 32 bytes = " + statusText(status));
    if (heard.changesOf(id) != before)
        check.fail(format("setting the same bytes again sent %d property-27 notifications, expected none",
                          heard.changesOf(id) - before));

    // Fewer bytes: the rest of the record becomes zero.
    before = heard.changesOf(id);
    // A 24-byte set keeps those bytes and zeroes the rest, so the transport member reads null
    // while hostUserData matches. It must notify once.
    status = AudioUnitSetProperty(unit, id, kAudioUnitScope_Global, 0, &first, 24);
    if (status != noErr)
        check.fail("setting 24 bytes = " + statusText(status));
    HostCallbackInfo shortened{};
    size = sizeof shortened;
    status = AudioUnitGetProperty(unit, id, kAudioUnitScope_Global, 0, &shortened, &size);
    if (status != noErr || shortened.transportStateProc != nullptr || shortened.hostUserData != first.info.hostUserData)
        check.fail("after setting 24 bytes the record does not hold those 24 and a zero transport member");
    if (heard.changesOf(id) != before + 1)
        check.fail(
            format("setting 24 bytes sent %d property-27 notifications, expected 1", heard.changesOf(id) - before));
    // The full 40 bytes are set again so later checks find every member.
    status = AudioUnitSetProperty(unit, id, kAudioUnitScope_Global, 0, &first, 40);
    if (status != noErr)
        check.fail("restoring 40 bytes = " + statusText(status));
}

void Validator::checkBypass(Subject& subject)
{
    Check check(report, subject.label + "properties: bypass");
    AudioUnit unit = subject.unit();
    if (subject.facts.has(kAudioUnitProperty_BypassEffect) != Presence::Yes) {
        check.note("BypassEffect is not offered");
        return;
    }
    // The fill makes an unwritten value fail the expected first reading of 0.
    UInt32 value = 0xDEADBEEF;
    OSStatus status = getValue(unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, value);
    if (status != noErr || value != 0)
        check.fail(format("BypassEffect at first = %s, %u, expected 0", statusText(status).c_str(), value));
    // Setting 1 then 0 ends the check with the effect not bypassed, and each value must read back.
    for (UInt32 wanted : {1u, 0u}) {
        status = setValue(unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, wanted);
        if (status != noErr)
            check.fail(format("setting BypassEffect %u = %s", wanted, statusText(status).c_str()));
        value = 0xDEADBEEF;
        status = getValue(unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, value);
        if (status != noErr || value != wanted)
            check.fail(format("BypassEffect after setting %u = %s, %u", wanted, statusText(status).c_str(), value));
    }
}

void Validator::checkPresets(Subject& subject)
{
    Check check(report, subject.label + "properties: presets");
    AudioUnit unit = subject.unit();
    Notifications& heard = subject.instance->heard;
    AUPreset current{};
    AUPreset present{};
    OSStatus status = getValue(unit, kAudioUnitProperty_CurrentPreset, kAudioUnitScope_Global, 0, current);
    std::string currentName, presentName;
    if (status != noErr || !textOf(current.presetName, currentName))
        check.fail("CurrentPreset = " + statusText(status) + ", expected a preset with a name");
    // The status is kept so PresentPreset's name, which the caller receives, is released only when
    // the get succeeded.
    const OSStatus presentStatus = getValue(unit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, present);
    status = presentStatus;
    if (status != noErr || !textOf(present.presetName, presentName))
        check.fail("PresentPreset = " + statusText(status) + ", expected a preset with a name");
    if (status == noErr && (present.presetNumber != current.presetNumber || presentName != currentName))
        check.fail(format("CurrentPreset {%d, \"%s\"} and PresentPreset {%d, \"%s\"} differ", current.presetNumber,
                          currentName.c_str(), present.presetNumber, presentName.c_str()));
    check.note(format("current preset {%d, \"%s\"}", current.presetNumber, currentName.c_str()));

    // With room for the number alone, only the number comes back.
    Buffer number(4);
    // This matches the table: four bytes give only the number, and nothing is written past them.
    UInt32 size = 4;
    status = AudioUnitGetProperty(unit, kAudioUnitProperty_CurrentPreset, kAudioUnitScope_Global, 0, number.data(),
                                  &size);
    if (status != noErr || size != 4 || number.as<SInt32>() != current.presetNumber || !number.untouchedFrom(4))
        check.fail(format("CurrentPreset with 4 bytes = %s, size %u, expected the number alone",
                          statusText(status).c_str(), size));

    // A user preset set to the name it has: nothing changes, nothing is said.
    if (current.presetNumber < 0 && present.presetName) {
        // A negative number is a user preset. Setting it with its own name must succeed and notify
        // neither property.
        const int before28 = heard.changesOf(28), before36 = heard.changesOf(36);
        AUPreset same{-1, present.presetName};
        status = setValue(unit, kAudioUnitProperty_CurrentPreset, kAudioUnitScope_Global, 0, same);
        if (status != noErr)
            check.fail("setting CurrentPreset to itself = " + statusText(status));
        if (heard.changesOf(28) != before28 || heard.changesOf(36) != before36)
            check.fail("setting the current user preset to itself sent notifications");
    }
    if (present.presetName && presentStatus == noErr)
        CFRelease(present.presetName);

    const UInt32 count = subject.facts.factoryPresetCount;
    // The number equal to the count is one past the last factory preset: with 5 presets it is 5.
    AUPreset beyond{SInt32(count), nullptr};
    status = setValue(unit, kAudioUnitProperty_CurrentPreset, kAudioUnitScope_Global, 0, beyond);
    if (status != kAudioUnitErr_InvalidPropertyValue)
        check.fail(format("selecting factory preset %u of %u = %s, expected InvalidPropertyValue", count, count,
                          statusText(status).c_str()));
    if (count > 0) {
        const int before28 = heard.changesOf(28), before36 = heard.changesOf(36);
        AUPreset first{0, nullptr};
        // Selecting through PresentPreset must notify 28 and 36 once each and move CurrentPreset
        // to 0.
        status = setValue(unit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, first);
        if (status != noErr)
            check.fail("selecting factory preset 0 = " + statusText(status));
        if (heard.changesOf(28) != before28 + 1 || heard.changesOf(36) != before36 + 1)
            check.fail("selecting factory preset 0 did not notify properties 28 and 36 once each");
        AUPreset selected{};
        status = getValue(unit, kAudioUnitProperty_CurrentPreset, kAudioUnitScope_Global, 0, selected);
        if (status != noErr || selected.presetNumber != 0)
            check.fail(format("after selecting factory preset 0, CurrentPreset = %s, number %d",
                              statusText(status).c_str(), selected.presetNumber));
    }
}

void Validator::checkClassInfo(Subject& subject)
{
    Check check(report, subject.label + "properties: class info");
    AudioUnit unit = subject.unit();
    Notifications& heard = subject.instance->heard;
    CFPropertyListRef preset = nullptr;
    OSStatus status = getValue(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, preset);
    if (status != noErr || !isA(preset, CFDictionaryGetTypeID())) {
        check.fail("ClassInfo = " + statusText(status) + ", expected a dictionary");
        if (status == noErr && preset)
            CFRelease(preset);
        return;
    }
    // dict shares preset's reference, so preset is released only at the end.
    CFDictionaryRef dict = CFDictionaryRef(preset);
    const ComponentDescription description = host.bundle().registration.description();
    checkPresetKeys(dict, description, check, "the preset");
    std::string name;
    textOf(valueOf(dict, "name"), name);
    CFTypeRef data = valueOf(dict, "vstdata");
    SInt64 program = 0;
    // This key is required here but not by checkPresetKeys.
    if (!intOf(dict, "ProgramNumber", program))
        check.fail("the preset has no number \"ProgramNumber\"");
    check.note(format("preset \"%s\", program %lld, %ld bytes of plug-in data", name.c_str(), (long long)program,
                      isA(data, CFDataGetTypeID()) ? long(CFDataGetLength(CFDataRef(data))) : 0L));

    // Loading the dictionary just read must notify 28 and 36 once each, even though nothing in it
    // changed.
    const int before28 = heard.changesOf(28), before36 = heard.changesOf(36);
    status = setValue(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, preset);
    if (status != noErr)
        check.fail("setting the dictionary just read = " + statusText(status));
    else if (heard.changesOf(28) != before28 + 1 || heard.changesOf(36) != before36 + 1)
        check.fail("loading a preset did not notify properties 28 and 36 once each");

    // Another maker's preset is refused.
    CFMutableDictionaryRef foreign = CFDictionaryCreateMutableCopy(nullptr, 0, dict);
    // XOR with 0x01010101 flips a bit in every byte, so the manufacturer always differs from the
    // registration's.
    CFNumberRef otherMaker = newNumber(SInt32(description.componentManufacturer ^ 0x01010101));
    CFStringRef key = CFStringCreateWithCString(nullptr, "manufacturer", kCFStringEncodingUTF8);
    CFDictionarySetValue(foreign, key, otherMaker);
    CFPropertyListRef foreignValue = foreign;
    status = setValue(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, foreignValue);
    if (status != kAudioUnitErr_InvalidPropertyValue)
        check.fail("setting a preset of another manufacturer = " + statusText(status) +
                   ", expected InvalidPropertyValue");
    CFRelease(key);
    CFRelease(otherMaker);
    CFRelease(foreign);

    // A string where a dictionary belongs must also be refused with InvalidPropertyValue.
    CFStringRef notADictionary = CFStringCreateWithCString(nullptr, "not a preset", kCFStringEncodingUTF8);
    CFPropertyListRef wrong = notADictionary;
    status = setValue(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, wrong);
    if (status != kAudioUnitErr_InvalidPropertyValue)
        check.fail("setting a string as the preset = " + statusText(status) + ", expected InvalidPropertyValue");
    CFRelease(notADictionary);
    // The dictionary read first is released last, since the copy and checks above used it.
    CFRelease(preset);
}

} // namespace auval
