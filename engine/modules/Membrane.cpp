// The struck membrane: an 8 x 8 rectilinear waveguide mesh of scattering junctions
// whose 6 x 6 interior is struck and whose rim is never computed.
#include "engine/modules/Membrane.h"

namespace sonavor
{
float MembraneMesh::totalAdmittance (float tension) noexcept
{
    const float t = tension == 0.0f ? 0.0001f : tension;
    return 2.0f * (float) (kInteriorSize * kInteriorSize) / ((float) (kGridSize * kGridSize) * t * t);
}

void MembraneMesh::clear() noexcept
{
    for (auto& row : pressures)
        row.fill (0.0f);
    for (auto& waves : incoming)
        for (auto& row : waves)
            for (auto& junction : row)
                junction.fill (0.0f);
    outputState = 0.0f;
}

void MembraneMesh::strike (float power, float tension) noexcept
{
    clear();
    const float j = totalAdmittance (tension);
    auto& in = incoming[(std::size_t) current];
    for (int r = 1; r <= kInteriorSize; ++r)
    {
        for (int c = 1; c <= kInteriorSize; ++c)
        {
            const float amount = (float) (r + c) * 0.0625f * power;
            pressures[(std::size_t) r][(std::size_t) c] += amount;
            auto& ports = in[(std::size_t) r][(std::size_t) c];
            for (int p = north; p <= west; ++p)
                ports[(std::size_t) p] += j * amount / (float) kPortDivisor;
        }
    }
}

float MembraneMesh::process (float tension) noexcept
{
    const float j = totalAdmittance (tension);
    const float selfAdmittance = j - 4.0f;
    const float scale = 2.0f / j;
    const auto& in = incoming[(std::size_t) current];
    auto& next = incoming[(std::size_t) (1 - current)];

    // The rim junctions are never computed, so nothing ever arrives from the rim: a wave
    // that leaves the interior is absorbed there, which is how the membrane loses energy.
    for (int i = 1; i <= kInteriorSize; ++i)
    {
        next[1][(std::size_t) i][north] = 0.0f;
        next[kInteriorSize][(std::size_t) i][south] = 0.0f;
        next[(std::size_t) i][1][west] = 0.0f;
        next[(std::size_t) i][kInteriorSize][east] = 0.0f;
    }

    for (int r = 1; r <= kInteriorSize; ++r)
    {
        for (int c = 1; c <= kInteriorSize; ++c)
        {
            const auto& w = in[(std::size_t) r][(std::size_t) c];
            const float p = scale * (w[north] + w[south] + w[east] + w[west] + selfAdmittance * w[self]);
            pressures[(std::size_t) r][(std::size_t) c] = p;
            // An outgoing wave becomes the neighbour's incoming wave from the opposite side.
            if (r > 1)
                next[(std::size_t) (r - 1)][(std::size_t) c][south] = p - w[north];
            if (r < kInteriorSize)
                next[(std::size_t) (r + 1)][(std::size_t) c][north] = p - w[south];
            if (c < kInteriorSize)
                next[(std::size_t) r][(std::size_t) (c + 1)][west] = p - w[east];
            if (c > 1)
                next[(std::size_t) r][(std::size_t) (c - 1)][east] = p - w[west];
            next[(std::size_t) r][(std::size_t) c][self] = p - w[self];
        }
    }
    current = 1 - current;

    outputState = kOutputGain * (outputState + pressures[kInteriorSize][kInteriorSize]);
    return outputState;
}
} // namespace sonavor
