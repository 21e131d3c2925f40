// Positions of sections by name, so that finding a section costs the same
// however many there are. Open addressing over small (hash, position) slots
// keeps a lookup within a cache line or two of the table and, on a match,
// the one section it names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tiltrun {

class SectionIndex {
  public:
    static constexpr std::size_t missing = SIZE_MAX;

    // The position recorded for `name`, or `missing`. `nameAt(position)` gives
    // the name of the section at a recorded position.
    template <typename NameAt> std::size_t find(std::string_view name, const NameAt& nameAt) const {
        if (slots_.empty()) {
            return missing;
        }
        const std::uint32_t hash = hashOf(name);
        for (std::size_t i = hash & mask();; i = (i + 1) & mask()) {
            const Slot& slot = slots_[i];
            if (slot.position == emptySlot) {
                return missing;
            }
            if (slot.hash == hash && nameAt(slot.position) == name) {
                return slot.position;
            }
        }
    }

    // Records a name that is not recorded yet.
    void add(std::string_view name, std::size_t position);
    void clear();

  private:
    // Positions fit in 32 bits: four billion sections would not fit in memory.
    static constexpr std::uint32_t emptySlot = UINT32_MAX;
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t position = emptySlot;
    };

    static std::uint32_t hashOf(std::string_view name) {
        return static_cast<std::uint32_t>(std::hash<std::string_view>{}(name));
    }
    std::size_t mask() const { return slots_.size() - 1; }
    void place(const Slot& slot);

    std::vector<Slot> slots_; // a power of two in size, at most three quarters full
    std::size_t count_ = 0;
};

} // namespace tiltrun
