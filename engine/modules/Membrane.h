// The struck membrane: an 8 x 8 rectilinear waveguide mesh of scattering junctions
// whose 6 x 6 interior is struck and whose rim, never computed, reflects every wave.
#pragma once

#include <array>
#include <cstddef>

namespace sonavor
{
class MembraneMesh
{
public:
    static constexpr int kGridSize = 8;       // M: junctions per side, rim included
    static constexpr int kInteriorSize = 6;   // N: interior junctions per side
    static constexpr int kPortDivisor = 8;
    static constexpr float kOutputGain = 0.2f;

    // Self-loop plus port admittance J = 2 N^2 / (M^2 T^2) = 1.125 / T^2; a tension of
    // exactly 0 is taken as 0.0001.
    static float totalAdmittance (float tension) noexcept;

    // Silences every pressure and wave, and the output state.
    void clear() noexcept;
    // Clears the mesh, then raises each interior junction (r, c) by (r + c) * 0.0625 *
    // power and its four neighbour waves by J * that / 8 (audio thread).
    void strike (float power, float tension) noexcept;
    // One sample (audio thread): scatters every interior junction, returns the output
    // y = 0.2 * (y + pressure of junction (6, 6)). A tension that differs from the last
    // sample's keeps the mesh's energy: the self-loop waves are rescaled first.
    float process (float tension) noexcept;

    float pressure (int row, int column) const noexcept { return pressures[(std::size_t) row][(std::size_t) column]; }
    float output() const noexcept { return outputState; }

private:
    enum Port { north, south, east, west, self, numPorts };
    using Waves = std::array<std::array<std::array<float, numPorts>, kGridSize>, kGridSize>;

    std::array<std::array<float, kGridSize>, kGridSize> pressures {};
    std::array<Waves, 2> incoming {};   // current and next sample, swapped each sample
    int current = 0;
    float outputState = 0.0f;
    float previousAdmittance = 0.0f;   // J of the last sample or strike; 0 while silent
};
} // namespace sonavor
