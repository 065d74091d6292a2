#include "tests/display/DisplayTestSupport.h"

namespace DisplayTest {
namespace {

TEST(DDInterfaceNames, ResultToStringNamesEveryCode)
{
    const char* names[] = {"RESULT_OK",          "RESULT_FAIL",           "RESULT_DD_CREATE_FAIL",
                           "RESULT_SURFACE_FAIL", "RESULT_EXCLUSIVE_FAIL", "RESULT_DISPCHANGE_FAIL",
                           "RESULT_INVALID_COLORDEPTH"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(DDInterface::ResultToString(i), names[i]);
    for (int other : {7, 8, -1, 1000})
        EXPECT_EQ(DDInterface::ResultToString(other), "RESULT_UNKNOWN");
}

}  // namespace
}  // namespace DisplayTest
