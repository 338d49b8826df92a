// vlt2-auval: loads an AudioUnit component bundle the way a host does and
// checks how its entry answers: registration, open and close, selectors,
// properties, parameters, listeners, formats, rendering, presets, the editor
// view and two instances side by side. One line per check, then
// "N passed, M failed".
#include "tools/auval/Checks.h"
#include "tools/auval/Host.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char kUsage[] =
    "usage: vlt2-auval [--no-view] [--repeat N] [--interleave | --no-interleave] [-v] [--timeout S] BUNDLE_DIR\n"
    "  BUNDLE_DIR       a component bundle: Contents/Info.plist with \"AudioComponents\",\n"
    "                   Contents/x86_64-linux/<CFBundleExecutable>.so\n"
    "  --no-view        leave out the editor window checks (they need an X display)\n"
    "  --repeat N       open and close N times (default 10)\n"
    "  --interleave     also check two instances side by side (the default)\n"
    "  --no-interleave  leave that out\n"
    "  -v, --verbose    every problem of a failed check, and notes\n"
    "  --timeout S      give up after S seconds (default 600; 0: never)\n"
    "Exit status: 0 when no check failed, 1 otherwise, 2 for a usage error.\n";

int usageError(const std::string& message)
{
    std::fprintf(stderr, "vlt2-auval: %s\n%s", message.c_str(), kUsage);
    return 2;
}

bool parseCount(const char* text, long low, long high, long& value)
{
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text && *end == 0 && value >= low && value <= high;
}

} // namespace

int main(int argc, char** argv)
{
    auval::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--no-view") {
            options.view = false;
        } else if (arg == "--interleave") {
            options.interleave = true;
        } else if (arg == "--no-interleave") {
            options.interleave = false;
        } else if (arg == "-v" || arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--repeat" || arg == "--timeout") {
            if (i + 1 >= argc)
                return usageError(arg + " needs a number");
            long value = 0;
            const bool repeat = arg == "--repeat";
            if (!parseCount(argv[++i], repeat ? 1 : 0, repeat ? 10000 : 86400, value))
                return usageError(arg + ": not a number in range: " + argv[i]);
            if (repeat)
                options.repeat = int(value);
            else
                options.timeoutSeconds = unsigned(value);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usageError("unknown option " + arg);
        } else if (options.bundleDir.empty()) {
            options.bundleDir = arg;
        } else {
            return usageError("one BUNDLE_DIR only");
        }
    }
    if (options.bundleDir.empty())
        return usageError("no BUNDLE_DIR given");

    // The report keeps standard output; whatever the component prints goes
    // to standard error, so the report stays readable.
    std::fflush(stdout);
    const int reportFd = dup(STDOUT_FILENO);
    if (reportFd < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        std::perror("vlt2-auval");
        return 1;
    }

    auval::Host host;
    std::string error;
    if (!host.load(options.bundleDir, error)) {
        const std::string line = "vlt2-auval: cannot load " + options.bundleDir + ": " + error + "\n";
        if (write(reportFd, line.data(), line.size()) < 0)
            return 1;
        return 1;
    }
    auval::Report report(reportFd, options.verbose);
    auval::Validator validator(host, options, report);
    const int status = validator.run();
    // The component's threads may still run; leave without unloading it.
    std::fflush(nullptr);
    _exit(status);
}
