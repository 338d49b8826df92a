/*
 * Drives a fixed sequence of checks on one component, through Host, and reports each as a line. A
 * Check gathers problems, notes or a skip reason, and prints its verdict through Report once, on
 * finish or on destruction, and Report keeps the pass, fail and skip counts for the summary.
 * Report::guardAgainstCrashes is called first in run. It points file-level copies of those
 * counters and the running check's name, set by each Check's constructor, to where a signal
 * handler can reach them, so a crash or global timeout still prints a FAIL line and a summary. run
 * gates every other check on registration, runs most checks on one opened instance, closes it, and
 * then runs the optional two-instance pass and the host-wide timer check.
 */
#include "tools/auval/Checks.h"

#include "tools/auval/CheckSupport.h"
#include "cf/CoreFoundation.h"

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace auval {

namespace {

// ---- Crash and hang guard: the report's counts and the running check, kept
// where a signal handler can reach them.

int guardFd = 1;
// Holds the name of the check that is running, copied and cut to 255 characters by
// Report::setRunning, so the handler never touches a std::string.
char runningCheck[256] = "start";
// Null until guardAgainstCrashes points them at the report's counters; the handler reads 0 for any
// that is still null.
int* guardPassed = nullptr;
int* guardFailed = nullptr;
int* guardSkipped = nullptr;
unsigned guardTimeout = 0;

// Writes the whole text straight to the file descriptor, continuing after partial writes and
// giving up on the first error or zero-length write.
void writeText(const char* text)
{
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = write(guardFd, text, left);
        if (n <= 0)
            return;
        text += n;
        left -= std::size_t(n);
    }
}

// Runs once per process, since SA_RESETHAND restores the default action and a second fault inside
// the handler ends the process.
void onFatalSignal(int signal)
{
    // The process ends here; formatting is the last thing it does.
    char line[512];
    if (signal == SIGALRM)
        std::snprintf(line, sizeof line, "FAIL %s: timed out after %u s\n", runningCheck, guardTimeout);
    else
        std::snprintf(line, sizeof line, "FAIL %s: crashed (signal %d, %s)\n", runningCheck, signal, strsignal(signal));
    writeText(line);
    // The check that was running counts as one more failure. Example: 5 passed and 1 failed before
    // a crash prints "5 passed, 2 failed".
    const int skipped = guardSkipped ? *guardSkipped : 0;
    if (skipped > 0)
        std::snprintf(line, sizeof line, "%d passed, %d failed, %d skipped\n", guardPassed ? *guardPassed : 0,
                      (guardFailed ? *guardFailed : 0) + 1, skipped);
    else
        std::snprintf(line, sizeof line, "%d passed, %d failed\n", guardPassed ? *guardPassed : 0,
                      (guardFailed ? *guardFailed : 0) + 1);
    writeText(line);
    // _exit leaves out stdio flushing and exit handlers, which could themselves fault in a broken
    // process.
    _exit(1);
}

} // namespace

// ---- Report and Check

Report::Report(int fd, bool verbose) : out(fdopen(fd, "w")), verbose(verbose)
{
    // When fdopen fails, the report falls back to stdout.
    if (!out)
        out = stdout;
    // Line buffering, together with the fflush in print, keeps the FILE output ahead of the
    // handler's raw writes to the same descriptor.
    setvbuf(out, nullptr, _IOLBF, 0);
    // The crash handler writes to the same descriptor as the report.
    guardFd = fileno(out);
}

void Report::setRunning(const std::string& name)
{
    std::snprintf(runningCheck, sizeof runningCheck, "%s", name.c_str());
}

// The alarm covers the whole run, not one check, and run cancels it with alarm(0) before the
// summary.
void Report::guardAgainstCrashes(unsigned timeoutSeconds)
{
    guardPassed = &passed;
    guardFailed = &failed;
    guardSkipped = &skipped;
    guardTimeout = timeoutSeconds;
    struct sigaction action
    {
    };
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (std::size_t i = 0; i < kFatalSignalCount; ++i)
        sigaction(kFatalSignals[i], &action, nullptr);
    if (timeoutSeconds > 0)
        alarm(timeoutSeconds);
}

// Example: five problems print "FAIL name: p1; p2; p3 (and 2 more)", and with verbose on, all five
// follow, one per line. Three or fewer are shown only on the line itself.
void Report::print(const char* verdict, const std::string& name, const std::vector<std::string>& problems,
                   const std::vector<std::string>& notes)
{
    // The line names the first few problems; -v lists every one below it.
    std::string line = std::string(verdict) + " " + name;
    if (!problems.empty()) {
        const std::size_t shown = std::min<std::size_t>(problems.size(), 3);
        line += ": ";
        for (std::size_t i = 0; i < shown; ++i)
            line += (i ? "; " : "") + problems[i];
        if (shown < problems.size())
            line += format(" (and %zu more)", problems.size() - shown);
    }
    std::fprintf(out, "%s\n", line.c_str());
    if (verbose) {
        if (problems.size() > 3)
            for (const std::string& problem : problems)
                std::fprintf(out, "    - %s\n", problem.c_str());
        for (const std::string& note : notes)
            std::fprintf(out, "    note: %s\n", note.c_str());
    }
    std::fflush(out);
    // Only "PASS" and "FAIL" are counted as such, and any other verdict counts as skipped.
    if (std::strcmp(verdict, "PASS") == 0)
        ++passed;
    else if (std::strcmp(verdict, "FAIL") == 0)
        ++failed;
    else
        ++skipped;
}

