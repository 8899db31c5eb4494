// A processor set for reader tests: every type keeps the parameters it is given, exactly
// as given, and logs each call, so a test sees what the reader passed to the setters.
#pragma once

#include "engine/Sonavor.h"

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace sonavor::test
{
struct ParameterCall
{
    int slot;
    std::string id;
    int index;
    double value;
    std::string text;

    bool operator== (const ParameterCall&) const = default;
};

class RecordingModule final : public ModuleProcessor
{
public:
    RecordingModule (const ModuleContext& c, int typeId, std::vector<ParameterCall>& log) noexcept
        : ModuleProcessor (c), typeId (typeId), calls (log)
    {
    }

    int type() const noexcept override { return typeId; }
    void resetSlot (int slot) override
    {
        for (auto it = values.begin(); it != values.end();)
            it = std::get<0> (it->first) == slot ? values.erase (it) : std::next (it);
    }
    void applyTarget (int, int, bool, float) noexcept override {}
    void process (SlotIo&) noexcept override {}

    bool setParameter (int slot, std::string_view id, int index, double value) override
    {
        calls.push_back ({ slot, std::string (id), index, value, {} });
        values[{ slot, std::string (id), index }] = value;
        return true;
    }
    std::optional<double> getParameter (int slot, std::string_view id, int index) const override
    {
        const auto it = values.find ({ slot, std::string (id), index });
        return it == values.end() ? std::optional<double>() : it->second;
    }
    bool setTextParameter (int slot, std::string_view id, int index, const std::string& value) override
    {
        calls.push_back ({ slot, std::string (id), index, 0.0, value });
        return true;
    }

private:
    int typeId;
    std::vector<ParameterCall>& calls;
    std::map<std::tuple<int, std::string, int>, double> values;
};

// The calls of every RecordingModule, in order; cleared by the test as it likes.
inline std::vector<ParameterCall>& recordedCalls()
{
    static std::vector<ParameterCall> calls;
    return calls;
}

inline ModuleProcessorSet createRecordingModules (const ModuleContext& context)
{
    ModuleProcessorSet set;
    for (int type = 0; type < kNumModuleTypes; ++type)
        set[(size_t) type] = std::make_unique<RecordingModule> (context, type, recordedCalls());
    return set;
}

inline std::unique_ptr<Sonavor> makeRecordingEngine()
{
    recordedCalls().clear();
    return std::make_unique<Sonavor> (createRecordingModules);
}
} // namespace sonavor::test
