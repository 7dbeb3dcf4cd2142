// The single-instance guard: an advisory lock on a file in the user's runtime folder, held
// until the process ends (the system drops it then, however the process ends).
#pragma once
#include <string>

namespace quenor {

enum class InstanceLockResult { kAcquired, kHeldElsewhere, kUnavailable };

// Locks "<runtime folder>/<name>.lock" (name: letters, digits, "-" and "_" only). kHeldElsewhere
// when another process holds it; kUnavailable when there is no runtime folder or the file
// cannot be opened. The lock is kept for the life of the process; a second call for the same
// name in this process answers kAcquired.
InstanceLockResult AcquireInstanceLock(const std::string& name);
// The same in a given folder (tests).
InstanceLockResult AcquireInstanceLockIn(const std::string& folder, const std::string& name);

}  // namespace quenor
