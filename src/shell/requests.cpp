// The request words and their state machine, the request step of the interpreter loop, the
// quick-save ring, and the system-mode calls.
#include "shell/requests.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/accessors.h"
#include "files/boxes.h"
#include "files/settings.h"
#include "platform/sjis.h"
#include "shell/call_args.h"
#include "shell/hotspot.h"
#include "shell/service_slots.h"
#include "shell/user_settings.h"
#include "vm/dispatch.h"
#include "vm/events.h"
#include "vm/sys_settings.h"
#include "vm/thread.h"
#include "vm/value.h"

namespace quenor {
namespace {

// Passes each request through three words in one shared state: PostRequest fills pending,
// RunPendingRequest performs it and records it as delivered, and SystemModeEnter turns delivered
// into handled until SystemModeLeave clears it. While handled is non-zero, no pending request runs
// and the same code cannot be posted again. Actions either raise a script event or go through the
// service slots in g_services, and a started load travels back to the caller as -1. The same state
// keeps the game's hotspot list parked while the script is in its system mode.
struct RequestState {
  i32 pending = 0;
  bool arrived = false;
  i32 delivered = 0;
  i32 handled = 0;
  void* parked_hotspots = nullptr;
  bool parked = false;
};
RequestState g;
TRequestServices g_services;

bool InputDisabled() { return g_services.is_input_disabled && g_services.is_input_disabled() != 0; }

// A hotspot list that is in no thread any more (the thread layer frees the lists it holds).
void FreeDetachedHotspots(void* list) {
  for (THotspot* h = static_cast<THotspot*>(list); h;) {
    // The link is read before the free, since the node may not be touched afterwards.
    THotspot* next = h->next;
    std::free(h);
    h = next;
  }
}

void Fire(u32 key) { FireEvent(key, 0, false); }

i32 ReadInt(const char* name, i32 def) { return ReadSettingInt(GetRegGlobal(), GetRegLocal(), name, def); }

// True when the file at an engine path under the save root starts with the save signature.
// Missing files answer false with *missing set.
bool HasSaveSignature(const std::string& path, bool* missing) {
  *missing = true;
  const std::string host = VmSaveRootPath(path);
  // An empty host path leaves *missing set, so a path that cannot be mapped is reported like an
  // absent file.
  if (host.empty()) return false;
  std::FILE* f = std::fopen(host.c_str(), "rb");
  if (!f) return false;
  *missing = false;
  char head[16] = {};
  const size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  // All 16 bytes must match, including the NUL after "QuenorSavV1.103", so a longer version text
  // fails. A file shorter than 16 bytes fails through n, and counts as refused, not missing.
  return n == sizeof head && std::memcmp(head, kSaveSignature, sizeof head) == 0;
}

// 0 ready, 1 missing, 2 refused.
i32 CheckLoad(const std::string& path) {
  // An installed checker replaces the signature test completely; its answer is passed on as it is.
  if (g_services.check_load) return g_services.check_load(path.c_str());
  bool missing = false;
  if (HasSaveSignature(path, &missing)) return 0;
  return missing ? 1 : 2;
}

void SetJustLoaded(i32 on) {
  if (g_services.set_just_loaded) g_services.set_just_loaded(on);
}

// Quick load: -1 when the load was started.
i32 QuickLoad() {
  // QuickNum names the slot of the last successful quick save, because QuickSave stores it only
  // after writing; 0 is assumed before the first one.
  const std::string path = QuickSavePath(ReadInt("QuickNum", 0));
  if (GetQuickloadFailsafe() != 0 && !AskYesNo(SJ("クイックロードします。よろしいですか？"))) return 0;
  if (const i32 check = CheckLoad(path); check != 0) {
    ShowNoticeBox(check == 1 ? SJ("クイックセーブされていません") : SJ("ロードに失敗しました"));
    return 0;
  }
  // Tested before the just-loaded switch is touched, so the switch is not set when no load can be
  // started.
  if (!g_services.set_load_path) return 0;
  g_services.set_load_path(path.c_str());
  SetJustLoaded(1);
  return -1;
}

void QuickSave() {
  if (GetQuicksaveFailsafe() != 0 && !AskYesNo(SJ("クイックセーブします。よろしいですか？"))) return;
  if (!g_services.write_save_file) return;
  // The ring has eight slots: after slot 7 comes (7 + 1) % 8 = 0, and with no stored number the
  // first save goes to slot 1.
  const i32 k = (ReadInt("QuickNum", 0) + 1) % 8;  // C's remainder: a negative number stays negative
  // A failed write returns before QuickNum changes, so quick load still points at the previous
  // save.
  if (!g_services.write_save_file(QuickSavePath(k).c_str())) return;
  SetJustLoaded(0);
  WriteSettingInt(GetRegGlobal(), GetRegLocal(), "QuickNum", k);
  ShowNoticeBox(SJ("クイックセーブしました"));
}

i32 LoadByDialog() {
  std::string path;
  if (!g_services.choose_load_file || !g_services.choose_load_file(&path)) return 0;
  const i32 check = CheckLoad(path);
  // Only a refused file gets a notice here; a missing one (1) ends without a message.
  if (check == 2) ShowNoticeBox(SJ("ロードに失敗しました"));
  if (check != 0 || !g_services.set_load_path) return 0;
  g_services.set_load_path(path.c_str());
  SetJustLoaded(1);
  return -1;
}

// Writes outside the quick-save ring: QuickNum stays as it is, and no notice follows a successful
// save.
void SaveByDialog() {
  std::string path;
  if (!g_services.choose_save_file || !g_services.choose_save_file(&path) || !g_services.write_save_file) return;
  if (g_services.write_save_file(path.c_str())) SetJustLoaded(0);
}

// The action of one request; -1 when a load was started.
i32 RunRequest(i32 code) {
  switch (code) {
    case kRequestLoadScreen: Fire(kEventLoadScreen); return 0;
    case kRequestLoadDialog: return LoadByDialog();
    case kRequestSaveScreen: Fire(kEventSaveScreen); return 0;
    case kRequestSaveDialog: SaveByDialog(); return 0;
    case kRequestQuickLoad: return QuickLoad();
    case kRequestQuickSave: QuickSave(); return 0;
    case kRequestEditor: Fire(kEventEditorKey); return 0;
    case kRequestFullScreen: Fire(kEventFullScreen); return 0;
    case kRequestWindowed: Fire(kEventWindowed); return 0;
    case kRequestWideMode:
      // The event takes one argument, the WideMode setting pushed here, so without a current
      // thread neither the push nor the event happens.
      if (CurrentThread()) {
        StackPushInt(ReadInt("WideMode", 0));
        FireEvent(kEventWideMode, 1, false);
      }
      return 0;
    case kRequestClose: Fire(kEventCloseRequest); return 0;
    case kRequestNextChoice: Fire(kEventNextChoice); return 0;
    case kRequestPrevChoice: Fire(kEventPrevChoice); return 0;
    case kRequestHelp: Fire(kEventHelpKey); return 0;
    case kRequestConfig: Fire(kEventConfig); return 0;
    default: return 0;  // 7 to 90 do nothing
  }
}

i32 SystemModeEnter(i32, bool) {
  // A script may enter without a delivered request; 9999 then keeps handled non-zero, which holds
  // back pending requests just as a real code would.
  g.handled = g.delivered ? g.delivered : kRequestEnteredWithoutDelivery;
  g.delivered = g.pending = 0;
  g.arrived = false;
  if (g_services.hide_movie) g_services.hide_movie();
  if (TScriptThread* t = CurrentThread()) {
    if (!g.parked) {
      // The list changes owner: g holds it until SystemModeLeave gives it back or
      // ClearRequestState frees it.
      g.parked_hotspots = t->hotspot_list;
      g.parked = true;
    } else {
      // On a second enter without a leave, the list built since the first enter is freed and the
      // first one stays parked.
      FreeThreadHotspots(t);  // one list stays parked
    }
    t->hotspot_list = nullptr;
  }
  return shell_args::Result(0);
}

i32 SystemModeLeave(i32, bool) {
  g.handled = g.delivered = 0;
  if (g_services.show_movie) g_services.show_movie();
  if (TScriptThread* t = CurrentThread()) {
    // Hotspots made during the system mode go first; putting the parked list back over them would
    // lose their memory.
    FreeThreadHotspots(t);
    // Without a parked list the thread ends with no hotspots. With no current thread this block is
    // skipped and the parked list waits.
    t->hotspot_list = g.parked ? g.parked_hotspots : nullptr;
    g.parked_hotspots = nullptr;
    g.parked = false;
  }
  return shell_args::Result(0);
}

}  // namespace

int CanPostRequest(i32 code) {
  if (code == g.handled) return 0;
  // The mark is set before PostRequest decides, so it stays set even if disabled input then keeps
  // the code from becoming pending.
  g.arrived = true;
  return 1;
}

void PostRequest(i32 code) {
  // There is a single pending slot, so a newer code overwrites one that has not run yet.
  if ((code >= kRequestFullScreen && code <= kRequestClose) || !InputDisabled()) g.pending = code;
}

void PostRequestIfAccepted(i32 code) {
  if (CanPostRequest(code)) PostRequest(code);
}

void DropPendingRequest() {
  g.pending = 0;
  g.arrived = false;
}

i32 QueryInputDisabled() { return InputDisabled() ? 1 : 0; }
i32 GetPendingRequest() { return g.pending; }
i32 GetDeliveredRequest() { return g.delivered; }
i32 GetHandledRequest() { return g.handled; }
bool IsRequestArrived() { return g.arrived; }

void ClearRequestState() {
  g.pending = g.delivered = g.handled = 0;
  g.arrived = false;
  // A parked list belongs to no thread, so thread cleanup cannot reach it and it must be freed
  // here.
  if (g.parked) FreeDetachedHotspots(g.parked_hotspots);
  g.parked_hotspots = nullptr;
  g.parked = false;
}

void ClearDeliveredAndHandledRequests() { g.delivered = g.handled = 0; }

void RaiseBusyRequestEvent() {
  if (!g.arrived) return;
  // Example: while 5 is handled, posting 6 sets the mark and raises this event once, whereas
  // posting 5 again is ignored by CanPostRequest. Several posts before this step still give one
  // event.
  if (g.handled) FireEvent(kEventBusyRequest, 0, false);
  g.arrived = false;
}

i32 RunPendingRequest() {
  // A request posted while another is handled stays pending and runs after SystemModeLeave clears
  // handled, unless it is dropped or a new enter clears it first.
  if (g.handled || !g.pending) return 0;
  const i32 code = g.pending;
  const i32 r = RunRequest(code);
  g.delivered = code;
  // Cleared after the action, so a code posted while RunRequest is running is dropped too; the
  // local copy keeps the code that was really run.
  g.pending = 0;
  return r;
}

std::string QuickSavePath(i32 k) {
  // The longest i32 has 11 characters, which gives 36 characters and the NUL, well inside 64
  // bytes.
  char buf[64];
  std::snprintf(buf, sizeof buf, "savedata\\quenor_quick%d.sav", k);
  return buf;
}

void SetRequestServices(const TRequestServices& s) {
  shell_slots::Take(g_services.is_input_disabled, s.is_input_disabled);
  shell_slots::Take(g_services.write_save_file, s.write_save_file);
  shell_slots::Take(g_services.set_load_path, s.set_load_path);
  shell_slots::Take(g_services.check_load, s.check_load);
  shell_slots::Take(g_services.choose_load_file, s.choose_load_file);
  shell_slots::Take(g_services.choose_save_file, s.choose_save_file);
  shell_slots::Take(g_services.set_just_loaded, s.set_just_loaded);
  shell_slots::Take(g_services.hide_movie, s.hide_movie);
  shell_slots::Take(g_services.show_movie, s.show_movie);
}

void ResetRequestServicesForTests() {
  g_services = TRequestServices{};
  g = RequestState{};
}

void RegisterSystemModeSyscalls() {
  RegisterSyscall(0xC438BA98, SystemModeEnter, TSyscallKind::kPlain);
  RegisterSyscall(0x3378635D, SystemModeLeave, TSyscallKind::kPlain);
}

}  // namespace quenor
