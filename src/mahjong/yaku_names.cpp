// The 63 yaku names in published-id order.
#include <cstring>

#include "mahjong/yaku.h"
#include "platform/sjis.h"

namespace quenor {
namespace {

// Maps yaku ids to names and back; an entry's position is its id, so the order must match TYakuId.
// YakuIdOfName compares against the output of YakuName, which keeps both sides in the same
// encoding.
constexpr const char* kYakuNamesUtf8[kYakuCount] = {
    "その他", "天和", "地和", "人和", "九連宝燈", "緑一色", "大車輪", "字一色", "大三元", "百万石",
    "四槓子", "四連刻", "清老頭", "大四喜", "小四喜", "四暗刻単騎", "四暗刻", "国士無双", "清一色",
    "混一色", "混老頭", "二盃口", "ジュンチャン", "三槓子", "小三元", "三暗刻", "三連刻", "対々和",
    "七対子", "一気通貫", "三色同刻", "三色同順", "チャンタ", "ダブル立直", "ハイテイ", "嶺上開花",
    "タンヤオ", "平和", "一盃口", "立直", "一発", "自摸", "ダブ東", "ダブ南", "ダブ西", "ダブ北",
    "東", "南", "西", "北", "白", "発", "中", "ドラドラ", "ドラ３", "ドラ４", "ドラ５", "ドラ６",
    "ドラ７", "ドラ８", "ドラ爆", "ドラ", "役牌",
};

}  // namespace

const char* YakuName(int id) {
  if (id < 0 || id >= kYakuCount) return "";
  return SJ(kYakuNamesUtf8[id]);
}

int YakuIdOfName(const char* cp932_name) {
  // Null gives the same 0 as an unknown name or a match on the first entry.
  if (!cp932_name) return 0;
  for (int i = 0; i < kYakuCount; ++i)
    if (std::strcmp(YakuName(i), cp932_name) == 0) return i;
  return 0;
}

}  // namespace quenor
