#pragma once
#include <functional>

namespace VornTest {

// Runs body in a forked child whose files cannot grow past limit bytes
// (RLIMIT_FSIZE), with SIGXFSZ as the test process has it: the body decides
// what the signal does, as a program's entry would. body's answer is the
// child's exit code; the answer here is the child's wait status.
int RunUnderFileSizeLimit(long limit, const std::function<int()>& body);

}  // namespace VornTest
