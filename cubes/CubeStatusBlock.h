// The 16 KB status block that mirrors the cubes' colours and algorithms for readers outside
// the pump thread, guarded by a process-shared mutex so it may live in shared memory.
#pragma once

#include "cubes/CubeProtocol.h"

#include <pthread.h>

#include <cstdint>

namespace sonavor::cubes
{
class CubeStatusBlock
{
public:
    CubeStatusBlock();
    ~CubeStatusBlock();
    CubeStatusBlock (const CubeStatusBlock&) = delete;
    CubeStatusBlock& operator= (const CubeStatusBlock&) = delete;

    struct Entry
    {
        std::uint32_t colour = 0; // 0xRRGGBB
        std::int32_t algo = 0;
        std::uint8_t colourChanged = 0;
        std::uint8_t algoChanged = 0;
    };

    // Cube 0..15 (others are ignored or read as zero). Any thread.
    void setColour (int cube, std::uint32_t rgb) noexcept;
    void setAlgo (int cube, int algo) noexcept;
    Entry read (int cube) const noexcept;
    void clear (int cube) noexcept;

    static constexpr std::size_t kBytes = 16384;

private:
    struct Layout
    {
        pthread_mutex_t mutex;
        Entry entries[kNumCubes];
    };
    static_assert (sizeof (Layout) <= kBytes);

    alignas (Layout) unsigned char storage[kBytes] {};
    Layout& layout() const noexcept { return *reinterpret_cast<Layout*> (const_cast<unsigned char*> (storage)); }
};
} // namespace sonavor::cubes