void Report::summary()
{
    if (skipped > 0)
        std::fprintf(out, "%d passed, %d failed, %d skipped\n", passed, failed, skipped);
    else
        std::fprintf(out, "%d passed, %d failed\n", passed, failed);
    std::fflush(out);
}

Check::Check(Report& report, std::string name) : report(report), name(std::move(name))
{
    // Marks this check as running for the crash handler before any of its calls are made.
    report.setRunning(this->name);
}

// Printing from the destructor means a check reports even when its function returns early.
Check::~Check() { finish(); }

void Check::fail(std::string problem) { problems.push_back(std::move(problem)); }
void Check::note(std::string text) { notes.push_back(std::move(text)); }
// A skip reason is used only if no problem was recorded; any failure turns the check into FAIL.
void Check::skip(std::string why) { skipped = std::move(why); }

// Runs once, whether it is called explicitly or by the destructor, because done is set first.
void Check::finish()
{
    if (done)
        return;
    done = true;
    // The skip reason goes in as the single problem, so it appears after the colon on the SKIP
    // line.
    if (!skipped.empty() && problems.empty())
        report.print("SKIP", name, {skipped}, notes);
    else
        report.print(problems.empty() ? "PASS" : "FAIL", name, problems, notes);
}

// Properties that learn never probed read Unknown, not No.
Presence Facts::has(UInt32 property) const
{
    auto it = presence.find(property);
    return it == presence.end() ? Presence::Unknown : it->second;
}

// ---- Validator

Validator::Validator(Host& host, const Options& options, Report& report) : host(host), options(options), report(report)
{
}

int Validator::run()
{
    // Installed before anything calls into the component, so that even the first call is covered.
    report.guardAgainstCrashes(options.timeoutSeconds);
    // Without the entry no instance can be made, so only the summary follows.
    if (checkRegistration()) {
        checkCanDo();
        checkOpenClose();
        checkClosedInstance();

        std::unique_ptr<Instance> owner;
        Subject main;
        // Every check in this block shares the one instance, in this order, and pause runs between
        // the groups.
        if (openSubject(main, owner, "")) {
            learn(main);
            checkBadCalls(main);
            pause();

            checkPropertyTable({&main}, "properties: table");
            checkUnknownProperties(main);
            checkElementCounts(main);
            checkPropertyValues(main);
            checkMaximumFrames(main);
            checkHostCallbacks(main);
            checkBypass(main);
            checkPresets(main);
            checkClassInfo(main);
            pause();

            checkParameterInfo(main);
            checkParameterErrors(main);
            checkParameterRoundTrip({&main}, "parameters: round trip");
            checkSchedule(main);
            pause();

            checkPropertyListeners(main);
            checkListenerLimit(main);
            checkRenderNotify(main);
            pause();

            checkReset(main);
            checkInitialize(main);
            pause();

            checkFormats(main);
            checkSampleRate(main);
            pause();
            checkRenderSlices(main);
            checkRenderErrors(main);
            checkSilence(main);
            checkNote(main);
            checkRepeatedTimeStamp(main);
            checkMidiQueue(main);
            checkRenderNotifications(main);
            checkMusicalTime(main);
            pause();

            checkPresetRoundTrip(main);
            checkFactoryPresets(main);
            checkHostilePresets(main);
            pause();

            checkStrings(main);
            pause();
            checkView(main);
            pause();
            // The main instance is closed by this check, not by owner going out of scope.
            checkClose(main, "close");
        }
        if (options.interleave)
            checkInterleaved();
        checkTimers();
    }
    report.setRunning("summary");
    alarm(0);
    report.summary();
    // The exit status is 0 only when report.allPassed says so, and 1 otherwise.
    return report.allPassed() ? 0 : 1;
}

// Success needs both noErr and instance storage. On failure it prints one FAIL check named label +
// "open" and closes the instance, while owner still holds it.
bool Validator::openSubject(Subject& subject, std::unique_ptr<Instance>& owner, const std::string& label)
{
    owner = host.makeInstance();
    subject.instance = owner.get();
    subject.label = label;
    const OSStatus status = host.open(*owner);
    if (status == noErr && owner->record.storage)
        return true;
    // With label "A: " the check reads "A: open".
    Check check(report, label.empty() ? "open" : label + "open");
    check.fail("OpenComponentInstance = " + statusText(status) +
               (owner->record.storage ? "" : ", no instance storage") +
               "; the checks that need an instance are left out");
    host.close(*owner);
    return false;
}

// 1.
bool Validator::checkRegistration()
{
    Check check(report, "registration");
    const Bundle& bundle = host.bundle();
    const Registration& reg = bundle.registration;
    // Every problem found while reading the registration becomes a separate failure.
    for (const std::string& problem : reg.problems)
        check.fail(problem);
    if (!reg.factoryFunction.empty() && !bundle.entry)
        check.fail("the entry \"" + reg.factoryFunction + "\" is not exported by " + bundle.modulePath);
    if (!reg.viewFactoryFunction.empty() && !bundle.viewEntry)
        check.fail("the view entry \"" + reg.viewFactoryFunction + "\" is not exported by " + bundle.modulePath);
    check.note(format("%s %s %s \"%s\" version %lld (0x%llx)", reg.type.c_str(), reg.subtype.c_str(),
                      reg.manufacturer.c_str(), reg.name.c_str(), reg.version, reg.version));
    std::string found;
    // Only records which of these names the module exports, as a note; none of them is required.
    for (const char* name : {"VSTPluginMain", "main", "TandemEntry", "TandemViewEntry"})
        if (dlsym(bundle.module, name))
            found += std::string(found.empty() ? "" : ", ") + name;
    check.note("the executable exports " + (found.empty() ? std::string("none of the usual entries") : found));
    // Printed here, since the return value below is all run needs.
    check.finish();
    return bundle.entry != nullptr;
}

