// The struck membrane: an 8 x 8 rectilinear waveguide mesh of scattering junctions
// whose 6 x 6 interior is struck and whose rim, never computed, reflects every wave.
#include "engine/modules/Membrane.h"

#include <cmath>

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
    previousAdmittance = 0.0f;
}

void MembraneMesh::strike (float power, float tension) noexcept
{
    clear();
    const float j = totalAdmittance (tension);
    previousAdmittance = j;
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
    auto& in = incoming[(std::size_t) current];
    auto& next = incoming[(std::size_t) (1 - current)];

    // The self-loop holds K w^2 of the mesh's energy. When the tension moves, K moves with
    // it; the self-loop waves are rescaled so that their energy stays what it was. Without
    // this every tension step pumps energy in or out, and a tension stepping to and fro
    // while the membrane rings grows it without bound.
    if (j != previousAdmittance && previousAdmittance > 0.0f)
    {
        const float gain = std::sqrt ((previousAdmittance - 4.0f) / selfAdmittance);
        for (int r = 1; r <= kInteriorSize; ++r)
            for (int c = 1; c <= kInteriorSize; ++c)
                in[(std::size_t) r][(std::size_t) c][self] *= gain;
    }
    previousAdmittance = j;

    // The rim junctions are never computed: their pressure stays 0, so a wave that leaves
    // the interior comes back inverted. With a self-loop admittance that is never
    // negative the mesh loses no energy, and a struck membrane rings until the next strike.
    for (int r = 1; r <= kInteriorSize; ++r)
    {
        for (int c = 1; c <= kInteriorSize; ++c)
        {
            const auto& w = in[(std::size_t) r][(std::size_t) c];
            const float p = scale * (w[north] + w[south] + w[east] + w[west] + selfAdmittance * w[self]);
            pressures[(std::size_t) r][(std::size_t) c] = p;
            const float toNorth = p - w[north], toSouth = p - w[south];
            const float toEast = p - w[east], toWest = p - w[west];
            // An outgoing wave becomes the neighbour's incoming wave from the opposite side.
            if (r > 1)
                next[(std::size_t) (r - 1)][(std::size_t) c][south] = toNorth;
            else
                next[(std::size_t) r][(std::size_t) c][north] = -toNorth;
            if (r < kInteriorSize)
                next[(std::size_t) (r + 1)][(std::size_t) c][north] = toSouth;
            else
                next[(std::size_t) r][(std::size_t) c][south] = -toSouth;
            if (c < kInteriorSize)
                next[(std::size_t) r][(std::size_t) (c + 1)][west] = toEast;
            else
                next[(std::size_t) r][(std::size_t) c][east] = -toEast;
            if (c > 1)
                next[(std::size_t) r][(std::size_t) (c - 1)][east] = toWest;
            else
                next[(std::size_t) r][(std::size_t) c][west] = -toWest;
            next[(std::size_t) r][(std::size_t) c][self] = p - w[self];
        }
    }
    current = 1 - current;

    outputState = kOutputGain * (outputState + pressures[kInteriorSize][kInteriorSize]);
    return outputState;
}
} // namespace sonavor
