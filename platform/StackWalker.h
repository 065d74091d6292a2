#pragma once
// Return addresses of a thread's stack through libunwind, and the processor
// registers of a signal's context. Both are safe inside a signal handler:
// they read memory and registers only, with no allocation and no lock.
#include <cstdint>

namespace Vorn::Plat {

struct StackFrame {
    uintptr_t pc = 0;     // where the frame is executing
    uintptr_t sp = 0;     // its stack pointer
    bool exact = false;   // pc is the faulting instruction, not a return address
};

// The x86-64 general registers; valid is false on other processors and when
// no context was given.
struct CrashRegisters {
    bool valid = false;
    uint64_t rax = 0, rbx = 0, rcx = 0, rdx = 0, rsi = 0, rdi = 0;
    uint64_t r8 = 0, r9 = 0, r10 = 0, r11 = 0, r12 = 0, r13 = 0, r14 = 0, r15 = 0;
    uint64_t rip = 0, rsp = 0, rbp = 0;
    uint16_t cs = 0, ss = 0, fs = 0, gs = 0;
    uint32_t flags = 0;
};

class StackWalker {
public:
    static constexpr int kMaxFrames = 128;

    // The frames of the interrupted code of a signal handler's context
    // (its ucontext_t), the interrupted instruction first. Returns how many
    // were stored (at most max); 0 when the walk could not start.
    static int WalkContext(const void* ucontext, StackFrame* out, int max);
    // The caller's frames, the caller first.
    static int WalkHere(StackFrame* out, int max);
    // The registers of a signal handler's context.
    static CrashRegisters ReadRegisters(const void* ucontext);
};

}  // namespace Vorn::Plat
