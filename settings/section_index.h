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
        const Slot& slot = slots_[slotFor(name, hashOf(name), nameAt)];
        return slot.position == emptySlot ? missing : slot.position;
    }

    // The position recorded for `name`; when there is none, records
    // `newPosition` for it and returns that. One probe does both, since a
    // file's sections are mostly new names.
    template <typename NameAt>
    std::size_t findOrAdd(std::string_view name, std::size_t newPosition, const NameAt& nameAt) {
        return findOrAdd(name, hashOf(name), newPosition, nameAt);
    }
    // The same, for a name whose hashOf is known.
    template <typename NameAt>
    std::size_t findOrAdd(std::string_view name, std::uint32_t hash, std::size_t newPosition,
                          const NameAt& nameAt) {
        if (4 * (count_ + 1) > 3 * slots_.size()) {
            grow();
        }
        Slot& slot = slots_[slotFor(name, hash, nameAt)];
        if (slot.position == emptySlot) {
            slot = Slot{hash, static_cast<std::uint32_t>(newPosition)};
            ++count_;
        }
        return slot.position;
    }

    // Makes room for `count` names at once, so that recording them never
    // grows the table. Only for an empty index.
    void reserveFor(std::size_t count);
    // Starts bringing the first slot for a name of that hash into the cache,
    // so that names known ahead are recorded without waiting on memory for
    // each.
    void prefetch(std::uint32_t hash) const { __builtin_prefetch(&slots_[hash & mask()], 1); }

    static std::uint32_t hashOf(std::string_view name) {
        return static_cast<std::uint32_t>(std::hash<std::string_view>{}(name));
    }
    void clear();

  private:
    // Positions fit in 32 bits: four billion sections would not fit in memory.
    static constexpr std::uint32_t emptySlot = UINT32_MAX;
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t position = emptySlot;
    };

    std::size_t mask() const { return slots_.size() - 1; }
    // The slot that holds `name`, or the empty slot where it would go.
    template <typename NameAt>
    std::size_t slotFor(std::string_view name, std::uint32_t hash, const NameAt& nameAt) const {
        for (std::size_t i = hash & mask();; i = (i + 1) & mask()) {
            const Slot& slot = slots_[i];
            if (slot.position == emptySlot ||
                (slot.hash == hash && nameAt(slot.position) == name)) {
                return i;
            }
        }
    }
    void grow();
    void place(const Slot& slot);

    std::vector<Slot> slots_; // a power of two in size, at most three quarters full
    std::size_t count_ = 0;
};

} // namespace tiltrun
