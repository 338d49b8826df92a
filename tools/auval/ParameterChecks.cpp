// The parameter checks: the list and info records, errors, values set and
// read back, scheduled events, and conversions between values and texts.
#include "tools/auval/Checks.h"

#include "tools/auval/CheckSupport.h"
#include "cf/CoreFoundation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace auval {

// 6.
void Validator::checkParameterInfo(Subject& subject)
{
    // Checks each listed id is below parameterCount and listed once, reads its info record into a
    // raw buffer that must come back with exactly 104 bytes, and checks flags, range, default,
    // name, unit and the optional name string; then each id below the count that the list skipped
    // must answer with a zeroed record.
    Check check(report, subject.label + "parameters: list and info");
    AudioUnit unit = subject.unit();
    const Facts& facts = subject.facts;
    if (facts.parameterList.size() > 1024)
        check.fail(format("%zu parameters listed, at most 1024 expected", facts.parameterList.size()));
    // seen is indexed by id, so ids at or past parameterCount are skipped before they could index
    // it; e.g. with a count of 8, id 8 fails and is skipped.
    std::vector<bool> seen(facts.parameterCount, false);
    for (AudioUnitParameterID id : facts.parameterList) {
        if (id >= facts.parameterCount) {
            check.fail(format("listed parameter %u is past the plug-in's %u", id, facts.parameterCount));
            continue;
        }
        // A duplicate is reported, and its record is checked once more.
        if (seen[id])
            check.fail(format("parameter %u is listed twice", id));
        seen[id] = true;
        AudioUnitParameterInfo info{};
        // The raw buffer and explicit size let the size the plug-in writes back be compared; an
        // error or any other size skips the remaining checks for this id.
        Buffer buffer(104);
        UInt32 size = 104;
        const OSStatus status = AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, id,
                                                     buffer.data(), &size);
        if (status != noErr || size != 104) {
            check.fail(format("ParameterInfo of %u = %s, size %u", id, statusText(status).c_str(), size));
            continue;
        }
        std::memcpy(&info, buffer.data(), sizeof info);
        const UInt32 needed = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable;
        if ((info.flags & needed) != needed)
            check.fail(format("parameter %u: flags 0x%08x lack readable and writable", id, info.flags));
        // Written negated so that a NaN bound also fails, since every comparison with NaN is
        // false.
        if (!(info.minValue < info.maxValue))
            check.fail(format("parameter %u: minimum %g is not below maximum %g", id, info.minValue, info.maxValue));
        // Likewise negated, so a NaN default fails.
        if (!(info.minValue <= info.defaultValue && info.defaultValue <= info.maxValue))
            check.fail(
                format("parameter %u: default %g outside %g..%g", id, info.defaultValue, info.minValue, info.maxValue));
        // The fixed name needs a first character and a terminator somewhere inside the array.
        if (info.name[0] == 0 || std::memchr(info.name, 0, sizeof info.name) == nullptr)
            check.fail(format("parameter %u: the name is empty or not terminated", id));
        // Units form an enumeration, so any value above the custom unit is unknown.
        if (info.unit > kAudioUnitParameterUnit_CustomUnit)
            check.fail(format("parameter %u: unknown unit %u", id, info.unit));
        // The flagged name string must convert to nonempty text, and strncmp then needs the fixed
        // name and the string to agree on their first 51 bytes, terminators included; e.g. a
        // 60-character string passes when the fixed name holds its first 51 characters.
        if (info.flags & kAudioUnitParameterFlag_HasCFNameString) {
            std::string name;
            if (!textOf(info.cfNameString, name) || name.empty())
                check.fail(format("parameter %u: flagged with a name string but has none", id));
            else if (std::strncmp(name.c_str(), info.name, 51) != 0)
                check.fail(format("parameter %u: the name \"%s\" is not the start of the name string \"%s\"", id,
                                  info.name, name.c_str()));
        }
        // The name string is released only when the plug-in set the flag saying the caller must,
        // and it is not used afterwards.
        if ((info.flags & kAudioUnitParameterFlag_CFNameRelease) && info.cfNameString)
            CFRelease(info.cfNameString);
    }
    // Parameters the mapping leaves out keep a zeroed record.
    int unlisted = 0;
    // E.g. with a count of 5 and the list {0, 2}, ids 1, 3 and 4 are checked here and unlisted
    // ends at 3.
    for (UInt32 id = 0; id < facts.parameterCount; ++id) {
        if (seen[id])
            continue;
        ++unlisted;
        AudioUnitParameterInfo info{};
        const OSStatus status = getValue(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, id, info);
        if (status != noErr)
            check.fail(format("ParameterInfo of unlisted %u = %s", id, statusText(status).c_str()));
        else if (info.flags != 0 || info.minValue != 0 || info.maxValue != 0 || info.name[0] != 0)
            check.fail(format("unlisted parameter %u has a filled record", id));
    }
    check.note(format("%zu listed, %d unlisted of the plug-in's %u", facts.parameterList.size(), unlisted,
                      facts.parameterCount));
}

