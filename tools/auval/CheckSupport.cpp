/*
 * Helpers shared by the validator's checks. They turn status codes, property ids, scopes and
 * four-character codes into report text, and run one risky call in a forked child to sort its
 * outcome into returned, crashed or hung. They also hold thin wrappers for parameter calls, host
 * callbacks that answer a fixed stopped 4/4 transport at 120 BPM, and property listeners that
 * append every call to the shared listenerCalls vector. The preset-dictionary helpers look up
 * CoreFoundation values by C string key.
 */
#include "tools/auval/CheckSupport.h"

#include "cf/CoreFoundation.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <thread>

namespace auval {

// SIGALRM is listed with the crash signals. isolate resets all of them to their defaults in the
// child, so a hang or crash ends that child and does not reach the parent's report handler.
const int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGALRM};
const std::size_t kFatalSignalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];

// ---- Text

std::string format(const char* fmt, ...)
{
    // Output longer than 1023 characters is cut off, since vsnprintf always ends the buffer with a
    // terminator.
    char buffer[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    return buffer;
}

// Known codes read "code (name)". noErr, badComponentSelector and badComponentInstance return
// fixed texts, the last two in hexadecimal. Any other code is shown only as its decimal number.
std::string statusText(OSStatus status)
{
    const char* name = nullptr;
    switch (status) {
    case noErr: return "0 (noErr)";
    case kAudioUnitErr_InvalidProperty: name = "InvalidProperty"; break;
    case kAudioUnitErr_InvalidParameter: name = "InvalidParameter"; break;
    case kAudioUnitErr_InvalidElement: name = "InvalidElement"; break;
    case kAudioUnitErr_InvalidScope: name = "InvalidScope"; break;
    case kAudioUnitErr_InvalidPropertyValue: name = "InvalidPropertyValue"; break;
    case kAudioUnitErr_CannotDoInCurrentContext: name = "CannotDoInCurrentContext"; break;
    case kAudioUnitErr_PropertyNotWritable: name = "PropertyNotWritable"; break;
    case kAudioUnitErr_Uninitialized: name = "Uninitialized"; break;
    case kAudioUnitErr_FormatNotSupported: name = "FormatNotSupported"; break;
    case kAudioUnitErr_NoConnection: name = "NoConnection"; break;
    case memFullErr: name = "memFullErr"; break;
    case paramErr: name = "paramErr"; break;
    case eofErr: name = "eofErr"; break;
    case fnfErr: name = "fnfErr"; break;
    case -32767: name = "an exception in the component"; break;
    case badComponentSelector: return "0x80008002 (badComponentSelector)";
    case badComponentInstance: return "0x80008001 (badComponentInstance)";
    default: return format("%d", int(status));
    }
    return format("%d (%s)", int(status), name);
}

// Joins the texts with " or ", for messages that accept several codes; an empty vector gives an
// empty string.
std::string statusList(const std::vector<OSStatus>& codes)
{
    std::string text;
    for (OSStatus code : codes)
        text += (text.empty() ? "" : " or ") + statusText(code);
    return text;
}

// Property ids outside this table read "unknown".
const char* propertyName(UInt32 id)
{
    switch (id) {
    case 0: return "ClassInfo";
    case 1: return "MakeConnection";
    case 2: return "SampleRate";
    case 3: return "ParameterList";
    case 4: return "ParameterInfo";
    case 8: return "StreamFormat";
    case 11: return "ElementCount";
    case 12: return "Latency";
    case 13: return "SupportedNumChannels";
    case 14: return "MaximumFramesPerSlice";
    case 16: return "ParameterValueStrings";
    case 20: return "TailTime";
    case 21: return "BypassEffect";
    case 22: return "LastRenderError";
    case 23: return "SetRenderCallback";
    case 24: return "FactoryPresets";
    case 27: return "HostCallbacks";
    case 28: return "CurrentPreset";
    case 30: return "ElementName";
    case 31: return "CocoaUI";
    case 33: return "ParameterStringFromValue";
    case 36: return "PresentPreset";
    case 38: return "ParameterValueFromString";
    case 1000: return "InstrumentCount";
    default: return "unknown";
    }
}

std::string scopeName(UInt32 scope)
{
    switch (scope) {
    case kAudioUnitScope_Global: return "global";
    case kAudioUnitScope_Input: return "input";
    case kAudioUnitScope_Output: return "output";
    case kAudioUnitScope_Part: return "part";
    // Scopes without a name are shown by number, as in "scope 7".
    default: return format("scope %u", scope);
    }
}

std::string at(UInt32 id, UInt32 scope, UInt32 element)
{
    return format("%u %s (%s, %u)", id, propertyName(id), scopeName(scope).c_str(), element);
}

// Reads the high byte first and replaces anything outside printable ASCII with '?'; for example
// 0x41420A44 gives "AB?D".
std::string fourCC(UInt32 code)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((code >> shift) & 0xFF);
        text += (c >= 32 && c < 127) ? c : '?';
    }
    return text;
}

