// vlt2-auval's checks: each prints one line, PASS, FAIL or SKIP, and the run
// ends with a summary line. A crash or a hang inside the component is
// reported as the failure of the check that was running.
#pragma once

#include "tools/auval/Host.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace auval {

struct Options
{
    std::string bundleDir;
    bool view = true;
    int repeat = 10;
    bool interleave = true;
    bool verbose = false;
    unsigned timeoutSeconds = 600;
};

class Report
{
public:
    Report(int fd, bool verbose);
    void print(const char* verdict, const std::string& name, const std::vector<std::string>& problems,
               const std::vector<std::string>& notes);
    void summary();
    bool allPassed() const { return failed == 0; }
    // From here on a fatal signal, or the run outlasting the timeout, ends
    // the run with a FAIL line for the running check and the summary.
    void guardAgainstCrashes(unsigned timeoutSeconds);
    void setRunning(const std::string& name);

private:
    FILE* out;
    bool verbose;
    int passed = 0, failed = 0, skipped = 0;
};

// One line of the report: problems make it FAIL.
class Check
{
public:
    Check(Report& report, std::string name);
    ~Check();
    Check(const Check&) = delete;
    Check& operator=(const Check&) = delete;

    void fail(std::string problem);
    void note(std::string text);
    void skip(std::string why);
    bool ok() const { return problems.empty(); }
    std::size_t problemCount() const { return problems.size(); }
    void finish();

private:
    Report& report;
    std::string name;
    std::vector<std::string> problems, notes;
    std::string skipped;
    bool done = false;
};

enum class Presence { Unknown, Yes, No };

// What one instance says about itself, learnt before it is checked.
struct Facts
{
    UInt32 inputBuses = 0, outputBuses = 0;
    UInt32 parameterCount = 0;         // the plug-in's: where ParameterInfo stops answering
    std::vector<UInt32> parameterList; // ParameterList in the global scope
    std::map<AudioUnitParameterID, AudioUnitParameterInfo> info;
    std::map<UInt32, Presence> presence; // properties the plug-in may lack
    UInt32 channelConfigSize = 0;
    UInt32 factoryPresetCount = 0;
    UInt32 maxFrames = 4096; // as last set
    Float64 sampleTime = 0;  // where the next rendered slice starts

    Presence has(UInt32 property) const;
    bool listed(AudioUnitParameterID id) const { return info.count(id) != 0; }
};

struct Subject
{
    Instance* instance = nullptr;
    Facts facts;
    std::string label; // "" alone, "A: " / "B: " when two run side by side

    AudioUnit unit() const { return instance->unit(); }
};

class Validator
{
public:
    Validator(Host& host, const Options& options, Report& report);
    // The exit status: 0 when nothing failed.
    int run();

private:
    bool checkRegistration();
    void checkCanDo();
    void checkOpenClose();
    void checkClosedInstance();
    void checkBadCalls(Subject& subject);

    void learn(Subject& subject);
    void checkPropertyTable(std::vector<Subject*> subjects, const std::string& name);
    void propertyTableStep(Subject& subject, UInt32 id, Check& check);
    void checkUnknownProperties(Subject& subject);
    void checkElementCounts(Subject& subject);
    void checkPropertyValues(Subject& subject);
    void checkMaximumFrames(Subject& subject);
    void checkHostCallbacks(Subject& subject);
    void checkBypass(Subject& subject);
    void checkPresets(Subject& subject);
    void checkClassInfo(Subject& subject);

    void checkParameterInfo(Subject& subject);
    void checkParameterErrors(Subject& subject);
    void checkParameterRoundTrip(std::vector<Subject*> subjects, const std::string& name);
    void roundTripStep(Subject& subject, AudioUnitParameterID id, Check& check);
    void checkSchedule(Subject& subject);

    void checkPropertyListeners(Subject& subject);
    void checkListenerLimit(Subject& subject);
    void checkRenderNotify(Subject& subject);
    void checkReset(Subject& subject);
    void checkInitialize(Subject& subject);
    void checkStrings(Subject& subject);
    void checkView(Subject& subject);

    void checkFormats(Subject& subject);
    void checkSampleRate(Subject& subject);
    void checkRenderSlices(Subject& subject);
    void checkRenderErrors(Subject& subject);
    void checkSilence(Subject& subject);
    void checkNote(Subject& subject);
    void checkRepeatedTimeStamp(Subject& subject);
    void checkMidiQueue(Subject& subject);
    void checkRenderNotifications(Subject& subject);
    void checkMusicalTime(Subject& subject);

    void checkPresetRoundTrip(Subject& subject);
    void checkFactoryPresets(Subject& subject);
    void checkHostilePresets(Subject& subject);

    void checkInterleaved();
    void checkClose(Subject& subject, const std::string& name);
    void checkTimers();

    bool openSubject(Subject& subject, std::unique_ptr<Instance>& owner, const std::string& label);
    void pause() { host.pump(0.1); }

    Host& host;
    const Options& options;
    Report& report;
    std::vector<std::unique_ptr<Instance>> instances;
};

// The keys every preset dictionary holds ("version", "type", "subtype",
// "manufacturer" with the registration's codes, "name", "vstdata"); each
// missing or wrong one fails `check`, naming `what`.
void checkPresetKeys(CFDictionaryRef dict, const ComponentDescription& description, Check& check,
                     const std::string& what);

} // namespace auval
