#pragma once
// Where the programs' libraries come from. Windows looks for a DLL that is
// loaded by bare name in the current folder and along PATH as well, where a
// file of that name dropped into a download folder would be taken for the
// real one. The programs narrow the search at start.

namespace vpo::platform {

// From now on, a library that this process loads without naming a folder
// (its own loads and those that Windows makes for it) comes from the
// program's folder or the system's, never from the current folder or PATH.
// Libraries bound at load time are bound already. Where Windows lacks the
// call (Windows 7 without update KB2533623) the search stays as it was; the
// programs' own loads of support libraries name their folders themselves.
// Nothing to do on Linux.
void UseSafeLibrarySearch();

}  // namespace vpo::platform