// False for null, for a non-string, or when the conversion to UTF-8 fails, and text is left
// unchanged in those cases.
bool textOf(CFTypeRef value, std::string& text)
{
    if (!value || CFGetTypeID(value) != CFStringGetTypeID())
        return false;
    CFStringRef string = CFStringRef(value);
    // The +1 makes room for the terminator that CFStringGetCString writes.
    const CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
    std::string buffer(std::size_t(size), '\0');
    if (!CFStringGetCString(string, buffer.data(), size, kCFStringEncodingUTF8))
        return false;
    // Copying through c_str() stops at the first NUL, which drops the unused tail of the
    // worst-case buffer.
    text = buffer.c_str();
    return true;
}

// A null value is never of any type.
bool isA(CFTypeRef value, unsigned long type) { return value && CFGetTypeID(value) == type; }

bool contains(const std::vector<OSStatus>& codes, OSStatus code)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// ---- One call run in a child process, for calls that may well crash.

std::string Isolated::describe() const
{
    // Uses the kind first: only Returned shows status, and only Crashed shows signal.
    switch (kind) {
    case Returned: return statusText(status);
    case Crashed: return format("a crash (signal %d, %s)", signal, strsignal(signal));
    case Hung: return "no answer within 10 s";
    default: return "not run (fork failed)";
    }
}

// A failed pipe or fork returns the default NotRun result without running call.
Isolated isolate(const std::function<OSStatus()>& call)
{
    Isolated result;
    int fds[2];
    if (pipe(fds) != 0)
        return result;
    // Flushes every stdio stream so output still buffered in the parent is not written a second
    // time by the child.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return result;
    }
    if (pid == 0) {
        close(fds[0]);
        // The child drops the parent's handlers, so a fault or alarm kills it with that signal and
        // the parent can read the cause from waitpid.
        for (std::size_t i = 0; i < kFatalSignalCount; ++i)
            ::signal(kFatalSignals[i], SIG_DFL);
        // The child gets 10 s. The parent waits 12 s before SIGKILL, so an alarm that works is
        // seen as SIGALRM first.
        alarm(10);
        const OSStatus status = call();
        // If the status cannot be fully written the child exits with 3, and the parent then finds
        // no answer.
        if (write(fds[1], &status, sizeof status) != ssize_t(sizeof status))
            _exit(3);
        _exit(0);
    }
    // With the write end closed here, the read below sees end of file when the child dies without
    // writing, rather than blocking.
    close(fds[1]);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(12);
    bool killed = false;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            killed = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    OSStatus answer = 0;
    // The pipe is read only after the child has been reaped, so a written status is already there.
    const bool answered = read(fds[0], &answer, sizeof answer) == ssize_t(sizeof answer);
    close(fds[0]);
    if (answered) {
        result.kind = Isolated::Returned;
        result.status = answer;
    } else if (killed || (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)) {
        result.kind = Isolated::Hung;
    } else if (WIFSIGNALED(status)) {
        result.kind = Isolated::Crashed;
        result.signal = WTERMSIG(status);
    } else {
        // A normal exit with no status written, such as exit 3 or a call that ends the process
        // itself, counts as a crash with signal 0.
        result.kind = Isolated::Crashed;
    }
    return result;
}

// ---- Calls

OSStatus getParameter(AudioUnit unit, AudioUnitParameterID id, Float32& value, UInt32 scope)
{
    // value is preset to NaN, so a call that reports success without writing leaves a value no
    // comparison accepts.
    value = NAN;
    return AudioUnitGetParameter(unit, id, scope, 0, &value);
}

// Always element 0 and a buffer offset of 0 frames.
OSStatus setParameter(AudioUnit unit, AudioUnitParameterID id, Float32 value, UInt32 scope)
{
    return AudioUnitSetParameter(unit, id, scope, 0, value, 0);
}

bool isStepped(const AudioUnitParameterInfo& info)
{
    return info.unit == kAudioUnitParameterUnit_Indexed || info.unit == kAudioUnitParameterUnit_Boolean;
}

