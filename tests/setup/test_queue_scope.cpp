// The queue epilogue's client-side clean-up: once, at the end of the
// outermost scope of a queue on the thread.
#include <gtest/gtest.h>

#include <string>

#include "features/ui_queue_scope.h"
#include "setup/setup_paths.h"
#include "setup_kit.h"

namespace {

using zelt::test::SetupRoot;

class QueueScope : public SetupRoot {
 protected:
  void SetUp() override {
    SetupRoot::SetUp();
    WCHAR path[MAX_PATH] = {};
    ASSERT_TRUE(SetupMakeSystemPath(path, MAX_PATH, u"ZELT.ini"));
    system_ = path;
  }
  // A section a client-side-rendering queue left in the system's ini.
  void Plant() { PutIni(system_, u"\\\\CSR|srv\\q", u"k", u"1"); }
  bool Planted() const { return Ini(system_, u"\\\\CSR|srv\\q", u"k") == u"1"; }
  std::u16string system_;
};

TEST_F(QueueScope, OnlyTheOutermostScopeOfAQueuePurgesWhatItFinds) {
  HANDLE office = AddQueue(u"Office");
  HANDLE hall = AddQueue(u"Hall");
  ASSERT_TRUE(office && hall);
  // A scope alone purges at its end.
  Plant();
  {
    UiQueueScope q(office);
    ASSERT_EQ(q->lacksDs, 1) << "a queue without a directory-service name";
    EXPECT_TRUE(Planted());
  }
  EXPECT_FALSE(Planted());
  // A callback inside the operation leaves the purge to the outer scope,
  // which still finds what was there before and what came meanwhile.
  Plant();
  {
    UiQueueScope outer(office);
    {
      UiQueueScope inner(office);
    }
    EXPECT_TRUE(Planted()) << "the inner scope purged";
  }
  EXPECT_FALSE(Planted());
  // Another queue's scope inside purges for its own queue.
  {
    UiQueueScope outer(office);
    Plant();
    {
      UiQueueScope inner(hall);
    }
    EXPECT_FALSE(Planted());
  }
  // Scopes closed out of order leave nothing behind: the next lone scope
  // purges again.
  UiQueue a, b;
  UiQueueOpen(&a, office, 1);
  UiQueueOpen(&b, office, 1);
  UiQueueClose(&a);
  UiQueueClose(&b);
  Plant();
  {
    UiQueueScope q(office);
  }
  EXPECT_FALSE(Planted());
}

}  // namespace
