#pragma once
// The mark of a running program, which the Windows installer and uninstaller
// look for before they replace or remove the programs: a file of a running
// program can be neither replaced nor deleted, so an installation or removal
// that went ahead would stop half-way.

namespace vpo::platform {

// Marks this process as a running copy of the programs until it ends; the
// system takes the mark away with the process, however it ends. Windows: a
// named mutex in the global namespace (seen from every session, so an
// installation for all users sees a copy that another user runs) and one in
// this session's own. Best effort: the program runs on without the mark.
// Nothing happens elsewhere.
void MarkRunningCopy() noexcept;

}  // namespace vpo::platform