// Allows a ten-thousandth of the range plus a hundred-thousandth of the larger bound, never less
// than 1. Example: for 0..1 it is 1e-4 + 1e-5 = 1.1e-4; for -100..100 it is 0.02 + 0.001 = 0.021.
float toleranceFor(const AudioUnitParameterInfo& info)
{
    const float span = std::fabs(info.maxValue - info.minValue);
    const float magnitude = std::max({std::fabs(info.minValue), std::fabs(info.maxValue), 1.0f});
    return 1e-4f * span + 1e-5f * magnitude;
}

namespace {

// ---- Host callbacks handed to the component: real functions, since the
// plug-in may ask for the time through them.

OSStatus beatAndTempo(void*, Float64* beat, Float64* tempo)
{
    // Each output is written only when the component passed a pointer for it; here the beat is 0
    // and the tempo 120.
    if (beat)
        *beat = 0;
    if (tempo)
        *tempo = 120;
    return noErr;
}

// Answers a 4/4 bar at the down beat.
OSStatus musicalTimeLocation(void*, UInt32* toNextBeat, Float32* numerator, UInt32* denominator, Float64* downBeat)
{
    if (toNextBeat)
        *toNextBeat = 0;
    if (numerator)
        *numerator = 4;
    if (denominator)
        *denominator = 4;
    if (downBeat)
        *downBeat = 0;
    return noErr;
}

// Answers a stopped, non-cycling transport at sample 0.
OSStatus transportState(void*, Boolean* playing, Boolean* changed, Float64* sample, Boolean* cycling,
                        Float64* cycleStart, Float64* cycleEnd)
{
    if (playing)
        *playing = 0;
    if (changed)
        *changed = 0;
    if (sample)
        *sample = 0;
    if (cycling)
        *cycling = 0;
    if (cycleStart)
        *cycleStart = 0;
    if (cycleEnd)
        *cycleEnd = 0;
    return noErr;
}

// The later form adds only the recording flag and forwards everything else to transportState.
OSStatus transportState2(void* user, Boolean* playing, Boolean* recording, Boolean* changed, Float64* sample,
                         Boolean* cycling, Float64* cycleStart, Float64* cycleEnd)
{
    if (recording)
        *recording = 0;
    return transportState(user, playing, changed, sample, cycling, cycleStart, cycleEnd);
}

} // namespace

// Only the addresses matter; hostCallbacksWith and the listener checks pass them as distinct user
// pointers.
int userTokens[8];

// token must lie in 0..7, since it indexes userTokens. The record is zero-initialized, so any
// callback not set here stays null.
HostCallbacks40 hostCallbacksWith(int token)
{
    // Different tokens give records that differ in hostUserData, so each set hands the component a
    // new value.
    HostCallbacks40 callbacks{};
    callbacks.info.hostUserData = &userTokens[token];
    callbacks.info.beatAndTempoProc = beatAndTempo;
    callbacks.info.musicalTimeLocationProc = musicalTimeLocation;
    callbacks.info.transportStateProc = transportState;
    callbacks.transportState2 = transportState2;
    return callbacks;
}

// ---- Listeners

std::vector<ListenerCall> listenerCalls;

// Appends every call to listenerCalls. The checks clear the vector before each change they make,
// and count what arrives.
void propertyListener(void* refCon, AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                      AudioUnitElement element)
{
    listenerCalls.push_back({refCon, unit, id, scope, element});
}

// Forwards to propertyListener, so calls land in the same vector, while the distinct function
// address lets the unit register both for one property and one user pointer.
void otherPropertyListener(void* refCon, AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                           AudioUnitElement element)
{
    propertyListener(refCon, unit, id, scope, element);
}

// Does nothing and reports success; the checks use it only to fill and empty the unit's
// render-notification list.
OSStatus renderNotification(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32, AudioBufferList*)
{
    return noErr;
}

// ---- Preset dictionaries

CFNumberRef newNumber(SInt32 value) { return CFNumberCreate(nullptr, kCFNumberSInt32Type, &value); }

// False when the key is missing, the value is not a number, or it does not convert to SInt64. The
// value is only borrowed from dict, and the temporary key is released.
bool intOf(CFDictionaryRef dict, const char* key, SInt64& value)
{
    CFStringRef name = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
    CFTypeRef number = CFDictionaryGetValue(dict, name);
    CFRelease(name);
    return isA(number, CFNumberGetTypeID()) && CFNumberGetValue(CFNumberRef(number), kCFNumberSInt64Type, &value);
}

// Returns null for a missing key. The value is not retained, so it stays valid only while dict
// holds it.
CFTypeRef valueOf(CFDictionaryRef dict, const char* key)
{
    CFStringRef name = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
    CFTypeRef value = CFDictionaryGetValue(dict, name);
    CFRelease(name);
    return value;
}

} // namespace auval
