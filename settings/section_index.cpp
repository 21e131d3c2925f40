// The section index's growth and placement.
#include "settings/section_index.h"

namespace tiltrun {

// Placing a slot compares no names, since a slot being moved holds a name already known to be
// distinct, and its probe ends only because the table keeps empty slots.
void SectionIndex::place(const Slot& slot) {
    std::size_t i = slot.hash & mask();
    while (slots_[i].position != emptySlot) {
        i = (i + 1) & mask();
    }
    slots_[i] = slot;
}

void SectionIndex::grow() {
    std::vector<Slot> old(slots_.empty() ? 16 : 2 * slots_.size());
    old.swap(slots_);
    for (const Slot& slot : old) {
        if (slot.position != emptySlot) {
            place(slot);
        }
    }
}

void SectionIndex::reserveFor(std::size_t count) {
    std::size_t size = 16;
    // The same three-quarters limit as findOrAdd: 11 names fit in 16 slots, 12 take 32.
    while (4 * (count + 1) > 3 * size) {
        size *= 2;
    }
    slots_.assign(size, Slot{});
}

void SectionIndex::clear() {
    slots_.clear();
    count_ = 0;
}

} // namespace tiltrun
