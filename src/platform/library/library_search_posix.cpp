// Linux: libraries come from the dynamic loader's own trusted paths; nothing
// to narrow.
#include "platform/library/library_search.h"

namespace vpo::platform {

void UseSafeLibrarySearch() {}

}  // namespace vpo::platform