// 2.
void Validator::checkCanDo()
{
    // Every selector in yes must answer 1 and every one in no must answer 0, both before open and
    // after it.
    const SInt16 yes[] = {1, 2, 3, 4, 5, 6, 7, 9, 10, 14, 15, 16, 17, 18, 257, -1, -2, -3, -4};
    const SInt16 no[] = {0, 8, 11, 12, 13, 19, 20, 256};
    auto answers = [&](AudioUnit unit, const char* state, Check& check) {
        for (SInt16 selector : yes) {
            const ComponentResult answer = CallComponentCanDo(unit, selector);
            if (answer != 1)
                check.fail(format("%s: can-do %d = %d, expected 1", state, selector, int(answer)));
        }
        for (SInt16 selector : no) {
            const ComponentResult answer = CallComponentCanDo(unit, selector);
            if (answer != 0)
                check.fail(format("%s: can-do %d = %d, expected 0", state, selector, int(answer)));
        }
    };
    // Read once, and used by the version check below.
    const long long registered = host.bundle().registration.version;
    {
        Check check(report, "can-do");
        // Asked on a record that was never opened, which must already answer can-do.
        auto closed = host.makeInstance();
        answers(closed->unit(), "before open", check);
        auto open = host.makeInstance();
        if (host.open(*open) == noErr) {
            answers(open->unit(), "open", check);
            const CloseResult closedResult = host.close(*open);
            if (closedResult.status != noErr)
                check.fail("close = " + statusText(closedResult.status));
        } else {
            // A failed open still gets closed so the host can clear its records; the check is not
            // failed, and a note says what was left out.
            host.close(*open);
            check.note("the instance did not open; only the unopened record was asked");
        }
    }
    {
        Check check(report, "version");
        auto record = host.makeInstance();
        const ComponentResult version = CallComponentVersion(record->unit());
        // Either a signed or an unsigned 32-bit reading of the answer may match. Example: an
        // answer of -1 matches a registered 4294967295 through the UInt32 cast.
        if ((long long)(version) != registered && (long long)(UInt32(version)) != registered)
            check.fail(format("CallComponentVersion = %d (0x%x), the registration says %lld", int(version),
                              unsigned(version), registered));
    }
}

// 3.
void Validator::checkOpenClose()
{
    Check check(report, "open/close");
    check.note(format("%d times", options.repeat));
    // Each round uses a fresh instance, and all problems gather in one check.
    for (int round = 0; round < options.repeat; ++round) {
        auto instance = host.makeInstance();
        const OSStatus status = host.open(*instance);
        if (status != noErr) {
            check.fail(format("open %d = %s", round + 1, statusText(status).c_str()));
            const CloseResult closed = host.close(*instance);
            if (!closed.timersLeft.empty())
                check.fail(format("open %d failed and left %zu timers installed", round + 1, closed.timersLeft.size()));
            // A failed open skips the timer and close checks for that round, and only timers left
            // behind are reported.
            continue;
        }
        if (!instance->record.storage)
            check.fail(format("open %d: no instance storage after open", round + 1));
        const std::vector<Timer> timers = host.timersOf(instance.get());
        // Timers are listed, and the idle timer required, only in the first round.
        if (round == 0) {
            for (const Timer& timer : timers)
                check.note(format("timer installed: first after %g s, then every %g s", timer.delay, timer.interval));
            const bool idle = std::any_of(timers.begin(), timers.end(), [](const Timer& timer) {
                // Both the first delay and the interval must be 0.025 s, within 1e-6.
                return std::fabs(timer.delay - 0.025) < 1e-6 && std::fabs(timer.interval - 0.025) < 1e-6;
            });
            if (!idle)
                check.fail("no idle timer of 0.025 s / 0.025 s installed at open");
        }
        // Pumps for 0.1 s so installed timers fire at least once while the instance is open.
        host.pump(0.1);
        const CloseResult closed = host.close(*instance);
        if (closed.status != noErr)
            check.fail(format("close %d = %s", round + 1, statusText(closed.status).c_str()));
        if (!closed.storageCleared)
            check.fail(format("close %d left the instance storage set", round + 1));
        if (!closed.timersLeft.empty())
            check.fail(format("close %d left %zu timers installed", round + 1, closed.timersLeft.size()));
        if (instance->heard.misrouted)
            check.fail(format("open %d: %d notifications named another unit", round + 1, instance->heard.misrouted));
    }
}

// After a close, calls through the same record must answer badComponentSelector, can-do must still
// answer 1, and a second close must answer noErr.
void Validator::checkClosedInstance()
{
    Check check(report, "closed instance");
    auto instance = host.makeInstance();
    if (host.open(*instance) != noErr) {
        host.close(*instance);
        check.fail("the instance did not open");
        return;
    }
    host.close(*instance);
    AudioUnit unit = instance->unit();
    UInt32 value = 0;
    UInt32 size = sizeof value;
    OSStatus status = AudioUnitGetProperty(unit, kAudioUnitProperty_ElementCount, kAudioUnitScope_Output, 0, &value,
                                           &size);
    if (status != badComponentSelector)
        check.fail("GetProperty on a closed instance = " + statusText(status) + ", expected badComponentSelector");
    status = AudioUnitInitialize(unit);
    if (status != badComponentSelector)
        check.fail("Initialize on a closed instance = " + statusText(status) + ", expected badComponentSelector");
    status = AudioUnitSetParameter(unit, 0, kAudioUnitScope_Global, 0, 0.5f, 0);
    if (status != badComponentSelector)
        check.fail("SetParameter on a closed instance = " + statusText(status) + ", expected badComponentSelector");
    const ComponentResult canDo = CallComponentCanDo(unit, kAudioUnitGetPropertySelect);
    if (canDo != 1)
        check.fail(format("can-do 4 on a closed instance = %d, expected 1", int(canDo)));
    status = aucall::call(unit, kComponentCloseSelect, unit);
    if (status != noErr)
        check.fail("a second close = " + statusText(status) + ", expected 0");
}

