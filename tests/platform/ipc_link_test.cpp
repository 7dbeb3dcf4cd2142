// A lasting link to another process's endpoint: messages arrive in order on one connection, a
// peer of the same user only, and the peer's end is seen without sending anything.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/ipc.h"
#include "platform/messages.h"

namespace quenor {
namespace {

namespace fs = std::filesystem;

struct Got {
  u32 msg;
  u64 wParam;
  std::string data;
};
std::vector<Got> g_got;

i64 Record(u32 msg, u64 wParam, i64 lParam) {
  Got g{msg, wParam, {}};
  if (msg == WM_COPYDATA) {
    const auto* cd = reinterpret_cast<const TCopyData*>(lParam);
    g.data.assign(static_cast<const char*>(cd->lpData), cd->cbData);
  }
  g_got.push_back(g);
  return 0;
}

TEST(IpcLink, MessagesKeepTheirOrderAndTheEndOfTheListenerIsSeen) {
  std::string pattern = (fs::temp_directory_path() / "quenor-link-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string path = pattern + "/peer.sock";
  EXPECT_EQ(IpcOpenLink(path, 200), -1) << "nobody listens there yet";
  ASSERT_TRUE(OpenIpcEndpointAt(path));
  const int link = IpcOpenLink(path, 2000);
  ASSERT_GE(link, 0);
  g_got.clear();
  for (u32 i = 0; i < 5; ++i) ASSERT_TRUE(IpcPostOnLink(link, 0xA000 + i, i * 10, 0, {}, 1000));
  ASSERT_TRUE(IpcPostOnLink(link, WM_COPYDATA, 7, 2, std::string("ab\0c", 4), 1000));
  for (int i = 0; i < 200 && g_got.size() < 6; ++i) {
    ServiceIpcEndpoint(&Record);
    usleep(1000);
  }
  ASSERT_EQ(g_got.size(), 6u);
  for (u32 i = 0; i < 5; ++i) {
    EXPECT_EQ(g_got[i].msg, 0xA000 + i);
    EXPECT_EQ(g_got[i].wParam, i * 10);
  }
  EXPECT_EQ(g_got[5].data, std::string("ab\0c", 4));
  EXPECT_TRUE(IpcLinkAlive(link));
  CloseIpcEndpoint();  // the peer goes away: its end of the link closes
  EXPECT_FALSE(IpcLinkAlive(link));
  EXPECT_FALSE(IpcPostOnLink(link, 0xA001, 0, 0, {}, 200));
  IpcCloseLink(link);
  EXPECT_FALSE(IpcLinkAlive(-1));
  fs::remove_all(pattern);
}

}  // namespace
}  // namespace quenor
