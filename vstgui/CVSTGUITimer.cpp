/*
 * Keeps started timers in a process-wide list and fires the due ones each time fireDueTimers is
 * called, either calling the callback or notifying the object with kMsgTimer. Times come from now,
 * which reads the steady clock in milliseconds unless setClock installed another source.
 * fireDueTimers also drains a mutex-guarded queue that postToGuiThread fills from any thread,
 * running that work after the timers.
 */
#include "vstgui/CVSTGUITimer.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

namespace VSTGUI {

const char* CVSTGUITimer::kMsgTimer = "timer";

namespace {

std::vector<CVSTGUITimer*>& runningTimers()
{
    static std::vector<CVSTGUITimer*> timers;
    return timers;
}

std::function<uint64_t()>& clockHook()
{
    static std::function<uint64_t()> clock;
    return clock;
}

struct GuiQueue
{
    std::mutex mutex;
    std::vector<std::function<void()>> work;
};

GuiQueue& guiQueue()
{
    static GuiQueue queue;
    return queue;
}

} // namespace

CVSTGUITimer::CVSTGUITimer(CBaseObject* object, uint32_t ms, bool doStart) : timerObject(object), fireTime(ms)
{
    if (doStart)
        start();
}

CVSTGUITimer::CVSTGUITimer(std::function<void(CVSTGUITimer*)> cb, uint32_t ms, bool doStart)
    : callback(std::move(cb)), fireTime(ms)
{
    if (doStart)
        start();
}

CVSTGUITimer::~CVSTGUITimer() { stop(); }

bool CVSTGUITimer::start()
{
    if (running)
        return false;
    running = true;
    // The first firing is one full interval after start; calling start while running changes
    // nothing.
    nextFire = now() + fireTime;
    runningTimers().push_back(this);
    return true;
}

bool CVSTGUITimer::stop()
{
    if (!running)
        return false;
    running = false;
    auto& timers = runningTimers();
    timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
    return true;
}

bool CVSTGUITimer::setFireTime(uint32_t ms)
{
    fireTime = ms;
    if (running)
        nextFire = now() + fireTime;
    return true;
}

void CVSTGUITimer::fire()
{
    if (callback)
        callback(this);
    else if (timerObject)
        timerObject->notify(this, kMsgTimer);
}

void CVSTGUITimer::fireDueTimers()
{
    // One time for the whole pass, so every due check and reschedule agrees.
    const uint64_t time = now();
    // Callbacks may start, stop or release timers: work on a held copy. The
    // copies' buffers are kept per nesting depth, so that an idle pass with
    // timers due allocates nothing once they have grown.
    static thread_local std::vector<CVSTGUITimer*> buffers[4];
    static thread_local int depth = 0;
    std::vector<CVSTGUITimer*> spare;
    // A callback that calls fireDueTimers again gets the next buffer, so it cannot clear the list
    // the outer pass is iterating; past depth 4 a local vector is used instead.
    std::vector<CVSTGUITimer*>& due = depth < 4 ? buffers[depth] : spare;
    due.clear();
    struct Nesting
    {
        int& depth;
        explicit Nesting(int& d) : depth(d) { ++depth; }
        ~Nesting() { --depth; }
    } nesting(depth);
    for (CVSTGUITimer* t : runningTimers())
        if (time >= t->nextFire)
        {
            // Held so a callback releasing a later timer cannot free it before its turn.
            t->remember();
            due.push_back(t);
        }
    for (CVSTGUITimer* t : due)
    {
        // Rechecked because an earlier callback may have stopped or restarted this timer.
        if (t->running && time >= t->nextFire)
        {
            // Rescheduled from the pass time: with fireTime 100 and nextFire 1000, a pass at 1030
            // fires once and sets 1130, so a late pass never fires in bursts.
            t->nextFire = time + t->fireTime;
            t->fire();
        }
    }
    for (CVSTGUITimer* t : due)
        t->forget();
    due.clear();

    std::vector<std::function<void()>> work;
    {
        std::lock_guard<std::mutex> lock(guiQueue().mutex);
        // Swapped out under the lock and run after it, so the work may post more; anything posted
        // now runs in the next pass.
        work.swap(guiQueue().work);
    }
    for (auto& w : work)
        w();
}

void CVSTGUITimer::setClock(std::function<uint64_t()> clock) { clockHook() = std::move(clock); }

uint64_t CVSTGUITimer::now()
{
    if (clockHook())
        return clockHook()();
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void CVSTGUITimer::postToGuiThread(std::function<void()> work)
{
    std::lock_guard<std::mutex> lock(guiQueue().mutex);
    guiQueue().work.push_back(std::move(work));
}

} // namespace VSTGUI
