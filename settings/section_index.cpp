#include "settings/section_index.h"

namespace tiltrun {

void SectionIndex::place(const Slot& slot) {
    std::size_t i = slot.hash & mask();
    while (slots_[i].position != emptySlot) {
        i = (i + 1) & mask();
    }
    slots_[i] = slot;
}

void SectionIndex::add(std::string_view name, std::size_t position) {
    if (4 * (count_ + 1) > 3 * slots_.size()) {
        std::vector<Slot> old(slots_.empty() ? 16 : 2 * slots_.size());
        old.swap(slots_);
        for (const Slot& slot : old) {
            if (slot.position != emptySlot) {
                place(slot);
            }
        }
    }
    place(Slot{hashOf(name), static_cast<std::uint32_t>(position)});
    ++count_;
}

void SectionIndex::clear() {
    slots_.clear();
    count_ = 0;
}

} // namespace tiltrun