// 4.
void Validator::checkBadCalls(Subject& subject)
{
    // The entry point and storage are taken from the unit so calls can bypass the host-side
    // helpers.
    AudioUnit unit = subject.unit();
    ComponentRoutineProcPtr entry = unit->entry;
    Handle storage = unit->storage;
    {
        Check check(report, "bad calls: null parameter block");
        // Called once with the real storage and once with none. Either way, a crash or hang fails,
        // and so does an answer of 0.
        for (Handle given : {storage, Handle(nullptr)}) {
            // Each risky call runs in a child, so a crash marks only this case.
            const Isolated result = isolate([&] { return entry(nullptr, given); });
            const char* with = given ? "with the instance storage" : "without storage";
            if (result.kind != Isolated::Returned)
                check.fail(format("the entry with a null block %s: %s", with, result.describe().c_str()));
            else if (result.status == noErr)
                check.fail(format("the entry with a null block %s answered 0", with));
        }
    }
    {
        Check check(report, "bad calls: unknown selectors");
        for (SInt16 selector : {SInt16(0), SInt16(8), SInt16(11), SInt16(12), SInt16(13), SInt16(0x13), SInt16(0x14),
                                SInt16(0x15), SInt16(0x55), SInt16(0x100), SInt16(0x102), SInt16(0x105), SInt16(0x301),
                                SInt16(0x7FFF), SInt16(-5), SInt16(-8)}) {
            // Not isolated, since an unknown selector must be refused without crashing.
            const ComponentResult answer = aucall::call(unit, selector, unit);
            if (answer != badComponentSelector)
                check.fail(format("selector %d = %s, expected badComponentSelector", int(selector),
                                  statusText(answer).c_str()));
        }
    }
    {
        Check check(report, "bad calls: short parameter block");
        UInt32 value = 0;
        UInt32 size = sizeof value;
        // slots is how many the selector takes and given how many the block claims; the block
        // always holds every argument.
        const struct
        {
            const char* what;
            SInt16 selector;
            int slots, given;
        } cases[] = {{"GetProperty with 5 of its 6 slots", kAudioUnitGetPropertySelect, 6, 5},
                     {"GetProperty with no slots", kAudioUnitGetPropertySelect, 6, 0},
                     {"SetParameter with 3 of its 6 slots", kAudioUnitSetParameterSelect, 6, 3},
                     {"Initialize with no slots", kAudioUnitInitializeSelect, 1, 0}};
        for (const auto& test : cases) {
            const Isolated result = isolate([&] {
                // The block is built inside the child, so value and size are written only in the
                // child's copy of memory.
                RawBlock block(test.selector);
                if (test.selector == kAudioUnitGetPropertySelect)
                    block.arguments(unit, UInt32(kAudioUnitProperty_ElementCount), UInt32(kAudioUnitScope_Output),
                                    UInt32(0), static_cast<void*>(&value), &size);
                else if (test.selector == kAudioUnitSetParameterSelect)
                    block.arguments(unit, UInt32(0), UInt32(kAudioUnitScope_Global), UInt32(0), 0.5f, UInt32(0));
                else
                    block.arguments(unit);
                // Overrides the size that arguments wrote. Example: 5 of 6 slots with an 8-byte
                // long gives paramSize 40 in place of 48.
                block.get()->paramSize = UInt8(test.given * sizeof(long));
                return entry(block.get(), storage);
            });
            if (result.kind != Isolated::Returned)
                check.fail(format("%s: %s", test.what, result.describe().c_str()));
            else if (result.status == noErr)
                check.fail(format("%s answered 0, expected an error", test.what));
        }
    }
    {
        Check check(report, "bad calls: null size pointer");
        // Runs GetProperty 11 once with a data pointer and once without; with a null size pointer,
        // both must end in an error, not noErr.
        for (bool withData : {true, false}) {
            const Isolated result = isolate([&] {
                UInt32 value = 0;
                return AudioUnitGetProperty(unit, kAudioUnitProperty_ElementCount, kAudioUnitScope_Output, 0,
                                            withData ? &value : nullptr, nullptr);
            });
            const char* what = withData ? "GetProperty 11 with data and a null size pointer"
                                        : "GetProperty 11 with neither data nor size pointer";
            if (result.kind != Isolated::Returned)
                check.fail(format("%s: %s", what, result.describe().c_str()));
            else if (result.status == noErr)
                check.fail(format("%s answered 0, expected an error", what));
        }
    }
}

