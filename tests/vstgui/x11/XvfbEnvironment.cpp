/*
 * Starts a private Xvfb server for this test process, on a display number no other process holds,
 * and points DISPLAY at it. gtest runs the environment's SetUp before any test and TearDown after
 * all of them. SetUp tries display numbers spread by the process id. For each free number,
 * startServer forks the server and polls until a client connection succeeds. The file-level
 * serverPid and running hold the result, and TearDown reads them to stop the server. serverRunning
 * lets tests skip when no server came up, and waitUntil and rootPosition are small helpers for
 * tests that drive real X windows.
 */
#include "XvfbEnvironment.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace x11test {
namespace {

// Pid of the started server, or 0 when none is running; TearDown signals it only when it is above
// 0.
pid_t serverPid = 0;
// Set only after a client connection to the new server succeeded; it also ends SetUp's search for
// a free display number.
bool running = false;

// Searches PATH in order for an executable file called name, and returns an empty string when no
// directory has one.
std::string findExecutable(const char* name)
{
    const char* path = std::getenv("PATH");
    // Without PATH only these two directories are searched.
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t pos = 0;
    // The bound is `<=` so the last segment is still tried. An empty segment, as in a trailing
    // colon, yields "/name".
    while (pos <= dirs.size())
    {
        size_t end = dirs.find(':', pos);
        if (end == std::string::npos)
            end = dirs.size();
        std::string candidate = dirs.substr(pos, end - pos) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        // After the last segment end equals dirs.size(), so pos passes it and the loop stops.
        pos = end + 1;
    }
    return {};
}

// True for any path stat can reach, whatever its file type; used to see that a display's socket or
// lock file is present.
bool exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Starts Xvfb on display number n; false when it does not come up.
bool startServer(const std::string& executable, int n)
{
    std::string name = ":" + std::to_string(n);
    // argv for execv must end in a null pointer. The server takes one 1024x768 screen at 24 bits
    // and accepts no TCP connections.
    const char* argv[] = {executable.c_str(), name.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                          // no reset (and refused connections) whenever the last client leaves
                          "-noreset", nullptr};
    // Taken before fork so the child can tell whether the parent that should stop it is still
    // alive.
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0)
    {
        // The server goes with us even when a test crashes the process.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl ran, the death signal will never come, so the child
        // stops instead of leaving a server behind.
        if (getppid() != parent)
            _exit(1);
        // The server's stdout and stderr go to /dev/null so its messages stay out of the test
        // output; if the open fails they are left as they are.
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
        {
            dup2(null, 1);
            dup2(null, 2);
        }
        execv(executable.c_str(), const_cast<char**>(argv));
        // Reached only when execv fails; 127 is the usual status for a command that could not be
        // run.
        _exit(127);
    }
    // Polls for up to 15 s, every 20 ms, until a client can connect.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline)
    {
        int status = 0;
        // An early exit of the child means this number is unusable, and the caller moves on to the
        // next one.
        if (waitpid(pid, &status, WNOHANG) == pid)
            return false; // lost a race for the number, or cannot run
        // A successful XOpenDisplay is the sign that the server accepts clients, and only then is
        // the pid kept and DISPLAY set.
        if (Display* display = XOpenDisplay(name.c_str()))
        {
            XCloseDisplay(display);
            serverPid = pid;
            setenv("DISPLAY", name.c_str(), 1);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // When the server never answers, it is killed and reaped so no zombie or stray server stays
    // behind.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return false;
}

class XvfbEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        std::string executable = findExecutable("Xvfb");
        if (executable.empty())
            return;
        // Spread parallel test processes over different numbers.
        const int first = 100 + static_cast<int>(getpid() % 400);
        // first lies in 100..499. Each try steps by 7 modulo 400, and since 7 and 400 share no
        // factor, the 60 tries give 60 different numbers. Example: pid 1234 gives 1234 % 400 = 34
        // and first = 134; try 1 gives 100 + (34 + 7) % 400 = 141.
        for (int i = 0; i < 60 && !running; ++i)
        {
            int n = 100 + (first - 100 + i * 7) % 400;
            // A socket or lock file for the number means another server holds it, so no start is
            // tried there.
            if (exists("/tmp/.X11-unix/X" + std::to_string(n)) || exists("/tmp/.X" + std::to_string(n) + "-lock"))
                continue;
            running = startServer(executable, n);
        }
    }

    // Sends SIGTERM and then waits, so the server has exited before the process goes on.
    void TearDown() override
    {
        if (serverPid > 0)
        {
            kill(serverPid, SIGTERM);
            waitpid(serverPid, nullptr, 0);
            serverPid = 0;
        }
        running = false;
    }
};

// Registered during static initialization, so gtest owns the environment before main runs any
// test.
const auto* const registered = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

} // namespace

bool serverRunning()
{
    (void)registered;
    return running;
}

// step runs before every check of done, so it runs at least once even with a zero timeout. The
// deadline is tested only after done, which means one last step may run past it. Between rounds it
// sleeps 2 ms.
bool waitUntil(const std::function<bool()>& done, const std::function<void()>& step, int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        step();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Converts x, y in window's coordinates into the root window's coordinates, and writes them to
// rootX and rootY.
void rootPosition(Display* display, Window window, int x, int y, int& rootX, int& rootY)
{
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
}

} // namespace x11test
