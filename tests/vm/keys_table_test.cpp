// The system-call key table: its shape, the lookups, the shared handlers, and the
// registrations of this library's modules (every key in the table, none twice).
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "vm/dispatch.h"
#include "vm/events.h"
#include "vm/sys_core.h"
#include "vm/syscall_keys.h"
#include "vm/thread.h"

namespace quenor {
namespace {

TEST(SyscallKeyTable, IsSortedUniqueAndSplitBySubsystem) {
  size_t n = 0;
  const TSyscallKeyEntry* t = GetSyscallKeyTable(&n);
  ASSERT_EQ(n, 499u);
  std::map<int, int> per_subsystem;
  std::set<std::string> names;
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) {
      EXPECT_LT(t[i - 1].key, t[i].key);
    }
    ++per_subsystem[t[i].subsystem];
    names.insert(t[i].name);
  }
  EXPECT_EQ(per_subsystem, (std::map<int, int>{{2, 142}, {3, 134}, {4, 102}, {5, 91}, {6, 30}}));
  EXPECT_EQ(names.size(), 496u);
}

TEST(SyscallKeyTable, LookupsByKeyAndByName) {
  struct Row {
    u32 key;
    const char* name;
    int subsystem;
  };
  const Row rows[] = {
      {0x008ACBC0, "wait_input", 5},   {0xCF35F0E3, "wait", 2},         {0xFF7C52E6, "sprite_alfa_set", 3},
      {0x76EE6C90, "event_fire", 2},   {0xF2F9DAA8, "thread_start", 2}, {0xE316A8F2, "mahjong_publish_yaku", 6},
      {0x42E41A6B, "ps_sprite_ymodify_get%", 3}, {0x160176BE, "get_variable$", 2}, {0xD8279A9B, "music_wait", 4},
  };
  for (const Row& r : rows) {
    const TSyscallKeyEntry* e = FindSyscallKey(r.key);
    ASSERT_NE(e, nullptr) << r.name;
    EXPECT_STREQ(e->name, r.name);
    EXPECT_EQ(e->subsystem, r.subsystem);
    u32 key = 0;
    ASSERT_TRUE(SyscallKeyOfName(r.name, &key));
    EXPECT_EQ(key, r.key);
  }
  EXPECT_EQ(FindSyscallKey(0x12345678), nullptr);
  EXPECT_EQ(SyscallNameOfKey(0), nullptr);
  EXPECT_FALSE(SyscallKeyOfName("no_such_call", nullptr));
}

TEST(SyscallKeyTable, ThreePairsShareOneHandler) {
  const u32 pairs[][2] = {{0x45AD5F4D, 0x649CFC79}, {0x50846AD3, 0xD08A57F8}, {0x253982F4, 0x6E7F7FB7}};
  size_t n = 0;
  const TSyscallKeyEntry* t = GetSyscallKeyTable(&n);
  size_t shared = 0;
  for (size_t i = 0; i < n; ++i) shared += t[i].handler_key != t[i].key;
  EXPECT_EQ(shared, 3u);
  for (const auto& p : pairs) {
    EXPECT_EQ(SyscallHandlerKey(p[0]), p[0]);
    EXPECT_EQ(SyscallHandlerKey(p[1]), p[0]);
    EXPECT_STREQ(SyscallNameOfKey(p[0]), SyscallNameOfKey(p[1]));
    u32 key = 0;
    ASSERT_TRUE(SyscallKeyOfName(SyscallNameOfKey(p[1]), &key));
    EXPECT_EQ(key, p[0]);  // the lower key of a shared name
  }
}

i32 Dummy(i32, bool) { return 0; }

TEST(SyscallRegistration, RefusesUnknownAndRepeatedKeys) {
  ClearSyscallRegistrations();
  EXPECT_TRUE(RegisterSyscall(0x649CFC79, Dummy, TSyscallKind::kPlain));
  EXPECT_FALSE(RegisterSyscall(0x45AD5F4D, Dummy, TSyscallKind::kPlain));  // its partner: same handler
  EXPECT_FALSE(RegisterSyscall(0x12345678, Dummy, TSyscallKind::kPlain));
  EXPECT_FALSE(RegisterSyscall(0xCF35F0E3, nullptr, TSyscallKind::kPlain));
  EXPECT_EQ(CountRefusedRegistrations(), 3u);
  TSyscallHandler h = nullptr;
  EXPECT_TRUE(LookupSyscall(0x45AD5F4D, &h, nullptr));
  EXPECT_EQ(h, &Dummy);
  ClearSyscallRegistrations();
}

// Every module of this library registers its keys; none may be refused, and each belongs to
// the script machine's subsystem.
TEST(SyscallRegistration, LibraryModulesRegisterOnlyTheirOwnKeysOnce) {
  ClearSyscallRegistrations();
  RegisterVmCoreSyscalls();
  RegisterDispatcherSyscalls();
  EXPECT_EQ(CountRefusedRegistrations(), 0u);
  size_t n = 0;
  const TSyscallKeyEntry* t = GetSyscallKeyTable(&n);
  size_t registered = 0;
  for (size_t i = 0; i < n; ++i) {
    if (!LookupSyscall(t[i].key, nullptr, nullptr)) continue;
    ++registered;
    EXPECT_EQ(t[i].subsystem, 2) << t[i].name;
  }
  EXPECT_GT(registered, 40u);
  ClearSyscallRegistrations();
}

}  // namespace
}  // namespace quenor