// What the instance says about its buses, parameters and optional properties.
void Validator::learn(Subject& subject)
{
    AudioUnit unit = subject.unit();
    Facts& facts = subject.facts;
    // Resets every fact, so nothing from an earlier learn stays behind.
    facts = Facts{};
    UInt32 count = 0;
    // A bus count that cannot be read keeps the default from Facts.
    if (getValue(unit, kAudioUnitProperty_ElementCount, kAudioUnitScope_Input, 0, count) == noErr)
        facts.inputBuses = count;
    if (getValue(unit, kAudioUnitProperty_ElementCount, kAudioUnitScope_Output, 0, count) == noErr)
        facts.outputBuses = count;

    // The plug-in's parameter count is where ParameterInfo stops answering.
    for (UInt32 element = 0; element < (1u << 20); ++element) {
        // Probes elements 0, 1, 2 and so on, and stops at the first one that fails, so a gap in
        // the numbering ends the count there. The scan stops at 2^20 elements at most.
        AudioUnitParameterInfo info{};
        if (getValue(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, element, info) != noErr)
            break;
        facts.parameterCount = element + 1;
    }

    UInt32 size = 0;
    Boolean writable = 0;
    // The list is read only when its size is a whole number of 4-byte ids and holds at most 4096
    // of them.
    if (AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, &size, &writable) ==
            noErr &&
        size % 4 == 0 && size <= 4 * 4096) {
        std::vector<AudioUnitParameterID> ids(size / 4);
        UInt32 got = size;
        // A size of 0 gives an empty list without a Get call. A Get that returns fewer bytes keeps
        // only those: size 12 with got 8 keeps 2 ids.
        if (size == 0 || AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0,
                                              ids.data(), &got) == noErr)
            facts.parameterList.assign(ids.begin(), ids.begin() + std::min<UInt32>(got, size) / 4);
    }
    for (AudioUnitParameterID id : facts.parameterList) {
        AudioUnitParameterInfo info{};
        // Info is kept only for listed ids below the probed count, and facts.info holds no entry
        // for the others.
        if (id < facts.parameterCount &&
            getValue(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, id, info) == noErr)
            facts.info[id] = info;
    }

    // noErr means Yes and InvalidProperty means No; any other status leaves the question Unknown.
    auto presenceOf = [&](UInt32 id, UInt32 scope) {
        UInt32 infoSize = 0;
        Boolean isWritable = 0;
        const OSStatus status = AudioUnitGetPropertyInfo(unit, id, scope, 0, &infoSize, &isWritable);
        if (status == noErr)
            return Presence::Yes;
        return status == kAudioUnitErr_InvalidProperty ? Presence::No : Presence::Unknown;
    };
    for (UInt32 id : {13u, 20u, 21u, 24u, 31u})
        facts.presence[id] = presenceOf(id, kAudioUnitScope_Global);
    const Presence inputName = presenceOf(kAudioUnitProperty_ElementName, kAudioUnitScope_Input);
    const Presence outputName = presenceOf(kAudioUnitProperty_ElementName, kAudioUnitScope_Output);
    // ElementName reads No only when both scopes answer No, and any other pair, Unknown included,
    // reads Yes.
    facts.presence[30] = inputName == Presence::No && outputName == Presence::No ? Presence::No : Presence::Yes;
    // These two are probed only when there are parameters, and otherwise stay Unknown.
    for (UInt32 id : {33u, 38u})
        facts.presence[id] = facts.parameterCount > 0 ? presenceOf(id, kAudioUnitScope_Global) : Presence::Unknown;
    // channelConfigSize receives the size that GetPropertyInfo reports.
    if (facts.has(13) == Presence::Yes)
        AudioUnitGetPropertyInfo(unit, 13, kAudioUnitScope_Global, 0, &facts.channelConfigSize, &writable);
    if (facts.has(24) == Presence::Yes) {
        CFArrayRef presets = nullptr;
        // The array is released whatever its type; the count is kept only when it really is an
        // array.
        if (getValue(unit, kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global, 0, presets) == noErr && presets) {
            if (isA(presets, CFArrayGetTypeID()))
                facts.factoryPresetCount = UInt32(CFArrayGetCount(presets));
            CFRelease(presets);
        }
    }
}

