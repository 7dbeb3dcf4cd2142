// The system-call key table: its shape, the lookups, the shared handlers, and the
// registrations of this library's modules (every key in the table, none twice).
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "vm/dispatch.h"
#include "vm/events.h"
#include "vm/sys_core.h"
#include "vm/syscall_keys.h"
#include "vm/thread.h"

namespace quenor {
namespace {

// Checks the system-call key table and the registry that checks handlers against it. The table
// tests read GetSyscallKeyTable directly and compare it with the lookups by key and by name, so
// the two views cannot drift apart. The registration tests offer handlers to RegisterSyscall,
// which answers false and records a reason when the table disagrees, then ask LookupSyscall what
// was kept. Registrations and refusals are state shared by the whole process, so each of those
// tests clears them before it starts and again when it ends.
TEST(SyscallKeyTable, IsSortedUniqueAndSplitBySubsystem) {
  size_t n = 0;
  const TSyscallKeyEntry* t = GetSyscallKeyTable(&n);
  ASSERT_EQ(n, 499u);
  std::map<int, int> per_subsystem;
  std::set<std::string> names;
  for (size_t i = 0; i < n; ++i) {
    // A strict comparison of neighbours proves both order and uniqueness: an equal pair of keys
    // fails just as a swapped one does.
    if (i > 0) {
      EXPECT_LT(t[i - 1].key, t[i].key);
    }
    ++per_subsystem[t[i].subsystem];
    names.insert(t[i].name);
  }
  // The five counts add up to the 499 entries above. Comparing whole maps also fails if an entry
  // carries a subsystem number outside 2 to 6.
  EXPECT_EQ(per_subsystem, (std::map<int, int>{{2, 142}, {3, 134}, {4, 102}, {5, 91}, {6, 30}}));
  // Three names stand under two keys each, so 499 entries give 496 different names.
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
  // Each row goes both ways, key to entry and name to key, so a fault in one direction is not
  // hidden by the other.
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
  // An unknown name must give false, here with no place offered for the key.
  EXPECT_FALSE(SyscallKeyOfName("no_such_call", nullptr));
}

TEST(SyscallKeyTable, ThreePairsShareOneHandler) {
  const u32 pairs[][2] = {{0x45AD5F4D, 0x649CFC79}, {0x50846AD3, 0xD08A57F8}, {0x253982F4, 0x6E7F7FB7}};
  size_t n = 0;
  const TSyscallKeyEntry* t = GetSyscallKeyTable(&n);
  size_t shared = 0;
  // Each comparison adds 0 or 1, so this counts the entries whose handler is filed under another
  // key.
  for (size_t i = 0; i < n; ++i) shared += t[i].handler_key != t[i].key;
  EXPECT_EQ(shared, 3u);
  for (const auto& p : pairs) {
    // The lower key of a pair is its own handler key and the higher one points to it. For the
    // first pair, both 0x45AD5F4D and 0x649CFC79 give 0x45AD5F4D.
    EXPECT_EQ(SyscallHandlerKey(p[0]), p[0]);
    EXPECT_EQ(SyscallHandlerKey(p[1]), p[0]);
    EXPECT_STREQ(SyscallNameOfKey(p[0]), SyscallNameOfKey(p[1]));
    u32 key = 0;
    ASSERT_TRUE(SyscallKeyOfName(SyscallNameOfKey(p[1]), &key));
    EXPECT_EQ(key, p[0]);  // the lower key of a shared name
  }
}

// The keys whose handlers transfer control or wait; every other key is plain. A later module
// cannot register one of these as plain (nor a plain key as one of these).
TEST(SyscallKeyTable, KindsOfTheWaitingAndControlKeys) {
  struct Row {
    u32 key;
    const char* name;
  };
  const Row control[] = {
      {0x76EE6C90, "event_fire"},       {0x29F1AC40, "event_fire_thread"},     {0xCD00D280, "object_call"},
      {0x10DB0A43, "object_call_b"},    {0x9627DDC3, "object_call_func"},      {0xEDEFB0B0, "object_call_funcname"},
      {0x718EF651, "object_goto"},      {0x1E24E1B6, "func_goto"},             {0xB5A1E3C9, "text_new_page"},
      {0xA2743878, "message_window_open"}, {0x979D1F16, "message_window_close"}, {0x59180BBB, "backlog_replay"},
      {0x307F28BC, "backlog_replay_nowait"}, {0xF8004993, "save_point"},        {0x3A3BFB29, "hotspot_poll"},
      {0xAD0F8767, "gesture_poll"},
  };
  const Row waiting[] = {
      {0xD8279A9B, "music_wait"},      {0x379FDB39, "music_fadeout_wait"}, {0xD1F672C7, "voice_wait"},
      {0x5785A054, "sound_wait"},      {0x804FF66D, "sound2_wait"},        {0x57AD7635, "sound3_wait"},
      {0x1D93FD7E, "sound4_wait"},     {0x8EB881EF, "voice_ch_wait"},      {0x0BEF00DB, "sound_ch_wait"},
      {0xF63CB36C, "movie_wait"},      {0x40258A56, "sprite_move_wait"},   {0x103EDAC0, "sprite_animate_wait"},
      {0xD7771B72, "sprite_alfa_wait"}, {0xF2F9DAA8, "thread_start"},      {0xAE497F1A, "thread_start_child"},
      {0xCF35F0E3, "wait"},            {0xFF75CD29, "wait_from"},          {0x4662E95D, "wait_next_frame"},
      {0x008ACBC0, "wait_input"},      {0x1204D7E8, "wait_input_release"},
  };
  // Only the exceptions are listed; a key absent from this map is expected to be plain, so a new
  // control or waiting call needs a row above.
  std::map<u32, TSyscallKind> expected;
  for (const Row& r : control) {
    EXPECT_STREQ(SyscallNameOfKey(r.key), r.name);
    expected[r.key] = TSyscallKind::kControl;
  }
  for (const Row& r : waiting) {
    EXPECT_STREQ(SyscallNameOfKey(r.key), r.name);
    expected[r.key] = TSyscallKind::kWaiting;
  }
  // 16 control and 20 waiting rows. A key listed twice, even once in each list, would collapse
  // into one map entry and make this less than 36.
  ASSERT_EQ(expected.size(), 36u);
  size_t n = 0;
  const TSyscallKeyEntry* t = GetSyscallKeyTable(&n);
  for (size_t i = 0; i < n; ++i) {
    auto it = expected.find(t[i].key);
    const TSyscallKind want = it == expected.end() ? TSyscallKind::kPlain : it->second;
    // The kind is checked in the entry itself and through SyscallKindOfKey, since callers may use
    // either.
    EXPECT_EQ(t[i].kind, want) << t[i].name;
    EXPECT_EQ(SyscallKindOfKey(t[i].key), want) << t[i].name;
  }
}

// These tests never run this handler; only its address matters, as something to register and
// compare.
i32 Dummy(i32, bool) { return 0; }

TEST(SyscallRegistration, RefusesAKindOtherThanTheTables) {
  ClearSyscallRegistrations();
  struct Case {
    u32 key;
    TSyscallKind kind;
  };
  const Case wrong[] = {
      {0xD8279A9B, TSyscallKind::kPlain},    // music_wait is a waiting call
      {0xF8004993, TSyscallKind::kPlain},    // save_point transfers control
      {0xB5A1E3C9, TSyscallKind::kWaiting},  // text_new_page transfers control
      {0x3D053317, TSyscallKind::kControl},  // min is plain
  };
  for (const Case& c : wrong) {
    // A refusal must leave nothing behind: the call answers false and the key still has no
    // handler.
    EXPECT_FALSE(RegisterSyscall(c.key, Dummy, c.kind)) << std::hex << c.key;
    EXPECT_FALSE(LookupSyscall(c.key, nullptr, nullptr)) << std::hex << c.key;
  }
  const std::vector<TRefusedRegistration>& refused = GetRefusedRegistrations();
  ASSERT_EQ(refused.size(), 4u);
  // Refusals are kept in the order of the calls and hold the kind that was asked for, not the one
  // in the table.
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(refused[i].key, wrong[i].key);
    EXPECT_EQ(refused[i].kind, wrong[i].kind);
    EXPECT_EQ(refused[i].reason, TRefusalReason::kWrongKind);
  }
  EXPECT_NE(DescribeRefusedRegistrations().find("RegisterSyscall 0xD8279A9B music_wait: registered as plain, the table says waiting\n"),
            std::string::npos)
      << DescribeRefusedRegistrations();
  // The right kind is accepted afterwards.
  EXPECT_TRUE(RegisterSyscall(0xD8279A9B, Dummy, TSyscallKind::kWaiting));
  // Starts as a different kind from the expected one, so the check below passes only if the lookup
  // really writes it.
  TSyscallKind kind = TSyscallKind::kPlain;
  ASSERT_TRUE(LookupSyscall(0xD8279A9B, nullptr, &kind));
  EXPECT_EQ(kind, TSyscallKind::kWaiting);
  // Clearing drops the record of refusals along with the handlers.
  ClearSyscallRegistrations();
  EXPECT_TRUE(GetRefusedRegistrations().empty());
}

TEST(SyscallRegistration, RefusesUnknownAndRepeatedKeys) {
  ClearSyscallRegistrations();
  // The higher key of a shared pair is registered first, so the next line shows that the pair
  // counts as one registration whichever key is used.
  EXPECT_TRUE(RegisterSyscall(0x649CFC79, Dummy, TSyscallKind::kPlain));
  EXPECT_FALSE(RegisterSyscall(0x45AD5F4D, Dummy, TSyscallKind::kPlain));  // its partner: same handler
  EXPECT_FALSE(RegisterSyscall(0x12345678, Dummy, TSyscallKind::kPlain));
  // This call is wrong twice, since wait is a waiting key and is offered as plain. The expected
  // reason is kNoHandler, so the missing handler is reported ahead of the wrong kind.
  EXPECT_FALSE(RegisterSyscall(0xCF35F0E3, nullptr, TSyscallKind::kPlain));
  EXPECT_EQ(CountRefusedRegistrations(), 3u);
  ASSERT_EQ(GetRefusedRegistrations().size(), 3u);
  EXPECT_EQ(GetRefusedRegistrations()[0].reason, TRefusalReason::kAlreadyRegistered);
  EXPECT_EQ(GetRefusedRegistrations()[1].reason, TRefusalReason::kUnknownKey);
  EXPECT_EQ(GetRefusedRegistrations()[2].reason, TRefusalReason::kNoHandler);
  TSyscallHandler h = nullptr;
  // Registered under 0x649CFC79 but found under its partner, because the lookup also goes by the
  // shared handler.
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
  // Zero refusals covers every reason at once: unknown key, repeated key, wrong kind and missing
  // handler. The description names the culprit when it fails.
  EXPECT_EQ(CountRefusedRegistrations(), 0u) << DescribeRefusedRegistrations();
  size_t n = 0;
  const TSyscallKeyEntry* t = GetSyscallKeyTable(&n);
  size_t registered = 0;
  for (size_t i = 0; i < n; ++i) {
    // Keys of other subsystems have no handler at this point, as only the two modules above have
    // registered.
    if (!LookupSyscall(t[i].key, nullptr, nullptr)) continue;
    ++registered;
    EXPECT_EQ(t[i].subsystem, 2) << t[i].name;
  }
  // A lower bound, so new calls do not break the test. Without it, modules that registered nothing
  // would pass, as the loop would check no entry.
  EXPECT_GT(registered, 40u);
  ClearSyscallRegistrations();
}

}  // namespace
}  // namespace quenor
