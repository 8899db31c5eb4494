// Raised when a parameter change reaches a module type that has no parameter handler.
#pragma once

#include <stdexcept>
#include <string>

namespace sonavor
{
class SonavorUgException : public std::runtime_error
{
public:
    explicit SonavorUgException (int moduleType)
        : std::runtime_error ("module type " + std::to_string (moduleType) + " has no parameter handler"),
          type (moduleType)
    {
    }

    // The module type number, 0..27.
    int getModuleType() const noexcept { return type; }

private:
    int type;
};
} // namespace sonavor