// For each id below the count the value must read finite, lie in the info range widened by the
// tolerance and be whole when stepped, and the input and output scopes must be refused; then ids
// past the count must be refused for get and set, with a bad scope reported ahead of a bad id.
void Validator::checkParameterErrors(Subject& subject)
{
    Check check(report, subject.label + "parameters: get and set errors");
    AudioUnit unit = subject.unit();
    const Facts& facts = subject.facts;
    for (UInt32 id = 0; id < facts.parameterCount; ++id) {
        Float32 value = 0;
        OSStatus status = getParameter(unit, id, value);
        if (status != noErr || !std::isfinite(value)) {
            check.fail(format("GetParameter %u = %s, %g", id, statusText(status).c_str(), value));
        } else {
            // Range and step checks apply only to ids with an info record in facts; the others are
            // checked for status and finiteness alone.
            auto info = facts.info.find(id);
            if (info != facts.info.end()) {
                const float tolerance = toleranceFor(info->second);
                if (value < info->second.minValue - tolerance || value > info->second.maxValue + tolerance)
                    check.fail(format("GetParameter %u = %g, outside %g..%g", id, value, info->second.minValue,
                                      info->second.maxValue));
                if (isStepped(info->second) && value != std::floor(value))
                    check.fail(format("GetParameter of stepped %u = %g, not a whole number", id, value));
            }
        }
        // The check expects values only in the global scope, so both other scopes must answer
        // InvalidScope even for a valid id.
        for (UInt32 scope : {kAudioUnitScope_Input, kAudioUnitScope_Output}) {
            status = getParameter(unit, id, value, scope);
            if (status != kAudioUnitErr_InvalidScope)
                check.fail(format("GetParameter %u (%s) = %s, expected InvalidScope", id, scopeName(scope).c_str(),
                                  statusText(status).c_str()));
        }
    }
    const UInt32 count = facts.parameterCount;
    // count and count + 1 lie just past the last id, and the two large ids probe the top bit and
    // the all-ones value; with a count of 0, id 0 is already invalid.
    for (UInt32 id : {count, count + 1, 0x80000000u, 0xFFFFFFFFu}) {
        Float32 value = 0;
        OSStatus status = getParameter(unit, id, value);
        if (status != kAudioUnitErr_InvalidParameter)
            check.fail(format("GetParameter %u = %s, expected InvalidParameter", id, statusText(status).c_str()));
        status = setParameter(unit, id, 0.5f);
        if (status != kAudioUnitErr_InvalidParameter)
            check.fail(format("SetParameter %u = %s, expected InvalidParameter", id, statusText(status).c_str()));
        // A bad id asked in a bad scope must be refused for its scope, so the scope has to be
        // checked before the id.
        status = getParameter(unit, id, value, kAudioUnitScope_Input);
        if (status != kAudioUnitErr_InvalidScope)
            check.fail(
                format("GetParameter %u (input) = %s, expected InvalidScope first", id, statusText(status).c_str()));
    }
    // With no listed parameters id 0 is used; InvalidScope is expected whatever the id.
    const AudioUnitParameterID some = facts.parameterList.empty() ? 0 : facts.parameterList.front();
    const OSStatus status = setParameter(unit, some, 0.0f, kAudioUnitScope_Input);
    if (status != kAudioUnitErr_InvalidScope)
        check.fail(format("SetParameter %u (input) = %s, expected InvalidScope", some, statusText(status).c_str()));
}

