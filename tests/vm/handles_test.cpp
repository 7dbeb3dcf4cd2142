// The handle table: ids above the base, lookup by kind, no reuse at once, deterministic resets.
#include <gtest/gtest.h>

#include "vm/handles.h"

namespace quenor {
namespace {

class HandleTest : public testing::Test {
 protected:
  void SetUp() override { ClearHandleTable(); }
  void TearDown() override { ClearHandleTable(); }
  int a_ = 0, b_ = 0;
};

TEST_F(HandleTest, IdsStartHighAndAreCheckedByKind) {
  u32 page = AllocHandle(HandleKind::kPage, &a_);
  u32 sprite = AllocHandle(HandleKind::kSprite, &b_);
  EXPECT_EQ(page, kFirstHandleId);
  EXPECT_EQ(sprite, kFirstHandleId + 1);  // pages and sprites share one id space
  EXPECT_EQ(LookupHandle(page, HandleKind::kPage), &a_);
  EXPECT_EQ(LookupHandle(page, HandleKind::kSprite), nullptr);
  EXPECT_EQ(LookupHandle(1, HandleKind::kPage), nullptr);
  EXPECT_EQ(LookupHandle(0, HandleKind::kPage), nullptr);
  EXPECT_EQ(GetHandleKind(sprite), HandleKind::kSprite);
  EXPECT_EQ(CountHandles(HandleKind::kPage), 1u);
  EXPECT_EQ(CountHandles(HandleKind::kNone), 2u);
}

TEST_F(HandleTest, FreedIdsAreNotReusedAtOnceAndResetsAreDeterministic) {
  u32 kept = AllocHandle(HandleKind::kPage, &a_);
  MarkHandlesPostInit();
  u32 first = AllocHandle(HandleKind::kPage, &b_);
  FreeHandle(first);
  u32 second = AllocHandle(HandleKind::kPage, &b_);
  EXPECT_NE(second, first);
  EXPECT_EQ(LookupHandle(first, HandleKind::kPage), nullptr);
  // A runtime reset: the run's objects are freed and the next run gets the same ids again.
  FreeHandle(second);
  ResetHandleCounter();
  EXPECT_EQ(AllocHandle(HandleKind::kPage, &b_), first);
  EXPECT_EQ(LookupHandle(kept, HandleKind::kPage), &a_);
}

}  // namespace
}  // namespace quenor