// 7.
void Validator::checkPropertyListeners(Subject& subject)
{
    Check check(report, subject.label + "listeners: property");
    AudioUnit unit = subject.unit();
    Notifications& heard = subject.instance->heard;
    const UInt32 id = kAudioUnitProperty_HostCallbacks;
    // Tokens 2 to 7 rotate, so each set hands over a different hostUserData and is a real change
    // of property 27.
    int next = 2;
    auto change = [&]() {
        const HostCallbacks40 callbacks = hostCallbacksWith(next);
        next = next == 7 ? 2 : next + 1;
        return AudioUnitSetProperty(unit, id, kAudioUnitScope_Global, 0, &callbacks, 40);
    };
    auto add = [&](AudioUnitPropertyID property, AudioUnitPropertyListenerProc proc, void* user) {
        const OSStatus status = AudioUnitAddPropertyListener(unit, property, proc, user);
        if (status != noErr)
            check.fail(format("AddPropertyListener %u = %s", property, statusText(status).c_str()));
    };
    // Any status other than noErr fails the check, including when nothing was registered.
    auto remove = [&](AudioUnitPropertyID property, AudioUnitPropertyListenerProc proc, void* user) {
        const OSStatus status = AudioUnitRemovePropertyListenerWithUserData(unit, property, proc, user);
        if (status != noErr)
            check.fail(format("RemovePropertyListenerWithUserData %u = %s", property, statusText(status).c_str()));
    };
    void* a = &userTokens[0];
    void* b = &userTokens[1];

    // A listens to 27 and b to MaximumFramesPerSlice, so one set of 27 must call only the first.
    add(id, propertyListener, a);
    add(kAudioUnitProperty_MaximumFramesPerSlice, propertyListener, b);
    listenerCalls.clear();
    // The event count is saved: with a listener in place, a change must reach the listener and not
    // the host's event count.
    int events = heard.changesOf(id);
    OSStatus status = change();
    if (status != noErr)
        check.fail("setting HostCallbacks = " + statusText(status));
    if (listenerCalls.size() != 1)
        check.fail(format("a change of property 27 called %zu listeners, expected 1", listenerCalls.size()));
    else if (listenerCalls[0].refCon != a || listenerCalls[0].unit != unit || listenerCalls[0].id != id ||
             listenerCalls[0].scope != kAudioUnitScope_Global || listenerCalls[0].element != 0)
        check.fail(format("the listener was called with (%s user, %s unit, %u, %u, %u), expected (its user, the unit, "
                          "27, 0, 0)",
                          listenerCalls[0].refCon == a ? "its" : "another",
                          listenerCalls[0].unit == unit ? "the" : "another", listenerCalls[0].id,
                          listenerCalls[0].scope, listenerCalls[0].element));
    if (heard.changesOf(id) != events)
        check.fail("with listeners registered the change was also posted as an event");

    // Registration order.
    add(id, otherPropertyListener, b);
    listenerCalls.clear();
    // Two listeners on 27 must both be called, a before b, as they were added.
    change();
    if (listenerCalls.size() != 2 || listenerCalls[0].refCon != a || listenerCalls[1].refCon != b)
        check.fail(format("two listeners for 27: %zu calls, expected 2 in registration order", listenerCalls.size()));
    remove(id, otherPropertyListener, b);

    remove(id, propertyListener, a);
    listenerCalls.clear();
    // With a listener left only on MaximumFramesPerSlice, a change of 27 calls nobody and still
    // posts no event.
    change();
    if (!listenerCalls.empty())
        check.fail(format("after removal the listener was still called %zu times", listenerCalls.size()));
    if (heard.changesOf(id) != events)
        check.fail("with a listener left for another property the change was posted as an event");

    remove(kAudioUnitProperty_MaximumFramesPerSlice, propertyListener, b);
    // Removing a listener that is already gone must still answer noErr, or remove fails the check.
    remove(id, propertyListener, a); // nothing left to remove
    listenerCalls.clear();
    events = heard.changesOf(id);
    // With no listener left on any property, one change must post exactly one event.
    change();
    if (!listenerCalls.empty())
        check.fail("a removed listener was called");
    if (heard.changesOf(id) != events + 1)
        check.fail("with no listener at all the change was not posted as one event");
}

void Validator::checkListenerLimit(Subject& subject)
{
    Check check(report, subject.label + "listeners: limit");
    AudioUnit unit = subject.unit();
    const UInt32 id = kAudioUnitProperty_HostCallbacks;
    void* c = &userTokens[2];
    // The same proc and user pointer are added 128 times, and all must succeed; the 129th must
    // answer memFullErr. If it was accepted anyway, it is removed again.
    auto fill = [&](const char* round) {
        for (int i = 0; i < 128; ++i) {
            const OSStatus status = AudioUnitAddPropertyListener(unit, id, propertyListener, c);
            if (status != noErr) {
                check.fail(format("%s: listener %d = %s", round, i + 1, statusText(status).c_str()));
                return;
            }
        }
        const OSStatus status = AudioUnitAddPropertyListener(unit, id, propertyListener, c);
        if (status != memFullErr)
            check.fail(format("%s: listener 129 = %s, expected memFullErr", round, statusText(status).c_str()));
        if (status == noErr)
            AudioUnitRemovePropertyListenerWithUserData(unit, id, propertyListener, c);
    };
    fill("first round");
    listenerCalls.clear();
    const HostCallbacks40 callbacks = hostCallbacksWith(3);
    // All 128 duplicates must be called for one change.
    AudioUnitSetProperty(unit, id, kAudioUnitScope_Global, 0, &callbacks, 40);
    if (listenerCalls.size() != 128)
        check.fail(format("a change reached %zu of 128 listeners", listenerCalls.size()));
    // One removal takes every duplicate, so 128 fit again.
    AudioUnitRemovePropertyListenerWithUserData(unit, id, propertyListener, c);
    // One removal is expected to take every duplicate, so a later change must call nobody.
    listenerCalls.clear();
    const HostCallbacks40 other = hostCallbacksWith(4);
    AudioUnitSetProperty(unit, id, kAudioUnitScope_Global, 0, &other, 40);
    if (!listenerCalls.empty())
        check.fail(format("after one removal %zu duplicates were still called", listenerCalls.size()));
    // Filling again proves the 128 places were freed.
    fill("after one removal");
    AudioUnitRemovePropertyListenerWithUserData(unit, id, propertyListener, c);
}

void Validator::checkRenderNotify(Subject& subject)
{
    Check check(report, subject.label + "listeners: render notify");
    AudioUnit unit = subject.unit();
    void* c = &userTokens[3];
    void* d = &userTokens[4];
    // Stops at the first failing add and returns false, so the probe for the one-too-many is left
    // out.
    auto fill = [&](int count, void* user, const char* round) {
        for (int i = 0; i < count; ++i) {
            const OSStatus status = AudioUnitAddRenderNotify(unit, renderNotification, user);
            if (status != noErr) {
                check.fail(format("%s: render notification %d = %s", round, i + 1, statusText(status).c_str()));
                return false;
            }
        }
        return true;
    };
    // Three duplicates and one other; removing the duplicates once must free three places.
    fill(3, c, "duplicates");
    // Now 3 c and 1 d, four in all; removing c once must leave only d.
    fill(1, d, "another");
    OSStatus status = AudioUnitRemoveRenderNotify(unit, renderNotification, c);
    if (status != noErr)
        check.fail("RemoveRenderNotify = " + statusText(status));
    // With d kept, 127 c make 128, and the 129th must answer memFullErr.
    if (fill(127, c, "after removing the duplicates")) {
        status = AudioUnitAddRenderNotify(unit, renderNotification, c);
        if (status != memFullErr)
            check.fail("render notification 129 = " + statusText(status) + ", expected memFullErr");
    }
    // Removes every c again, so d stays alone and the next round expects the same 127 places.
    AudioUnitRemoveRenderNotify(unit, renderNotification, c);
    // The other one stayed: 127 more fit, the 128th of the new ones does not.
    if (fill(127, c, "with the other one kept")) {
        status = AudioUnitAddRenderNotify(unit, renderNotification, c);
        if (status != memFullErr)
            check.fail("with the other one kept, one more = " + statusText(status) +
                       ", expected memFullErr (was the other removed too?)");
    }
    AudioUnitRemoveRenderNotify(unit, renderNotification, c);
    AudioUnitRemoveRenderNotify(unit, renderNotification, d);
    // d is already gone, and removing it again must still answer noErr.
    status = AudioUnitRemoveRenderNotify(unit, renderNotification, d);
    if (status != noErr)
        check.fail("removing a notification not registered = " + statusText(status));
}

