// Messages between processes: the engine's endpoint (a Unix-domain socket of the user's own),
// the quit signals, and the sender used by the debugger and compiler links.
#pragma once
#include <string>
#include <string_view>

#include "platform/types.h"

namespace quenor {

// The folder of the endpoints: $XDG_RUNTIME_DIR when it is an absolute folder of ours, else
// /tmp/quenor-<uid> (made 0700, refused unless it is a real folder of ours with no access for
// others). "" when neither can be had.
std::string IpcRuntimeDir();
// The endpoint of the process `pid` in that folder.
std::string IpcEndpointPathForPid(int pid);

// Opens this process's endpoint (replacing a stale socket file of the same name); the file
// is removed again by the exit handlers. True when it listens.
bool OpenIpcEndpoint();
// Opens it at a given path (tests, or a name given on the command line).
bool OpenIpcEndpointAt(const std::string& path);
void CloseIpcEndpoint();
const std::string& IpcEndpointPath();  // "" while closed

// SIGTERM and SIGHUP become the external quit message (0xA00B) at the next service.
void CatchQuitSignals();

// Who may talk to the endpoint: only processes of the same user.
bool IpcPeerUidAllowed(u32 peer_uid, u32 own_uid);
// Reads the peer's credentials of a connected Unix socket and checks them.
bool IpcPeerAllowed(int fd);

// Serves the endpoint once without waiting: accepts (and checks) peers, reads their messages
// and hands each to `deliver` (WM_COPYDATA with lParam = the address of a TCopyData record
// that lives during the call); a sender that waits gets deliver's result back. A caught quit
// signal is delivered as 0xA00B with both parameters 0. Main thread; nested calls are fine.
using IpcDeliverFn = i64 (*)(u32 msg, u64 wParam, i64 lParam);
void ServiceIpcEndpoint(IpcDeliverFn deliver);

// Sending to another process's endpoint. For WM_COPYDATA, lParam is the record's dwData and
// `data` its bytes. At most kIpcMaxData bytes of data.
constexpr u32 kIpcMaxData = 1u << 20;
// Posts without waiting for the message to be served.
bool IpcPostMessage(const std::string& path, u32 msg, u64 wParam, i64 lParam, std::string_view data = {});
// Sends and waits at most `timeout_ms` for the result.
bool IpcSendMessage(const std::string& path, u32 msg, u64 wParam, i64 lParam, std::string_view data, u32 timeout_ms,
                    i64* result);

// A lasting connection to another process's endpoint (the debugger link): its messages arrive
// in the order posted, and the peer's end is seen at once, without sending anything.
// Connects within `timeout_ms`; -1 when the endpoint is not there or not the same user's.
int IpcOpenLink(const std::string& path, u32 timeout_ms);
// Posts one message on the link (as IpcPostMessage does); false when it could not be written
// whole within `timeout_ms` (the link is then unusable).
bool IpcPostOnLink(int link, u32 msg, u64 wParam, i64 lParam, std::string_view data, u32 timeout_ms);
// False once the peer has closed its end (or the link broke). Bytes the peer writes on a link
// are not for us and are dropped.
bool IpcLinkAlive(int link);
void IpcCloseLink(int link);

}  // namespace quenor
