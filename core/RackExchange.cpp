#include "core/RackExchange.h"

#include "engine/Rack.h"

RackExchange::RackExchange() : playedRack(new Rack()) {}

RackExchange::~RackExchange()
{
    delete parked;
    for (auto& slot : retiredRacks)
        delete slot.exchange(nullptr);
    delete pending.exchange(nullptr);
    delete playedRack.exchange(nullptr);
}

Rack* RackExchange::current() const
{
    Rack* waiting = pending.load(std::memory_order_acquire);
    return waiting ? waiting : playedRack.load(std::memory_order_acquire);
}

// Even while the host has suspended the plug-in the hand-over waits for the
// audio thread: nothing tells a host thread reliably that no block is about
// to start. The racks' atomics are sequentially consistent, which the read
// gate relies on.
void RackExchange::handOver(Rack* fresh)
{
    if (Rack* unplayed = pending.exchange(fresh)) {
        gate.waitForEarlierReaders();
        dispose(unplayed);
    }
}

// Called after the wait for earlier readers: a window that read a rack
// before it was retired has pinned it by now, and none can pin it later.
void RackExchange::dispose(Rack* rack)
{
    Rack* held = pinned.load();
    if (parked && parked != held) {
        delete parked;
        parked = nullptr;
    }
    if (rack == held)
        parked = rack; // one rack is pinned at a time: nothing else is parked
    else
        delete rack;
}

void RackExchange::takeOverPending()
{
    Rack* fresh = pending.exchange(nullptr);
    if (!fresh)
        return;
    Rack* old = playedRack.exchange(fresh);
    // The old rack is freed off the audio thread, by the next rebuild.
    for (auto& slot : retiredRacks) {
        Rack* expected = nullptr;
        if (slot.compare_exchange_strong(expected, old))
            return;
    }
    delete old; // only if nobody has collected for a long time
}

void RackExchange::releaseRetired()
{
    Rack* racksToFree[kRetiredRacks];
    for (int r = 0; r < kRetiredRacks; ++r)
        racksToFree[r] = retiredRacks[r].exchange(nullptr);
    // Instruments the audio thread took out of the played rack wait with them.
    played()->releaseRetired([this] { gate.waitForEarlierReaders(); });
    for (Rack* rack : racksToFree)
        dispose(rack);
    dispose(nullptr);
}
