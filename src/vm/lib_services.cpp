// Registration helper and the replaceable services of the script library.
#include "vm/lib_calls.h"

#include "vm/syscall_keys.h"

namespace quenor {
namespace {

void NoLevel(i32) {}
void Nothing() {}

constexpr TLibraryServices kDefaults = {NoLevel, Nothing, NoLevel, Nothing, Nothing, Nothing};
TLibraryServices g_services = kDefaults;

template <class F>
void Take(F& dst, F src) {
  if (src) dst = src;
}

}  // namespace

void RegisterLibEntries(const TLibEntry* entries, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    u32 key = 0;
    // An unknown name is recorded as a refused registration of key 0.
    if (!SyscallKeyOfName(entries[i].name, &key)) key = 0;
    RegisterSyscall(key, entries[i].handler, TSyscallKind::kPlain);
  }
}

void SetLibraryServices(const TLibraryServices& s) {
  Take(g_services.set_shrink_level, s.set_shrink_level);
  Take(g_services.reapply_screen_mode, s.reapply_screen_mode);
  Take(g_services.arm_click_repeat_filter, s.arm_click_repeat_filter);
  Take(g_services.reset_input_state, s.reset_input_state);
  Take(g_services.show_volume_dialog, s.show_volume_dialog);
  Take(g_services.show_speed_dialog, s.show_speed_dialog);
}

void ResetLibraryServices() { g_services = kDefaults; }
const TLibraryServices& GetLibraryServices() { return g_services; }

}  // namespace quenor
