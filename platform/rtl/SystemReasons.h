#pragma once
// The system's reason for a failed call, in the words the user reads.

#include <string>

// The reason of the error number anError: in Russian for the common ones (a missing file, no permission,
// a folder, a loop of links, no space, a read-only file system, too many open files), the system's own
// text for any other.
std::string SystemReason(int anError);
