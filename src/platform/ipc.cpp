// The message endpoint between processes: Unix-domain socket, peer checks, frames, quit signals.
#include "platform/ipc.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "platform/exit.h"
#include "platform/messages.h"

namespace quenor {
namespace {

// Carries messages between processes of the same user over a Unix-domain stream socket. The
// serving side opens a listening socket, then calls ServiceIpcEndpoint regularly; bytes from peers
// gather in per-client buffers, are cut into frames and handed to the caller's deliver function,
// whose result goes back when the sender asked for one. The sending side connects, writes a frame
// and either closes, keeps the link for more posts, or waits for the reply. Endpoint state sits in
// unlocked globals, so opening, closing and servicing belong on one thread. Quit signals join the
// same service loop through a pipe.
constexpr u32 kFrameMagic = 0x47534D51;  // "QMSG"
constexpr u32 kReplyMagic = 0x53455251;  // "QRES"
// Byte offsets in a frame header: magic 0, message 4, wParam 8, lParam 16, flags 24, data length
// 28. EncodeFrame and TakeFrame must agree on them. A reply is the 4-byte magic and an 8-byte
// result, hence 12.
constexpr size_t kHeaderBytes = 32;
constexpr size_t kReplyBytes = 12;
constexpr u32 kFlagWantsReply = 1;
constexpr size_t kMaxClients = 32;
constexpr u32 kPostTimeoutMs = 2000;  // how long a post may wait for a busy peer

struct Client {
  int fd = -1;
  std::string in;    // bytes received, not yet served
  bool eof = false;  // the peer hung up: serve what came, then drop it
};

// Real milliseconds for the bounded waits (the engine clock may be a test clock).
u32 NowMs() {
  // The cut to 32 bits wraps after about 49.7 days. Callers only subtract two readings as unsigned
  // values, which stays right across one wrap.
  return static_cast<u32>(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count());
}

int g_listen_fd = -1;
std::string g_path;
std::map<u64, Client> g_clients;
// Ids count up and are not reused, unlike descriptors, so an id kept across a delivery cannot come
// to mean a newer peer.
u64 g_next_client = 1;
bool g_exit_handler_pushed = false;

int g_signal_pipe[2] = {-1, -1};

// Lowest byte first whatever the host order: 0x47534D51 goes out as 51 4D 53 47, which reads
// "QMSG".
void PutU32(std::string& s, u32 v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void PutU64(std::string& s, u64 v) {
  for (int i = 0; i < 8; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
u32 GetU32(const char* p) {
  u32 v = 0;
  // The step through u8 matters where char is signed: a byte of 0xFF would otherwise widen to
  // 0xFFFFFFFF and spoil the higher bytes.
  for (int i = 0; i < 4; ++i) v |= static_cast<u32>(static_cast<u8>(p[i])) << (8 * i);
  return v;
}
u64 GetU64(const char* p) {
  u64 v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<u64>(static_cast<u8>(p[i])) << (8 * i);
  return v;
}

bool FillAddress(const std::string& path, sockaddr_un* a) {
  std::memset(a, 0, sizeof *a);
  a->sun_family = AF_UNIX;
  // A path that exactly fills sun_path is refused too, so the zeroed structure keeps a NUL after
  // the copied bytes.
  if (path.empty() || path.size() >= sizeof a->sun_path) return false;
  std::memcpy(a->sun_path, path.data(), path.size());
  return true;
}

// A folder we may keep sockets in: a real folder (not a link), ours, closed to others.
bool IsPrivateFolder(const std::string& dir) {
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0) return false;
  // The mask picks out the group and other bits: 0700 leaves 0 and passes, 0750 leaves 050 and
  // fails.
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

// Runs in signal context, so it only writes a byte to the pipe and puts errno back for the code it
// interrupted. The pipe does not block; if it is full the byte is lost, but those already waiting
// still report the quit.
void SignalHandler(int) {
  const int saved = errno;
  const char b = 1;
  if (g_signal_pipe[1] >= 0) {
    ssize_t r = write(g_signal_pipe[1], &b, 1);
    (void)r;
  }
  errno = saved;
}

void RemoveEndpointAtExit() { CloseIpcEndpoint(); }

// The time limit covers the whole string, not each send. Sockets here are non-blocking, so a full
// buffer leads to a poll for the time left and another try. On false, part of the string may
// already have gone out. MSG_NOSIGNAL turns a vanished peer into an error instead of SIGPIPE.
bool WriteAll(int fd, const std::string& s, u32 timeout_ms) {
  size_t off = 0;
  const u32 start = NowMs();
  while (off < s.size()) {
    const ssize_t n = send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
    if (n > 0) {
      off += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const u32 spent = NowMs() - start;
      if (spent >= timeout_ms) return false;
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, static_cast<int>(timeout_ms - spent));
      continue;
    }
    return false;
  }
  return true;
}

void DropClient(u64 id) {
  auto it = g_clients.find(id);
  if (it == g_clients.end()) return;
  close(it->second.fd);
  g_clients.erase(it);
}

void AcceptPeers() {
  for (;;) {
    const int fd = accept4(g_listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    if (!IpcPeerAllowed(fd) || g_clients.size() >= kMaxClients) {
      std::fprintf(stderr, "ipc: connection refused (not this user's process, or too many)\n");
      close(fd);
      continue;
    }
    g_clients[g_next_client++] = Client{fd, {}};
  }
}

// Reads what each peer has sent; a peer that hung up or sent a bad frame is dropped.
void ReadPeers() {
  for (auto& [id, c] : g_clients) {
    char buf[4096];
    // Reading stops once the buffer holds more than one frame of the largest size, so a peer can
    // overshoot by at most one 4096-byte read; the rest waits in the socket. A hang-up is only
    // marked here, and ServiceIpcEndpoint does the dropping.
    while (!c.eof && c.in.size() <= kHeaderBytes + kIpcMaxData) {
      const ssize_t n = recv(c.fd, buf, sizeof buf, 0);
      if (n > 0) {
        c.in.append(buf, static_cast<size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) c.eof = true;
        break;
      }
    }
  }
}

struct Frame {
  u32 msg = 0;
  u64 wParam = 0;
  i64 lParam = 0;
  u32 flags = 0;
  std::string data;
};

// Takes one whole frame from a peer: 1 taken, 0 none yet, -1 the peer sent garbage.
int TakeFrame(Client& c, Frame* f) {
  if (c.in.size() < kHeaderBytes) return 0;
  const char* p = c.in.data();
  if (GetU32(p) != kFrameMagic) return -1;
  const u32 len = GetU32(p + 28);
  // Checked before waiting for the data, as ReadPeers would never buffer enough for a longer
  // frame. With 10 data bytes the frame is 42 bytes long; while only 40 have come, the next test
  // answers 0 and leaves the buffer untouched.
  if (len > kIpcMaxData) return -1;
  if (c.in.size() < kHeaderBytes + len) return 0;
  f->msg = GetU32(p + 4);
  f->wParam = GetU64(p + 8);
  f->lParam = static_cast<i64>(GetU64(p + 16));
  f->flags = GetU32(p + 24);
  f->data.assign(p + kHeaderBytes, len);
  c.in.erase(0, kHeaderBytes + len);
  return 1;
}

std::string EncodeFrame(u32 msg, u64 wParam, i64 lParam, u32 flags, std::string_view data) {
  std::string s;
  PutU32(s, kFrameMagic);
  PutU32(s, msg);
  PutU64(s, wParam);
  PutU64(s, static_cast<u64>(lParam));
  PutU32(s, flags);
  PutU32(s, static_cast<u32>(data.size()));
  s.append(data);
  return s;
}

// Connects without blocking: a peer that does not take its connections (a full backlog)
// makes the sender retry until `timeout_ms` has passed, then give up.
int ConnectTo(const std::string& path, u32 timeout_ms) {
  sockaddr_un a;
  if (!FillAddress(path, &a)) return -1;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const u32 start = NowMs();
  for (;;) {
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) break;
    if (errno == EINTR) continue;
    // A non-blocking connect on a Unix socket answers EAGAIN when the backlog is full. The poll
    // without descriptors is just a 5 ms sleep before the next try.
    if (errno == EAGAIN && NowMs() - start < timeout_ms) {
      poll(nullptr, 0, 5);
      continue;
    }
    if (errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      const u32 spent = NowMs() - start;
      int err = 0;
      socklen_t len = sizeof err;
      if (spent < timeout_ms && poll(&p, 1, static_cast<int>(timeout_ms - spent)) > 0 &&
          getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0)
        break;
    }
    close(fd);
    return -1;
  }
  // The sender checks too, so no message is written to a socket served by another user's process.
  if (!IpcPeerAllowed(fd)) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::string IpcRuntimeDir() {
  const char* x = std::getenv("XDG_RUNTIME_DIR");
  if (x && x[0] == '/' && IsPrivateFolder(x)) return x;
  const std::string dir = "/tmp/quenor-" + std::to_string(geteuid());
  // An existing folder is accepted at this step, since a former run may have made it; the check
  // below then decides whether its owner and mode will do.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
  if (!IsPrivateFolder(dir)) {
    std::fprintf(stderr, "ipc: %s is not a private folder of this user; no endpoint\n", dir.c_str());
    return {};
  }
  return dir;
}

std::string IpcEndpointPathForPid(int pid) {
  const std::string dir = IpcRuntimeDir();
  if (dir.empty()) return {};
  return dir + "/quenor-" + std::to_string(pid) + ".sock";
}

bool OpenIpcEndpoint() {
  const std::string path = IpcEndpointPathForPid(static_cast<int>(getpid()));
  return !path.empty() && OpenIpcEndpointAt(path);
}

// The current endpoint is closed first, so after a failure there is none, not the old one. The
// globals are set only once the socket listens.
bool OpenIpcEndpointAt(const std::string& path) {
  CloseIpcEndpoint();
  sockaddr_un a;
  if (!FillAddress(path, &a)) return false;
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) {
    // Only a stale socket of ours is replaced; anything else at that name is left alone.
    if (!S_ISSOCK(st.st_mode) || st.st_uid != geteuid()) return false;
    unlink(path.c_str());
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // Closed to others before it listens (nobody can connect until then); the umask is left
  // alone, as other threads may be creating files meanwhile.
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return false;
  }
  if (chmod(path.c_str(), 0600) != 0 || listen(fd, 16) != 0) {
    unlink(path.c_str());
    close(fd);
    return false;
  }
  g_listen_fd = fd;
  g_path = path;
  // Registered once however often the endpoint is reopened; the handler closes whichever endpoint
  // is open at exit and does nothing when there is none.
  if (!g_exit_handler_pushed) {
    g_exit_handler_pushed = true;
    PushExitHandler(&RemoveEndpointAtExit);
  }
  return true;
}

// Also works from inside a delivered message: the service loop looks clients up afresh afterwards
// and finds none. The path is removed only if this process was listening on it, and is cleared
// last because unlink needs it.
void CloseIpcEndpoint() {
  while (!g_clients.empty()) DropClient(g_clients.begin()->first);
  if (g_listen_fd >= 0) {
    close(g_listen_fd);
    g_listen_fd = -1;
    unlink(g_path.c_str());
  }
  g_path.clear();
}

const std::string& IpcEndpointPath() { return g_path; }

void CatchQuitSignals() {
  // The pipe must exist before the handlers are installed. If it cannot be made, the signals keep
  // their former action.
  if (g_signal_pipe[0] < 0 && pipe2(g_signal_pipe, O_NONBLOCK | O_CLOEXEC) != 0) return;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = &SignalHandler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
}

bool IpcPeerUidAllowed(u32 peer_uid, u32 own_uid) { return peer_uid == own_uid; }

bool IpcPeerAllowed(int fd) {
  ucred cred;
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return false;
  return IpcPeerUidAllowed(static_cast<u32>(cred.uid), static_cast<u32>(geteuid()));
}

void ServiceIpcEndpoint(IpcDeliverFn deliver) {
  // One poll says which descriptors have anything (most services find nothing), so an idle
  // engine spends one system call here per tick.
  pollfd fds[2 + kMaxClients];
  nfds_t n = 0;
  if (g_signal_pipe[0] >= 0) fds[n++] = pollfd{g_signal_pipe[0], POLLIN, 0};
  const nfds_t listen_at = n;
  if (g_listen_fd >= 0) fds[n++] = pollfd{g_listen_fd, POLLIN, 0};
  // Slots run in a fixed order: signal pipe, listening socket, clients. Absent ones take no slot,
  // so the two saved indices mark where each group starts.
  const nfds_t clients_at = n;
  for (auto& [id, c] : g_clients)
    if (n < 2 + kMaxClients) fds[n++] = pollfd{c.fd, POLLIN, 0};
  if (n > 0 && poll(fds, n, 0) < 0) {
    for (nfds_t i = 0; i < n; ++i) fds[i].revents = POLLIN;  // interrupted: look at every one
  }
  if (g_signal_pipe[0] >= 0 && fds[0].revents) {
    char buf[64];
    bool caught = false;
    while (read(g_signal_pipe[0], buf, sizeof buf) > 0) caught = true;
    if (caught && deliver) deliver(kMsgExternalQuit, 0, 0);
  }
  // Tested after the quit delivery, which may have closed the endpoint. Quit signals are thus
  // served even without one.
  if (g_listen_fd < 0) return;
  if (fds[listen_at].revents) AcceptPeers();
  bool client_ready = false;
  // Peers accepted just now are not among the polled slots. Unless an older client is ready as
  // well, their first bytes are read at the next service.
  for (nfds_t i = clients_at; i < n; ++i) client_ready |= fds[i].revents != 0;
  if (client_ready) ReadPeers();
  // One frame at a time: a delivered message may pump (and serve) again, nested.
  for (;;) {
    u64 id = 0;
    Frame f;
    int got = 0;
    for (auto& [cid, c] : g_clients) {
      got = TakeFrame(c, &f);
      if (got != 0) {
        id = cid;
        break;
      }
    }
    if (got == 0) {
      // Reached only when no client holds a whole frame, so a peer that posted and hung up has
      // been served; an unfinished frame is discarded with it. Ids are gathered first because
      // erasing inside the loop would break its iterator.
      std::vector<u64> gone;
      for (auto& [cid, c] : g_clients)
        if (c.eof) gone.push_back(cid);
      for (u64 cid : gone) DropClient(cid);
      break;
    }
    if (got < 0) {
      std::fprintf(stderr, "ipc: malformed message, peer dropped\n");
      DropClient(id);
      continue;
    }
    i64 result = 0;
    if (deliver) {
      if (f.msg == WM_COPYDATA) {
        // The frame's lParam travels as the first field, and the lParam delivered is the address
        // of this local. Both it and the data last only until deliver returns.
        TCopyData cd{static_cast<u64>(f.lParam), static_cast<u32>(f.data.size()), f.data.data()};
        result = deliver(f.msg, f.wParam, static_cast<i64>(reinterpret_cast<intptr_t>(&cd)));
      } else {
        result = deliver(f.msg, f.wParam, f.lParam);
      }
    }
    if (f.flags & kFlagWantsReply) {
      // Looked up again, as the delivery may have dropped this client or closed the endpoint.
      auto it = g_clients.find(id);
      if (it != g_clients.end()) {
        std::string r;
        PutU32(r, kReplyMagic);
        PutU64(r, static_cast<u64>(result));
        if (!WriteAll(it->second.fd, r, 1000)) DropClient(id);
      }
    }
  }
}

// True means the frame was written, not that it was handled. Connecting and writing each get the
// full limit, so a call can take about 4 seconds. Closing at once loses nothing already sent, as
// the receiver serves buffered frames before dropping a peer.
bool IpcPostMessage(const std::string& path, u32 msg, u64 wParam, i64 lParam, std::string_view data) {
  if (data.size() > kIpcMaxData) return false;
  const int fd = ConnectTo(path, kPostTimeoutMs);
  if (fd < 0) return false;
  const bool ok = IpcPostOnLink(fd, msg, wParam, lParam, data, kPostTimeoutMs);
  close(fd);
  return ok;
}

// Returns -1 on failure; otherwise the caller owns the descriptor and ends it with IpcCloseLink.
int IpcOpenLink(const std::string& path, u32 timeout_ms) { return ConnectTo(path, timeout_ms); }

bool IpcPostOnLink(int link, u32 msg, u64 wParam, i64 lParam, std::string_view data, u32 timeout_ms) {
  if (link < 0 || data.size() > kIpcMaxData) return false;
  return WriteAll(link, EncodeFrame(msg, wParam, lParam, 0, data), timeout_ms);
}

// Looks without waiting. Posts on a link ask for no reply, so any bytes that did arrive are read
// and thrown away until the socket is empty or shows a hang-up.
bool IpcLinkAlive(int link) {
  if (link < 0) return false;
  for (;;) {
    pollfd p{link, POLLIN | POLLRDHUP, 0};
    const int n = poll(&p, 1, 0);
    if (n < 0) return errno == EINTR;
    if (n == 0) return true;
    if (p.revents & (POLLHUP | POLLERR | POLLRDHUP | POLLNVAL)) return false;
    char buf[256];
    const ssize_t got = recv(link, buf, sizeof buf, MSG_DONTWAIT);
    if (got == 0) return false;
    if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  }
}

void IpcCloseLink(int link) {
  if (link >= 0) close(link);
}

bool IpcSendMessage(const std::string& path, u32 msg, u64 wParam, i64 lParam, std::string_view data, u32 timeout_ms,
                    i64* result) {
  if (data.size() > kIpcMaxData) return false;
  // Taken before connecting, so the wait for the reply shrinks by the time already used: with a
  // limit of 500 ms and 200 spent, the poll below waits at most 300.
  const u32 start = NowMs();
  const int fd = ConnectTo(path, timeout_ms);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, EncodeFrame(msg, wParam, lParam, kFlagWantsReply, data), timeout_ms);
  std::string in;
  while (ok && in.size() < kReplyBytes) {
    const u32 spent = NowMs() - start;
    if (spent >= timeout_ms) {
      ok = false;
      break;
    }
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(timeout_ms - spent)) <= 0) continue;
    char buf[16];
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n > 0) in.append(buf, static_cast<size_t>(n));
    else if (n == 0 || (errno != EINTR && errno != EAGAIN)) ok = false;
  }
  close(fd);
  // When ok still holds, the loop ended with at least 12 bytes, so both reads stay inside the
  // buffer. A false return does not prove the message went undelivered: the reply may only have
  // been late.
  if (!ok || GetU32(in.data()) != kReplyMagic) return false;
  if (result) *result = static_cast<i64>(GetU64(in.data() + 4));
  return true;
}

}  // namespace quenor
