/*
 * Keeps up to 16 instrument pointers in atomic slots with an atomic count, and each instrument's
 * id equals its slot. Removal shifts later slots down and renumbers them. processDeletion, on the
 * audio thread, moves marked instruments into a retired array rather than freeing them.
 * releaseRetired frees them later on another thread, after the caller's wait. Readers bound their
 * scans by the count and skip null slots.
 */
#include "engine/Rack.h"

#include "engine/Instrument.h"

Rack::~Rack() { clear(); }

Instrument* Rack::getInstrumentAt(int index) const
{
    if (index < 0 || index >= getCount())
        return nullptr;
    return instruments[index].load(std::memory_order_acquire);
}

Instrument* Rack::getInstrumentById(int id) const
{
    const int n = getCount();
    for (int i = 0; i < n; ++i) {
        Instrument* instrument = instruments[i].load(std::memory_order_acquire);
        if (instrument && instrument->getId() == id)
            return instrument;
    }
    return nullptr;
}

// The new instrument takes the next position as its id; adding is refused while any listed
// instrument is marked for deletion.
bool Rack::addInstrument(Instrument* instrument)
{
    const int n = getCount();
    if (!instrument || n >= kMaxInstruments)
        return false;
    for (int i = 0; i < n; ++i) {
        Instrument* present = instruments[i].load(std::memory_order_acquire);
        if (present && present->isMarkedForDelete())
            return false;
    }
    instrument->setId(n);
    instruments[n].store(instrument, std::memory_order_release);
    count.store(n + 1, std::memory_order_release);
    return true;
}

void Rack::removeInstrumentAt(int index)
{
    if (index < 0 || index >= getCount())
        return;
    // Taken out of the list before it is deleted, on the calling thread.
    Instrument* removed = instruments[index].load(std::memory_order_acquire);
    detachAt(index);
    delete removed;
}

void Rack::detachAt(int index)
{
    const int n = getCount();
    // Later slots move down one and are renumbered: removing index 1 of 3 makes the old index 2 id
    // 1.
    for (int i = index; i < n - 1; ++i) {
        Instrument* next = instruments[i + 1].load(std::memory_order_acquire);
        if (next)
            next->setId(i);
        instruments[i].store(next, std::memory_order_release);
    }
    // The count drops before the last slot is cleared, so scans bounded by the new count stop
    // short of it.
    count.store(n - 1, std::memory_order_release);
    instruments[n - 1].store(nullptr, std::memory_order_release);
}

void Rack::processDeletion()
{
    int i = 0;
    while (i < getCount()) {
        Instrument* instrument = instruments[i].load(std::memory_order_acquire);
        if (instrument && instrument->isMarkedForDelete()) {
            detachAt(i);
            bool parked = false;
            for (int r = 0; r < kRetiredSlots && !parked; ++r) {
                Instrument* expected = nullptr;
                // Compare-exchange fills a retired slot only while it is still empty, so the
                // instrument lands in the first free one.
                parked = retired[r].compare_exchange_strong(expected, instrument, std::memory_order_acq_rel);
            }
            // Only if nobody has collected for a long time.
            if (!parked)
                delete instrument;
            // Slots have shifted, so the scan starts over from the first.
            i = 0;
        } else {
            ++i;
        }
    }
}

void Rack::releaseRetired()
{
    // Waits for nothing: only for use when no other thread can be reading the instruments.
    releaseRetired([] {});
}

void Rack::destroy(Instrument* instrument) { delete instrument; }

void Rack::clear()
{
    releaseRetired();
    const int n = getCount();
    // The count is zeroed first, so scans see an empty rack while the slots are emptied and
    // deleted.
    count.store(0, std::memory_order_release);
    for (int i = 0; i < n; ++i)
        delete instruments[i].exchange(nullptr, std::memory_order_acq_rel);
}

void Rack::clearMixBuffers(int frames)
{
    for (int i = 0; i < getCount(); ++i)
        if (Instrument* instrument = getInstrumentAt(i))
            instrument->clearMixBuffers(frames);
}

void Rack::measurePeaks(int frames, bool keepHigher)
{
    for (int i = 0; i < getCount(); ++i)
        if (Instrument* instrument = getInstrumentAt(i))
            instrument->measurePeaks(frames, keepHigher);
}