// 8.
void Validator::checkReset(Subject& subject)
{
    Check check(report, subject.label + "reset");
    AudioUnit unit = subject.unit();
    // Global scope must accept Reset on elements 0 and 1.
    for (UInt32 element : {0u, 1u}) {
        const OSStatus status = AudioUnitReset(unit, kAudioUnitScope_Global, element);
        if (status != noErr)
            check.fail(format("Reset (global, %u) = %s", element, statusText(status).c_str()));
    }
    // Any other scope must be refused with InvalidScope.
    for (UInt32 scope : {kAudioUnitScope_Input, kAudioUnitScope_Output, kAudioUnitScope_Part}) {
        const OSStatus status = AudioUnitReset(unit, scope, 0);
        if (status != kAudioUnitErr_InvalidScope)
            check.fail(
                format("Reset (%s) = %s, expected InvalidScope", scopeName(scope).c_str(), statusText(status).c_str()));
    }
}

void Validator::checkInitialize(Subject& subject)
{
    Check check(report, subject.label + "initialize/uninitialize");
    AudioUnit unit = subject.unit();
    // Every step must answer noErr, including a repeated Initialize and a repeated Uninitialize.
    auto expectNoErr = [&](OSStatus status, const char* what) {
        if (status != noErr)
            check.fail(std::string(what) + " = " + statusText(status));
    };
    expectNoErr(AudioUnitInitialize(unit), "Initialize");
    expectNoErr(AudioUnitInitialize(unit), "a second Initialize");
    // Lets timers run while the unit is initialized.
    host.pump(0.05);
    expectNoErr(AudioUnitReset(unit, kAudioUnitScope_Global, 0), "Reset while initialized");
    expectNoErr(AudioUnitUninitialize(unit), "Uninitialize");
    expectNoErr(AudioUnitUninitialize(unit), "a second Uninitialize");
    expectNoErr(AudioUnitInitialize(unit), "Initialize after Uninitialize");
    expectNoErr(AudioUnitUninitialize(unit), "Uninitialize again");
}

