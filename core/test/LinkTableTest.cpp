#include <gtest/gtest.h>

#include "core/LinkTable.h"
#include "dezedu/Device.h"
#include "sim/fixtures/dezedu/TestUid.h"
#include "sim/fixtures/dezedu/UnicodeText.h"

namespace {

// The table owns what it took, and only that: each Link it holds is deleted
// once, by a removal or when the table goes, giving back its Device reference.
TEST(LinkTable, DeletesTheLinksItTookWhenRemovedOrWhenItGoes) {
    Device* kel = new Device(sim::testUid(UID::KEL, 1), sim::unicodeText("kel"));
    kel->addRef();  // the test's own, so the count can be read to the end
    {
        LinkTable table;
        Link* first = new Link(129, 1, kel);
        ASSERT_TRUE(table.add(129, first));
        ASSERT_TRUE(table.add(130, new Link(130, 2, kel)));
        ASSERT_TRUE(table.add(131, new Link(131, 3, kel)));

        Link* refused = new Link(129, 4, kel);
        EXPECT_FALSE(table.add(129, refused));
        EXPECT_EQ(first, table.find(129));
        delete refused;
        EXPECT_EQ(4, kel->getUseCount());

        EXPECT_TRUE(table.remove(130));
        EXPECT_FALSE(table.remove(130));
        EXPECT_EQ(nullptr, table.find(130));
        EXPECT_EQ(3, kel->getUseCount());
    }
    EXPECT_EQ(1, kel->getUseCount());
    kel->release();
}

}  // namespace
