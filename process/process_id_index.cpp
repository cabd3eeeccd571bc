// The identifier index (see process_id_index.h). Calls nothing.
#include "process/process_id_index.h"

namespace {
const size_t kFirstCapacity = 256;
}

void ProcessIdIndex::Clear()
{
    used_ = 0;
    if (++generation_ == 0) {
        // After 2^32 clears the stamps wrap: start the slots afresh.
        for (Slot &slot : slots_)
            slot.generation = 0;
        generation_ = 1;
    }
}

size_t ProcessIdIndex::SlotOf(DWORD processId) const
{
    // Identifiers are distinct multiples of four, handed out close together:
    // without the low bits they spread over the slots and neighbours stay
    // neighbours, which keeps a rebuild's memory walk nearly sequential.
    return ((processId >> 2) ^ (processId >> 20)) & (slots_.size() - 1);
}

int ProcessIdIndex::Find(DWORD processId) const
{
    if (slots_.empty())
        return -1;
    for (size_t i = SlotOf(processId);; i = (i + 1) & (slots_.size() - 1)) {
        const Slot &slot = slots_[i];
        if (slot.generation != generation_)
            return -1;
        if (slot.processId == processId)
            return slot.position;
    }
}

void ProcessIdIndex::Insert(DWORD processId, int position)
{
    // At most half full, so probes stay short and always end on a free slot.
    if ((used_ + 1) * 2 > slots_.size())
        Grow();
    size_t i = SlotOf(processId);
    while (slots_[i].generation == generation_)
        i = (i + 1) & (slots_.size() - 1);
    slots_[i] = Slot{processId, position, generation_};
    ++used_;
}

void ProcessIdIndex::Grow()
{
    std::vector<Slot> old;
    old.swap(slots_);
    unsigned oldGeneration = generation_;
    slots_.assign(old.empty() ? kFirstCapacity : old.size() * 2, Slot{0, 0, 0});
    generation_ = 1;
    used_ = 0;
    for (const Slot &slot : old) {
        if (slot.generation == oldGeneration)
            Insert(slot.processId, slot.position);
    }
}