// Interleaves the subjects: step i runs each subject's i-th listed parameter in turn before moving
// on, so all instances change together; e.g. lists of 3 and 1 entries run A0, B0, A1, A2.
void Validator::checkParameterRoundTrip(std::vector<Subject*> subjects, const std::string& name)
{
    Check check(report, name);
    std::size_t most = 0;
    for (Subject* subject : subjects)
        most = std::max(most, subject->facts.parameterList.size());
    for (std::size_t i = 0; i < most; ++i)
        for (Subject* subject : subjects)
            if (i < subject->facts.parameterList.size())
                roundTripStep(*subject, subject->facts.parameterList[i], check);
    // The note appears only when every subject's list is empty.
    if (most == 0)
        check.note("no parameters listed");
}

// Sets the minimum, the maximum and the midpoint in turn, reads each back within the tolerance,
// then restores the value read first; ids without info, with an empty range or whose first read
// fails return silently because other checks report them.
void Validator::roundTripStep(Subject& subject, AudioUnitParameterID id, Check& check)
{
    AudioUnit unit = subject.unit();
    auto found = subject.facts.info.find(id);
    if (found == subject.facts.info.end())
        return;
    const AudioUnitParameterInfo& info = found->second;
    if (!(info.minValue < info.maxValue))
        return; // reported with the info; a zero range cannot be scaled
    const float tolerance = toleranceFor(info);
    Float32 original = 0;
    if (getParameter(unit, id, original) != noErr)
        return; // reported with the errors
    // E.g. a range of 0..10 gives targets 0, 10 and 5.
    const Float32 targets[] = {info.minValue, info.maxValue, info.minValue + (info.maxValue - info.minValue) / 2};
    for (Float32 target : targets) {
        OSStatus status = setParameter(unit, id, target);
        if (status != noErr) {
            check.fail(subject.label + format("SetParameter %u to %g = %s", id, target, statusText(status).c_str()));
            continue;
        }
        Float32 value = 0;
        status = getParameter(unit, id, value);
        if (status != noErr) {
            check.fail(subject.label + format("GetParameter %u = %s", id, statusText(status).c_str()));
            continue;
        }
        // A stepped value must read whole; a whole value within half a step plus tolerance of the
        // target passes, e.g. target 5.5 reading 5 or 6, while a non-whole read fails and goes no
        // further.
        if (isStepped(info)) {
            if (value != std::floor(value))
                check.fail(subject.label + format("stepped parameter %u set to %g reads %g", id, target, value));
            if (value != std::floor(value) || std::fabs(value - target) <= 0.5f + tolerance)
                continue;
        } else if (std::fabs(value - target) <= tolerance) {
            continue;
        }
        // The plug-in may keep its own steps: a value it gives back must then stay put.
        Float32 again = 0;
        // Sets the value read and reads again: a value inside the widened range that then stays
        // within tolerance is only noted as the plug-in's own step, and anything else fails.
        setParameter(unit, id, value);
        getParameter(unit, id, again);
        if (value >= info.minValue - tolerance && value <= info.maxValue + tolerance &&
            std::fabs(again - value) <= tolerance)
            check.note(subject.label +
                       format("parameter %u set to %g is kept as %g by the plug-in", id, target, value));
        else
            check.fail(subject.label +
                       format("parameter %u set to %g reads %g (and %g when set to that)", id, target, value, again));
    }
    // Restores the original even after failures above.
    setParameter(unit, id, original);
}

