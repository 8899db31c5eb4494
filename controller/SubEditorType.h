// The page the main screen shows, shared by the controller, the panel mapping and the screen.
#pragma once

namespace sonavor
{
enum class SubEditorType : int
{
    FX = 0,        // preset and global page
    Depth = 4,     // modulation depths of the current module
    Proc = 5,      // page of the module under the cursor
    Rec = 6,       // recorder and sample files
    Network = 7,   // network grid (the start page); 1, 2, 3 and 8 show it too
    None = 9       // transient while the screen switches pages
};
} // namespace sonavor
