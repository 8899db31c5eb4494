// libFuzzer target of the XML preset import.
#include "FuzzSupport.h"

#include "presets/XmlPresetReader.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    sonavor::fuzz::installSilentLogger();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace sonavor;
    auto& engine = fuzz::freshEngine();
    // The bytes go to the import exactly as they are, with no UTF-8 check and no terminator; the
    // result is dropped, so only a crash, hang or sanitizer report counts as a finding.
    readXmlPresetText (engine, std::string_view (reinterpret_cast<const char*> (data), size));
    return 0;
}
