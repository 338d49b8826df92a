/*
 * Runs a file, save or folder chooser as a separate zenity or kdialog process and collects the
 * paths it prints. run finds a tool on PATH, builds its argv with commandLine from the current
 * settings, and starts a worker thread that forks and execs the tool through runAndRead, reading
 * its standard output. That output is handed to the GUI thread with CVSTGUITimer::postToGuiThread.
 * There it is split into selected, the worker is joined, running is cleared and the delegate is
 * notified. The selector and the delegate are remembered for that whole span and forgotten at its
 * end.
 */
#include "vstgui/CNewFileSelector.h"

#include "vstgui/CVSTGUITimer.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace VSTGUI {

const char* CNewFileSelector::kSelectEndMessage = "CNewFileSelector Select End Message";

namespace {

// Runs argv[0] with argv, no shell; returns its standard output.
std::string runAndRead(const std::vector<std::string>& args)
{
    // Everything the child touches is prepared before fork: only async-signal-safe calls after it.
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of the exec'd tool; dup2 below gives the child a standard
    // output copy without that flag, so only that copy survives the exec.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return {};
    const pid_t pid = fork();
    if (pid < 0)
    {
        close(fds[0]);
        close(fds[1]);
        return {};
    }
    if (pid == 0)
    {
        dup2(fds[1], STDOUT_FILENO);
        // Standard input is pointed at /dev/null so the tool reads nothing from the host's input;
        // if opening fails, the inherited one stays.
        const int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0)
            dup2(devnull, STDIN_FILENO);
        execv(argv[0], argv.data());
        // Reached only when execv fails; _exit skips the parent's atexit handlers and stdio
        // flushing, and the non-zero 127 makes the parent return an empty result.
        _exit(127);
    }
    // The parent's copy of the write end must be closed, or read would never see end of file after
    // the child exits.
    close(fds[1]);
    std::string out;
    char buf[4096];
    for (;;)
    {
        // Reads until end of file; a read interrupted by a signal is retried, and any other error
        // ends the loop with what was read so far.
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n > 0)
            out.append(buf, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    close(fds[0]);
    int status = 0;
    // Reaps the child, retrying whenever a signal interrupts the wait.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    // Cancelled dialogs exit non-zero: no selection.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return out;
}

} // namespace

CNewFileSelector* CNewFileSelector::create(CFrame* parent, Style style) { return new CNewFileSelector(parent, style); }

CNewFileSelector::CNewFileSelector(CFrame* parent, Style s) : frame(parent), style(s) {}

CNewFileSelector::~CNewFileSelector()
{
    if (worker.joinable())
        worker.join();
}

void CNewFileSelector::setTitle(const char* t) { title = t ? t : ""; }
void CNewFileSelector::setInitialDirectory(const char* path) { initialDirectory = path ? path : ""; }
void CNewFileSelector::setAllowMultiFileSelection(bool state) { multiple = state; }

const char* CNewFileSelector::getSelectedFile(uint32_t index) const
{
    // The pointer stays valid until selected changes, which the next run does when it clears the
    // list.
    return index < selected.size() ? selected[index].c_str() : nullptr;
}

std::string CNewFileSelector::findTool(const char* name)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    // Tries each PATH entry in order and returns the first executable match; empty entries are
    // skipped, and an unset PATH gives an empty result.
    while (std::getline(dirs, dir, ':'))
    {
        if (dir.empty())
            continue;
        const std::string candidate = dir + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

void CNewFileSelector::setFileFilter(const std::string& name, const std::vector<std::string>& extensions)
{
    filterName = name;
    filterExtensions = extensions;
}

std::vector<std::string> CNewFileSelector::commandLine(const std::string& tool) const
{
    // "*.wav *.WAV ...": the tools match case-sensitively.
    std::string patterns;
    for (const std::string& e : filterExtensions)
    {
        std::string upper = e;
        for (char& c : upper)
            c = (char)std::toupper((unsigned char)c);
        // For {"wav", "aiff"} this builds "*.wav *.WAV *.aiff *.AIFF".
        patterns += (patterns.empty() ? "*." : " *.") + e + " *." + upper;
    }
    // Filters apply only to opening files; save and folder dialogs get none.
    const bool filtered = style == kSelectFile && !patterns.empty();
    std::vector<std::string> args{tool};
    // The tool is told apart by its path ending in "zenity"; any other path gets kdialog
    // arguments.
    const bool zenity = tool.size() >= 6 && tool.compare(tool.size() - 6, 6, "zenity") == 0;
    if (zenity)
    {
        args.push_back("--file-selection");
        if (style == kSelectDirectory)
            args.push_back("--directory");
        else if (style == kSelectSaveFile)
            args.push_back("--save");
        if (multiple && style == kSelectFile)
        {
            args.push_back("--multiple");
            // A newline separator puts each chosen path on its own line, which is how run splits
            // the output.
            args.push_back("--separator=\n");
        }
        if (!title.empty())
            args.push_back("--title=" + title);
        if (!initialDirectory.empty())
            args.push_back("--filename=" + initialDirectory + "/");
        if (filtered)
        {
            args.push_back("--file-filter=" + filterName + " | " + patterns);
            // A second filter matching everything lets the user still reach other files.
            args.push_back("--file-filter=* | *");
        }
        return args;
    }
    if (!title.empty())
    {
        args.push_back("--title");
        args.push_back(title);
    }
    if (style == kSelectDirectory)
        args.push_back("--getexistingdirectory");
    else if (style == kSelectSaveFile)
        args.push_back("--getsavefilename");
    else
    {
        args.push_back("--getopenfilename");
        if (multiple)
        {
            args.push_back("--multiple");
            args.push_back("--separate-output");
        }
    }
    // kdialog takes the start folder as a positional argument, so "." fills it when none is set,
    // keeping the filter in the position after it.
    args.push_back(initialDirectory.empty() ? "." : initialDirectory);
    if (filtered)
        args.push_back(patterns + "|" + filterName);
    return args;
}

bool CNewFileSelector::run(CBaseObject* delegate)
{
    // The atomic flag refuses a second run while one is still waiting on its tool.
    if (running)
        return false;
    std::string tool = findTool("zenity");
    if (tool.empty())
        tool = findTool("kdialog");
    if (tool.empty())
        return false;
    // Assigning to a joinable std::thread terminates the program, so a finished earlier worker
    // must be joined first.
    if (worker.joinable())
        worker.join();
    selected.clear();
    running = true;
    // Both stay alive until the delegate has been told.
    remember();
    if (delegate)
        delegate->remember();
    // argv is built here on the GUI thread and moved into the lambda, so the worker reads no
    // member settings.
    worker = std::thread([this, delegate, args = commandLine(tool)] {
        const std::string out = runAndRead(args);
        CVSTGUITimer::postToGuiThread([this, delegate, out] {
            std::stringstream lines(out);
            std::string line;
            while (std::getline(lines, line))
                if (!line.empty())
                    selected.push_back(line);
            // This runs on the GUI thread after the worker has posted it, so the join only waits
            // for the worker to return.
            if (worker.joinable())
                worker.join();
            running = false;
            if (delegate)
            {
                delegate->notify(this, kSelectEndMessage);
                delegate->forget();
            }
            // Last, since it may release this object; nothing of this is touched after it.
            forget();
        });
    });
    return true;
}

} // namespace VSTGUI
