// The pixel system calls: points, fills and tints of rectangles, copies, exchanges and blends
// between pages, and colour packing.
#pragma once

namespace quenor {

// All of them: the point, fill and colour calls here and the copy calls.
void RegisterPixelSyscalls();
// grp_copy, grp_swap, grp_extcopy, grp_mulcopy and grp_revmulcopy alone.
void RegisterPixelCopySyscalls();

}  // namespace quenor
