// The per-slot records of one module type, held on the heap so that a whole patch's
// records can change hands by exchanging one pointer.
#pragma once

#include "engine/EngineConstants.h"

#include <array>
#include <cstddef>
#include <memory>

namespace sonavor
{
// Indexed like the array it holds. A prepared patch is built in a second processor of
// the same type, and the block function takes it in with swap(): no record is copied,
// built or freed on the audio thread.
template <typename Record>
class SlotRecords
{
public:
    SlotRecords() : records (std::make_unique<std::array<Record, kNumSlots>>()) {}
    SlotRecords (const SlotRecords&) = delete;
    SlotRecords& operator= (const SlotRecords&) = delete;

    Record& operator[] (std::size_t slot) noexcept { return (*records)[slot]; }
    const Record& operator[] (std::size_t slot) const noexcept { return (*records)[slot]; }

    auto begin() noexcept { return records->begin(); }
    auto end() noexcept { return records->end(); }
    auto begin() const noexcept { return records->cbegin(); }
    auto end() const noexcept { return records->cend(); }

    // Exchanges the records of every slot with other's. Allocation-free.
    void swap (SlotRecords& other) noexcept { records.swap (other.records); }

private:
    std::unique_ptr<std::array<Record, kNumSlots>> records;
};
} // namespace sonavor