// Schedules immediate events on up to two listed ids: two good events must both apply, a list with
// a bad id must fail with only the events before it applied, an input-scope event must be refused,
// a ramped event must be accepted without changing the value, and an empty list must succeed; the
// original values are restored at the end.
void Validator::checkSchedule(Subject& subject)
{
    Check check(report, subject.label + "parameters: schedule");
    AudioUnit unit = subject.unit();
    const Facts& facts = subject.facts;
    // Two parameters with a range, plain numbers before stepped ones.
    std::vector<AudioUnitParameterID> ids;
    // Plain ids are taken before stepped ones, at most two in all; e.g. plain 3 and 5 give p 3 and
    // q 5, plain 3 with stepped 7 gives p 3 and q 7, and a single candidate makes p and q the same
    // id.
    for (bool stepped : {false, true})
        for (AudioUnitParameterID id : facts.parameterList)
            if (ids.size() < 2 && facts.listed(id) && isStepped(facts.info.at(id)) == stepped &&
                facts.info.at(id).minValue < facts.info.at(id).maxValue)
                ids.push_back(id);
    auto event = [](AudioUnitParameterID id, Float32 value, AudioUnitScope scope = kAudioUnitScope_Global) {
        AudioUnitParameterEvent e{};
        e.scope = scope;
        e.element = 0;
        e.parameter = id;
        e.eventType = kParameterEvent_Immediate;
        e.eventValues.immediate.bufferOffset = 0;
        e.eventValues.immediate.value = value;
        return e;
    };
    const UInt32 count = facts.parameterCount;
    // Without candidates only a bad-id event is tried; count is the first id past the plug-in's.
    if (ids.empty()) {
        AudioUnitParameterEvent bad = event(count, 0);
        const OSStatus status = AudioUnitScheduleParameters(unit, &bad, 1);
        if (status != kAudioUnitErr_InvalidParameter)
            check.fail("an event for parameter " + std::to_string(count) + " = " + statusText(status) +
                       ", expected InvalidParameter");
        check.note("no listed parameters to schedule");
        return;
    }
    const AudioUnitParameterID p = ids.front();
    const AudioUnitParameterID q = ids.back();
    const AudioUnitParameterInfo& pi = facts.info.at(p);
    const AudioUnitParameterInfo& qi = facts.info.at(q);
    Float32 pOriginal = 0, qOriginal = 0;
    // Read only for restoring at the end; a failed read leaves 0.
    getParameter(unit, p, pOriginal);
    getParameter(unit, q, qOriginal);
    // What SetParameter makes of a value, so that a plug-in's own steps do
    // not count against the events.
    auto settled = [&](AudioUnitParameterID id, Float32 value) {
        Float32 read = value;
        setParameter(unit, id, value);
        getParameter(unit, id, read);
        return read;
    };
    // The expected readings are what SetParameter makes of each bound, and the calls leave both p
    // and q at their minimum before any event is scheduled.
    const Float32 pMax = settled(p, pi.maxValue), pMin = settled(p, pi.minValue);
    const Float32 qMin = settled(q, qi.minValue);
    auto reads = [&](AudioUnitParameterID id, const AudioUnitParameterInfo& info, Float32 wanted, const char* when) {
        Float32 value = 0;
        const OSStatus status = getParameter(unit, id, value);
        if (status != noErr || std::fabs(value - wanted) > toleranceFor(info))
            check.fail(format("%s: parameter %u reads %g, expected %g", when, id, value, wanted));
    };

    // Two events, both applied; with one parameter the later one wins.
    AudioUnitParameterEvent two[] = {event(p, pi.maxValue), event(q, qi.minValue)};
    // When p and q are the same id the later event wins, so only q's minimum is checked.
    OSStatus status = AudioUnitScheduleParameters(unit, two, 2);
    if (status != noErr)
        check.fail("two immediate events = " + statusText(status));
    if (p != q)
        reads(p, pi, pMax, "after two events");
    reads(q, qi, qMin, "after two events");

    // Events must apply in order up to the bad one and stop there: p moves to its minimum, while q
    // must keep the minimum from before instead of taking its maximum.
    AudioUnitParameterEvent withBad[] = {event(p, pi.minValue), event(count, 0), event(q, qi.maxValue)};
    status = AudioUnitScheduleParameters(unit, withBad, 3);
    if (status != kAudioUnitErr_InvalidParameter)
        check.fail("events with a bad parameter = " + statusText(status) + ", expected InvalidParameter");
    reads(p, pi, pMin, "after the bad event, the event before it");
    if (p != q)
        reads(q, qi, qMin, "after the bad event, the event after it (not applied)");

    // p already reads its minimum, so any change would show the refused event was applied.
    AudioUnitParameterEvent badScope[] = {event(p, pi.maxValue, kAudioUnitScope_Input)};
    status = AudioUnitScheduleParameters(unit, badScope, 1);
    if (status != kAudioUnitErr_InvalidScope)
        check.fail("an event in the input scope = " + statusText(status) + ", expected InvalidScope");
    reads(p, pi, pMin, "after the input-scope event");

    // A ramp from maximum to maximum over 64 frames; the check expects it accepted while p keeps
    // reading its minimum.
    AudioUnitParameterEvent ramp{};
    ramp.scope = kAudioUnitScope_Global;
    ramp.parameter = p;
    ramp.eventType = kParameterEvent_Ramped;
    ramp.eventValues.ramp.startBufferOffset = 0;
    ramp.eventValues.ramp.durationInFrames = 64;
    ramp.eventValues.ramp.startValue = pi.maxValue;
    ramp.eventValues.ramp.endValue = pi.maxValue;
    status = AudioUnitScheduleParameters(unit, &ramp, 1);
    if (status != noErr)
        check.fail("a ramped event = " + statusText(status));
    reads(p, pi, pMin, "after a ramped event (ignored)");

    // A null list with a count of zero must succeed.
    status = AudioUnitScheduleParameters(unit, nullptr, 0);
    if (status != noErr)
        check.fail("no events = " + statusText(status));
    setParameter(unit, p, pOriginal);
    setParameter(unit, q, qOriginal);
}

