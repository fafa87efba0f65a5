#include <windows.h>
#include <sddl.h>

#include "platform/running_copy/running_copy.h"

namespace vpo::platform {

void MarkRunningCopy() noexcept {
  // Everyone may open the mutex to wait on it (SYNCHRONIZE), which is all
  // that opening it asks for: a copy started by another user then holds the
  // same mutex, and the mark stays while any copy runs. Nobody else may do
  // more with it.
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;0x00100000;;;WD)", SDDL_REVISION_1,
                                                            &descriptor, nullptr))
    descriptor = nullptr;  // the default security: the global mark then shows only this user's copies
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  // The handles stay open for the life of the process: the mutex goes when
  // the last copy holding it ends. The installer looks in both namespaces,
  // and takes a mutex that it may not open as one that exists.
  const wchar_t* const names[] = {L"Global\\" VPO_RUNNING_COPY_NAME, L"Local\\" VPO_RUNNING_COPY_NAME};
  for (const wchar_t* name : names) CreateMutexExW(&attributes, name, 0, SYNCHRONIZE);
  if (descriptor) LocalFree(descriptor);
}

}  // namespace vpo::platform
