// The module documentation beside the catalog: every type, stored parameter, output and
// target has its text, and no entry names something the catalog does not have.
#include "engine/Catalog.h"
#include "engine/ModuleDocs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace sonavor
{
namespace
{
    // Counts a null pointer and an empty string alike as missing text; the length is read only
    // when the pointer is non-null.
    bool filled (const char* text) { return text != nullptr && std::strlen (text) > 0; }
} // namespace

// Walks every type from 0 below kNumModuleTypes. An ASSERT_NE on a null entry returns from the
// whole test, so the first undescribed item stops the checks of every later type in that run.
TEST (ModuleDocs, EveryTypeParameterOutputAndTargetIsDescribed)
{
    for (int type = 0; type < kNumModuleTypes; ++type)
    {
        SCOPED_TRACE (catalog::moduleShortName (type));
        const auto& doc = catalog::moduleDoc (type);
        EXPECT_TRUE (filled (doc.summary));
        EXPECT_TRUE (filled (doc.example));
        // Every stored parameter, including those without an editor control, must have both a unit
        // and a text.
        for (const auto& p : catalog::storedParameters (type))
        {
            SCOPED_TRACE (p.id);
            const auto* entry = catalog::parameterDoc (type, p.id);
            ASSERT_NE (entry, nullptr);
            EXPECT_TRUE (filled (entry->unit));
            EXPECT_TRUE (filled (entry->text));
        }
        for (int m = 0; m < catalog::outputCount (type); ++m)
        {
            SCOPED_TRACE (catalog::outputName (type, m));
            const auto* entry = catalog::outputDoc (type, m);
            ASSERT_NE (entry, nullptr);
            EXPECT_TRUE (filled (entry->meaning));
            EXPECT_TRUE (filled (entry->range));
        }
        for (const int t : catalog::targetsOfType (type))
        {
            SCOPED_TRACE (catalog::targetName (t));
            const auto* entry = catalog::targetDoc (t);
            ASSERT_NE (entry, nullptr);
            EXPECT_TRUE (filled (entry->effect));
        }
    }
}

// A misspelt entry would never be printed: each one must describe something that exists.
TEST (ModuleDocs, EveryEntryDescribesSomethingInTheCatalog)
{
    // Runs the other way round: each documented entry is looked up among what the catalog lists
    // for the type.
    for (int type = 0; type < kNumModuleTypes; ++type)
    {
        SCOPED_TRACE (catalog::moduleShortName (type));
        const auto& doc = catalog::moduleDoc (type);
        for (const auto& entry : doc.parameters)
        {
            bool stored = false;
            for (const auto& p : catalog::storedParameters (type))
                stored = stored || std::string (p.id) == entry.id;
            EXPECT_TRUE (stored) << entry.id;
        }
        for (const auto& entry : doc.outputs)
        {
            bool used = false;
            for (int m = 0; m < catalog::outputCount (type); ++m)
                used = used || catalog::outputDoc (type, m) == &entry;
            EXPECT_TRUE (used) << entry.name;
        }
        for (const auto& entry : doc.targets)
        {
            bool used = false;
            for (const int t : catalog::targetsOfType (type))
                used = used || catalog::targetDoc (t) == &entry;
            EXPECT_TRUE (used) << entry.name;
        }
    }
    // The edges: kNoModule documents no parameters, and one past the last target yields no entry
    // instead of reading beyond the table.
    EXPECT_EQ (catalog::moduleDoc (kNoModule).parameters.size(), 0u);
    EXPECT_EQ (catalog::targetDoc (kNumTargets), nullptr);
}
} // namespace sonavor