// 9.
void Validator::checkStrings(Subject& subject)
{
    // Both conversion properties must answer GetPropertyInfo alike; InvalidProperty ends the check
    // with a note. Otherwise the current values of chosen parameters are converted to text and
    // back, the current-value text is asked without a value, and bad ids must be refused.
    Check check(report, subject.label + "string conversions");
    AudioUnit unit = subject.unit();
    const Facts& facts = subject.facts;
    if (facts.parameterCount == 0) {
        check.note("the plug-in has no parameters");
        return;
    }
    UInt32 size = 0;
    Boolean writable = 0;
    // size and writable are overwritten by the next call; only the statuses are compared.
    const OSStatus fromValueInfo = AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_ParameterStringFromValue, 0, 0,
                                                            &size, &writable);
    const OSStatus fromStringInfo = AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_ParameterValueFromString, 0, 0,
                                                             &size, &writable);
    if (fromValueInfo != fromStringInfo)
        check.fail("properties 33 and 38 answer differently: " + statusText(fromValueInfo) + " and " +
                   statusText(fromStringInfo));
    if (fromValueInfo == kAudioUnitErr_InvalidProperty) {
        check.note("not offered: the plug-in answers no extension messages");
        return;
    }
    if (fromValueInfo != noErr) {
        check.fail("GetPropertyInfo 33 = " + statusText(fromValueInfo));
        return;
    }

    // ok is false on an error status or when the returned string cannot be read, and status is
    // left for the caller to classify; the string is released whenever the call succeeded, even if
    // its text could not be read.
    auto toText = [&](AudioUnitParameterID id, const Float32* value, std::string& text, OSStatus& status) {
        AudioUnitParameterStringFromValue request{};
        request.inParamID = id;
        request.inValue = value;
        status = getValue(unit, kAudioUnitProperty_ParameterStringFromValue, kAudioUnitScope_Global, 0, request);
        const bool ok = status == noErr && textOf(request.outString, text);
        if (status == noErr && request.outString)
            CFRelease(request.outString);
        return ok;
    };
    // The request string is created and released around the call, and outValue is copied out
    // whatever the status, so callers look at the status first.
    auto toValue = [&](AudioUnitParameterID id, const std::string& text, Float32& value) {
        AudioUnitParameterValueFromString request{};
        request.inParamID = id;
        request.inString = CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
        const OSStatus status = getValue(unit, kAudioUnitProperty_ParameterValueFromString, kAudioUnitScope_Global, 0,
                                         request);
        CFRelease(request.inString);
        value = request.outValue;
        return status;
    };

    // Parameters whose values have texts first; then a few others.
    std::vector<AudioUnitParameterID> ids;
    // Up to six parameters flagged as having value texts come first, then the first other listed
    // ids fill up to nine; e.g. ten flagged ids give their first six plus the next three in list
    // order.
    for (AudioUnitParameterID id : facts.parameterList)
        if (facts.listed(id) && (facts.info.at(id).flags & kAudioUnitParameterFlag_ValuesHaveStrings))
            ids.push_back(id);
    if (ids.size() > 6)
        ids.resize(6);
    for (AudioUnitParameterID id : facts.parameterList)
        if (facts.listed(id) && ids.size() < 9 && std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(id);
    int converted = 0;
    for (AudioUnitParameterID id : ids) {
        const AudioUnitParameterInfo& info = facts.info.at(id);
        const bool hasTexts = info.flags & kAudioUnitParameterFlag_ValuesHaveStrings;
        Float32 value = 0;
        if (getParameter(unit, id, value) != noErr)
            continue;
        std::string text;
        OSStatus status = noErr;
        // InvalidProperty is only noted for a parameter not flagged as having texts; for a flagged
        // one, or any other error, it fails.
        if (!toText(id, &value, text, status)) {
            if (status == kAudioUnitErr_InvalidProperty && !hasTexts)
                check.note(format("parameter %u: the plug-in gives no text for %g", id, value));
            else
                check.fail(format("parameter %u: text of %g = %s", id, value, statusText(status).c_str()));
            continue;
        }
        if (text.empty() && hasTexts)
            check.fail(format("parameter %u: the text of %g is empty", id, value));
        // A leading space fails even though the text may still convert back.
        if (!text.empty() && text[0] == ' ')
            check.fail(format("parameter %u: the text \"%s\" starts with a space", id, text.c_str()));
        Float32 back = 0;
        status = toValue(id, text, back);
        if (status == kAudioUnitErr_InvalidProperty) {
            check.note(format("parameter %u: the plug-in reads no value from \"%s\"", id, text.c_str()));
            continue;
        }
        if (status != noErr) {
            check.fail(format("parameter %u: value of \"%s\" = %s", id, text.c_str(), statusText(status).c_str()));
            continue;
        }
        ++converted;
        // Failing the tolerance, a result is still accepted when its own text equals the first
        // text, which allows for rounding in the display; e.g. 0.3333 shown as "0.33" reads back
        // 0.33 and shows as "0.33" again.
        if (std::fabs(back - value) <= toleranceFor(info))
            continue;
        std::string again;
        if (toText(id, &back, again, status) && again == text)
            continue;
        check.fail(format("parameter %u: %g gives \"%s\", which reads back as %g (\"%s\")", id, value, text.c_str(),
                          back, again.c_str()));
    }
    // Without a value the plug-in's own text of the current value: no scaling
    // involved, so an unlisted parameter serves too.
    const AudioUnitParameterID shown = ids.empty() ? 0 : ids.front();
    std::string current;
    OSStatus status = noErr;
    // A failure here fails the check, unlike the InvalidProperty answers that were only noted
    // above.
    if (!toText(shown, nullptr, current, status))
        check.fail(format("parameter %u: text of the current value = %s", shown, statusText(status).c_str()));
    else
        check.note(format("parameter %u shows \"%s\"", shown, current.c_str()));
    check.note(format("%d parameters converted both ways", converted));

    // Both the first id past the count and the all-ones id must be refused in each direction; only
    // the statuses are compared, so toText's result is not used.
    const Float32 half = 0.5f;
    for (UInt32 id : {facts.parameterCount, 0xFFFFFFFFu}) {
        std::string text;
        toText(id, &half, text, status);
        if (status != kAudioUnitErr_InvalidParameter)
            check.fail(format("text for parameter %u = %s, expected InvalidParameter", id, statusText(status).c_str()));
        Float32 value = 0;
        status = toValue(id, "1", value);
        if (status != kAudioUnitErr_InvalidParameter)
            check.fail(
                format("value for parameter %u = %s, expected InvalidParameter", id, statusText(status).c_str()));
    }
}

} // namespace auval
