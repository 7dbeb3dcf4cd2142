// The page system calls: creating, loading, measuring and releasing pages, alpha pages, draw
// modes, image sizes without decoding and the key of scrambled images.
#pragma once

namespace quenor {

void RegisterPageSyscalls();

}  // namespace quenor
