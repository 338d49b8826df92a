// The first rack's hand-over between threads. Host threads build a new rack
// aside (a program change, a restored state) and hand it over whole; the
// audio thread takes it over at the start of its next block; the rack it
// let go of is parked and freed later on a host thread, once no reader can
// still hold it. No lock is taken on the audio thread.
//
// Threads: handOver and releaseRetired run on host threads one at a time
// (the caller holds the plug-in's host lock); takeOverPending and played on
// the audio thread; current and the read gate on any thread.
#pragma once

#include "core/ReadGate.h"

#include <atomic>

class Rack;

class RackExchange
{
public:
    // Starts with an empty rack, played from the first block.
    RackExchange();
    RackExchange(const RackExchange&) = delete;
    RackExchange& operator=(const RackExchange&) = delete;
    ~RackExchange();

    // The rack the host and the editor work on: one handed over and not yet
    // taken, otherwise the one being played. Valid inside the read gate or
    // under the host lock.
    Rack* current() const;
    // The rack blocks render.
    Rack* played() const { return playedRack.load(std::memory_order_acquire); }

    // Makes `fresh` the current rack; the audio thread plays it from its next
    // block. A rack handed over before and never played is freed.
    void handOver(Rack* fresh);
    // Audio thread, at a block's start: plays the rack handed over, if any.
    void takeOverPending();
    // Frees the racks, and the instruments of the played rack, that the audio
    // thread has let go of, once every earlier reader has left the gate.
    void releaseRetired();

    // Threads that keep rack pointers past the host lock read inside this
    // gate; racks are freed only once earlier readers have left.
    ReadGate& readers() { return gate; }

    // The window keeps plain pointers into the rack it shows, from one idle
    // to the next: a pinned rack, and its instruments, are not freed until
    // another rack (or none) is pinned. Pin inside the gate, on the thread
    // that owns the window.
    void pin(Rack* rack) { pinned.store(rack); }
    Rack* getPinned() const { return pinned.load(); }

private:
    static constexpr int kRetiredRacks = 8;

    // Frees `rack` unless the window holds it; then it waits in `parked`
    // until a later call finds it let go. Host lock held.
    void dispose(Rack* rack);

    ReadGate gate;
    std::atomic<Rack*> pinned{nullptr};
    Rack* parked = nullptr;
    std::atomic<Rack*> playedRack{nullptr};
    std::atomic<Rack*> pending{nullptr};
    std::atomic<Rack*> retiredRacks[kRetiredRacks] = {};
};
