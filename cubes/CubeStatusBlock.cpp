// The status block mirroring the cubes' colours and algorithms.
#include "cubes/CubeStatusBlock.h"

#include <new>

namespace sonavor::cubes
{
CubeStatusBlock::CubeStatusBlock()
{
    // The Layout is placement-constructed in the object's own storage. The mutex is made
    // process-shared so it still works when this storage is mapped into several processes.
    auto* block = new (storage) Layout {};
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init (&attributes);
    pthread_mutexattr_setpshared (&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutex_init (&block->mutex, &attributes);
    pthread_mutexattr_destroy (&attributes);
}

CubeStatusBlock::~CubeStatusBlock()
{
    // The mutex is destroyed before the Layout's lifetime ends, since it lives inside that Layout.
    pthread_mutex_destroy (&layout().mutex);
    layout().~Layout();
}

void CubeStatusBlock::setColour (int cube, std::uint32_t rgb) noexcept
{
    if (cube < 0 || cube >= kNumCubes)
        return;
    auto& block = layout();
    pthread_mutex_lock (&block.mutex);
    // The colour is masked to 24 bits. The changed flag stays set until clear() resets the entry;
    // read() leaves it alone.
    block.entries[cube].colour = rgb & 0xFFFFFF;
    block.entries[cube].colourChanged = 1;
    pthread_mutex_unlock (&block.mutex);
}

void CubeStatusBlock::setAlgo (int cube, int algo) noexcept
{
    if (cube < 0 || cube >= kNumCubes)
        return;
    auto& block = layout();
    pthread_mutex_lock (&block.mutex);
    block.entries[cube].algo = algo;
    block.entries[cube].algoChanged = 1;
    pthread_mutex_unlock (&block.mutex);
}

CubeStatusBlock::Entry CubeStatusBlock::read (int cube) const noexcept
{
    if (cube < 0 || cube >= kNumCubes)
        return {};
    auto& block = layout();
    pthread_mutex_lock (&block.mutex);
    // The entry is copied under the mutex so colour, algorithm and flags come from one moment.
    const auto entry = block.entries[cube];
    pthread_mutex_unlock (&block.mutex);
    return entry;
}

void CubeStatusBlock::clear (int cube) noexcept
{
    if (cube < 0 || cube >= kNumCubes)
        return;
    auto& block = layout();
    pthread_mutex_lock (&block.mutex);
    block.entries[cube] = {};
    pthread_mutex_unlock (&block.mutex);
}
} // namespace sonavor::cubes
