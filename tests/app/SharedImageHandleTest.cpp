/*
 * Tests that AspectFraction reduces a width and height to lowest terms, and that SharedImageHandle
 * counts its references in a SharedImageRecord held by the fixture. AssignRecord, copying and
 * assigning each add a reference to record.refCount; Release and destruction each drop one. The
 * application's mSharedImagesChanged flag must stay false until the count reaches zero. Further
 * tests cover copying from two threads at once, and an unshared image that a handle prefers over
 * the shared one and deletes itself.
 */
#include "util/AspectFraction.h"
#include "app/SharedImageHandle.h"
#include "display/DDImage.h"
#include "tests/app/AppTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <thread>
#include <vector>

namespace {

using namespace Vorn;

TEST(AspectFraction, SetReducesByTheGreatestCommonDivisor)
{
    // {5, 0} has divisor 5 and gives 1/0, and {0, 7} gives 0/1. {0, 0} expects 1/1, the same as a
    // default fraction. {INT_MIN, 2} is divided by 2 with the sign left on the numerator.
    struct Case {
        int w, h, num, den;
    } const cases[] = {
        {640, 480, 4, 3}, {1024, 768, 4, 3}, {1280, 720, 16, 9}, {5, 0, 1, 0},
        {0, 7, 0, 1},     {7, 7, 1, 1},      {0, 0, 1, 1},       {INT_MIN, 2, INT_MIN / 2, 1},
    };
    for (const Case& c : cases) {
        AspectFraction f;
        f.Set(c.w, c.h);
        EXPECT_EQ(f.numerator, c.num) << c.w << "x" << c.h;
        EXPECT_EQ(f.denominator, c.den) << c.w << "x" << c.h;
    }
    EXPECT_EQ(AspectFraction{}.numerator, 1);
    EXPECT_EQ(AspectFraction{}.denominator, 1);
}

class SharedImageHandleTest : public ::testing::Test {
protected:
    // record is owned by the fixture and starts each test at count 0, so it outlives every handle
    // a test body makes.
    VornTest::TempHome home;
    VornTest::TestApp app;
    SharedImageRecord record;
};

TEST_F(SharedImageHandleTest, CopiesCountAndOnlyTheLastReleaseTellsTheApplication)
{
    {
        SharedImageHandle a;
        a.AssignRecord(&record);
        SharedImageHandle b(a);
        SharedImageHandle c;
        c = b;
        // a, b and c each hold one reference: 1 + 1 + 1 = 3.
        EXPECT_EQ(record.refCount, 3);
        b.Release();
        c.Release();
        EXPECT_EQ(record.refCount, 1);
        // The count is still 1, so no notification has gone out yet.
        EXPECT_FALSE(app.mSharedImagesChanged);
    }
    // Destroying a at the end of the scope releases the last reference and brings the count to 0.
    EXPECT_EQ(record.refCount, 0);
    EXPECT_TRUE(app.mSharedImagesChanged);
}

TEST_F(SharedImageHandleTest, EmptyAndSelfAssignmentsKeepTheCount)
{
    SharedImageHandle empty;
    // Releasing a handle that was never assigned has nothing to drop and leaves it empty.
    empty.Release();
    EXPECT_EQ(empty.GetImage(), nullptr);
    EXPECT_EQ(empty.GetSharedImage(), nullptr);

    SharedImageHandle h;
    h.AssignRecord(&record);
    // Assigning the record it already holds does not add a second reference.
    h.AssignRecord(&record);
    SharedImageHandle& same = h;
    h.Assign(same);
    EXPECT_EQ(record.refCount, 1);
    EXPECT_FALSE(app.mSharedImagesChanged);
    h.Release();
    EXPECT_TRUE(app.mSharedImagesChanged);
}

// Handles are copied and released on the main and the loading thread at once.
TEST_F(SharedImageHandleTest, CountsStayExactWhenTwoThreadsCopyAndRelease)
{
    SharedImageHandle held;
    held.AssignRecord(&record);
    // held and each thread's own mine keep the count above zero throughout. Each iteration adds
    // two references and drops two.
    auto churn = [this] {
        SharedImageHandle mine;
        mine.AssignRecord(&record);
        for (int i = 0; i < 20000; ++i) {
            SharedImageHandle copy(mine);
            SharedImageHandle other;
            other = copy;
        }
    };
    std::thread a(churn), b(churn);
    a.join();
    b.join();
    // Both threads' mine handles are gone, so only held remains.
    EXPECT_EQ(record.refCount, 1);
    EXPECT_FALSE(app.mSharedImagesChanged);
}

TEST_F(SharedImageHandleTest, UnsharedImageWinsAndIsOwnedOnlyByItsHandle)
{
    DDImage shared;
    record.image = &shared;
    SharedImageHandle h;
    h.AssignRecord(&record);
    auto* own = new DDImage;
    // true gives h ownership of own, which was allocated with new.
    h.SetUnsharedImage(own, true);
    EXPECT_EQ(h.GetImage(), own);
    EXPECT_EQ(h.GetSharedImage(), &shared);

    SharedImageHandle copy(h);  // copies the pointer, does not own it
    EXPECT_EQ(copy.GetImage(), own);
    SharedImageHandle assigned;
    assigned.Assign(h);  // the unshared image is not taken over
    EXPECT_EQ(assigned.GetImage(), &shared);

    copy.SetUnsharedImage(nullptr, false);  // let go of the borrowed pointer first
    h.Release();                            // deletes `own` (LeakSanitizer checks)
    EXPECT_EQ(h.GetImage(), nullptr);
    // h has released, and copy and assigned still hold the record, which leaves 2.
    EXPECT_EQ(record.refCount, 2);
}

}  // namespace