// 11.
void Validator::checkInterleaved()
{
    std::unique_ptr<Instance> ownerA, ownerB;
    Subject a, b;
    const bool openA = openSubject(a, ownerA, "A: ");
    const bool openB = openSubject(b, ownerB, "B: ");
    // If either open fails, the one that did open is closed and the interleaved pass ends; the
    // open failure is already reported.
    if (!openA || !openB) {
        if (openA)
            host.close(*ownerA);
        if (openB)
            host.close(*ownerB);
        return;
    }
    learn(a);
    learn(b);
    host.pump(0.05);
    checkPropertyTable({&a, &b}, "interleave: properties");
    host.pump(0.05);
    {
        Check check(report, "interleave: isolation");
        AudioUnit ua = a.unit(), ub = b.unit();
        // Different values on A and B must each read back unchanged, showing the instances share
        // no state.
        OSStatus status = setValue(ua, kAudioUnitProperty_MaximumFramesPerSlice, 0, 0, UInt32(512));
        OSStatus other = setValue(ub, kAudioUnitProperty_MaximumFramesPerSlice, 0, 0, UInt32(2048));
        if (status != noErr || other != noErr)
            check.fail("setting MaximumFramesPerSlice 512 on A and 2048 on B = " + statusText(status) + ", " +
                       statusText(other));
        UInt32 framesA = 0, framesB = 0;
        getValue(ua, kAudioUnitProperty_MaximumFramesPerSlice, 0, 0, framesA);
        getValue(ub, kAudioUnitProperty_MaximumFramesPerSlice, 0, 0, framesB);
        if (framesA != 512 || framesB != 2048)
            check.fail(
                format("MaximumFramesPerSlice reads %u on A and %u on B, expected 512 and 2048", framesA, framesB));
        // Both are then set to 4096 before the tests that follow.
        setValue(ua, kAudioUnitProperty_MaximumFramesPerSlice, 0, 0, UInt32(4096));
        setValue(ub, kAudioUnitProperty_MaximumFramesPerSlice, 0, 0, UInt32(4096));

        // Runs only when both instances list the same parameters, so the first id exists on B.
        if (!a.facts.parameterList.empty() && a.facts.parameterList == b.facts.parameterList) {
            const AudioUnitParameterID id = a.facts.parameterList.front();
            const AudioUnitParameterInfo& info = a.facts.info.at(id);
            Float32 beforeB = 0, afterB = 0, valueA = 0;
            getParameter(ub, id, beforeB);
            // The target is whichever bound lies farther from B's value, so A moves as far as it
            // can. Example: B at 0.2 on 0..1 gives a target of 1.
            const Float32 target = std::fabs(beforeB - info.maxValue) > std::fabs(beforeB - info.minValue)
                                       ? info.maxValue
                                       : info.minValue;
            setParameter(ua, id, target);
            getParameter(ua, id, valueA);
            getParameter(ub, id, afterB);
            if (std::fabs(valueA - target) > toleranceFor(info))
                check.fail(format("parameter %u set to %g on A reads %g", id, target, valueA));
            // B must read back exactly what it read before, with no tolerance.
            if (afterB != beforeB)
                check.fail(format("parameter %u changed on B from %g to %g when A was set", id, beforeB, afterB));
        } else {
            check.note("no listed parameter to set on A and read on B");
        }

        // A's listener hears A alone; B's events stay with B.
        listenerCalls.clear();
        // The listener goes on A only. A change on B must not call it, and it must add one event
        // to B and none to A.
        AudioUnitAddPropertyListener(ua, kAudioUnitProperty_HostCallbacks, propertyListener, &userTokens[5]);
        const int eventsA = ownerA->heard.changesOf(27), eventsB = ownerB->heard.changesOf(27);
        const HostCallbacks40 callbacks = hostCallbacksWith(6);
        AudioUnitSetProperty(ub, kAudioUnitProperty_HostCallbacks, 0, 0, &callbacks, 40);
        if (!listenerCalls.empty())
            check.fail("A's listener was called for a change on B");
        if (ownerB->heard.changesOf(27) != eventsB + 1 || ownerA->heard.changesOf(27) != eventsA)
            check.fail("a change on B was not posted to B alone");
        // A has a listener, so its change must call that listener exactly once, naming A.
        AudioUnitSetProperty(ua, kAudioUnitProperty_HostCallbacks, 0, 0, &callbacks, 40);
        if (listenerCalls.size() != 1 || (listenerCalls.size() == 1 && listenerCalls[0].unit != ua))
            check.fail("A's listener did not hear A's change once, naming A");
        AudioUnitRemovePropertyListenerWithUserData(ua, kAudioUnitProperty_HostCallbacks, propertyListener,
                                                    &userTokens[5]);

        // A preset of A loads into B.
        CFPropertyListRef preset = nullptr;
        // The preset is a retained copy; it is released after it has been set on B.
        status = getValue(ua, kAudioUnitProperty_ClassInfo, 0, 0, preset);
        if (status == noErr && preset) {
            other = setValue(ub, kAudioUnitProperty_ClassInfo, 0, 0, preset);
            if (other != noErr)
                check.fail("A's ClassInfo set on B = " + statusText(other));
            CFRelease(preset);
        } else {
            check.fail("ClassInfo of A = " + statusText(status));
        }
        if (ownerA->heard.misrouted || ownerB->heard.misrouted)
            check.fail(format("%d notifications of A and %d of B named another unit", ownerA->heard.misrouted,
                              ownerB->heard.misrouted));
    }
    checkParameterRoundTrip({&a, &b}, "interleave: parameters");
    host.pump(0.05);
    // Each rerun check is prefixed "interleave " and the label is restored after, so the closing
    // checks use the plain labels.
    for (Subject* subject : {&a, &b}) {
        const std::string label = subject->label;
        subject->label = "interleave " + label;
        checkPropertyListeners(*subject);
        subject->label = label;
    }
    for (Subject* subject : {&a, &b}) {
        const std::string label = subject->label;
        subject->label = "interleave " + label;
        checkListenerLimit(*subject);
        checkRenderNotify(*subject);
        subject->label = label;
    }
    for (Subject* subject : {&a, &b}) {
        const std::string label = subject->label;
        subject->label = "interleave " + label;
        checkReset(*subject);
        checkInitialize(*subject);
        host.pump(0.05);
        subject->label = label;
    }
    // The two instances are closed here, not when their owners go out of scope.
    checkClose(a, "interleave A: close");
    checkClose(b, "interleave B: close");
}

void Validator::checkClose(Subject& subject, const std::string& name)
{
    Check check(report, name);
    Instance& instance = *subject.instance;
    const CloseResult closed = host.close(instance);
    if (closed.status != noErr)
        check.fail("close = " + statusText(closed.status));
    if (!closed.storageCleared)
        check.fail("close left the instance storage set");
    // Each timer left behind is a separate failure.
    for (const Timer& timer : closed.timersLeft)
        check.fail(format("a timer (every %g s) installed by the instance was not removed", timer.interval));
    if (instance.heard.misrouted)
        check.fail(format("%d notifications named another unit", instance.heard.misrouted));
    // Event indexes 0 to 2 count together as parameter events.
    check.note(format("heard %d property changes, %d parameter events, %d parameter notifications",
                      instance.heard.eventsByType[kAudioUnitEvent_PropertyChange],
                      instance.heard.eventsByType[0] + instance.heard.eventsByType[1] + instance.heard.eventsByType[2],
                      instance.heard.parameterNotifications));
}

// 12.
void Validator::checkTimers()
{
    // Runs after every instance is closed, so any timer the host still has, or any removal that
    // named no timer of its instance, is a failure.
    Check check(report, "close: every timer removed");
    if (host.timerCount() != 0)
        check.fail(format("%zu timers still installed", host.timerCount()));
    if (host.timersLeftByCloses() != 0)
        check.fail(format("%d timers were left installed by closed instances", host.timersLeftByCloses()));
    if (host.strayRemovals() != 0)
        check.fail(format("%d removals named no timer of the instance", host.strayRemovals()));
}

} // namespace auval
