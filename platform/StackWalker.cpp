#include "platform/StackWalker.h"

// The generic libunwind interface (not UNW_LOCAL_ONLY): it lives in
// libunwind-x86_64, so libunwind's own _Unwind_* functions never come before
// the compiler's for C++ exceptions (see cmake/Deps.cmake).
#include <libunwind.h>
#include <ucontext.h>

#include <cstring>

namespace Vorn::Plat {

namespace {

int Walk(unw_cursor_t& cursor, StackFrame* out, int max, bool firstExact) {
    int count = 0;
    bool exact = firstExact;
    while (count < max) {
        unw_word_t ip = 0;
        unw_word_t sp = 0;
        if (unw_get_reg(&cursor, UNW_REG_IP, &ip) < 0 || ip == 0)
            break;
        unw_get_reg(&cursor, UNW_REG_SP, &sp);
        out[count].pc = static_cast<uintptr_t>(ip);
        out[count].sp = static_cast<uintptr_t>(sp);
        out[count].exact = exact;
        ++count;
        // The frame that a signal interrupted resumes at its own
        // instruction, not after a call.
        exact = unw_is_signal_frame(&cursor) > 0;
        if (unw_step(&cursor) <= 0)
            break;
    }
    return count;
}

}  // namespace

int StackWalker::WalkContext(const void* ucontext, StackFrame* out, int max) {
    if (ucontext == nullptr || out == nullptr || max <= 0)
        return 0;
    // libunwind reads the context only; its type on this processor is the
    // ucontext_t the kernel handed the signal handler.
    unw_context_t context;
    std::memcpy(&context, ucontext, sizeof(context) < sizeof(ucontext_t) ? sizeof(context) : sizeof(ucontext_t));
    unw_cursor_t cursor;
    if (unw_init_local2(&cursor, &context, UNW_INIT_SIGNAL_FRAME) < 0)
        return 0;
    return Walk(cursor, out, max, true);
}

int StackWalker::WalkHere(StackFrame* out, int max) {
    if (out == nullptr || max <= 0)
        return 0;
    // The C library's getcontext fills the same structure (libunwind's own
    // lives only in the library that must not be linked).
    unw_context_t context;
    if (getcontext(&context) != 0)
        return 0;
    unw_cursor_t cursor;
    if (unw_init_local(&cursor, &context) < 0)
        return 0;
    // Leave this function's own frame out.
    if (unw_step(&cursor) <= 0)
        return 0;
    return Walk(cursor, out, max, false);
}

CrashRegisters StackWalker::ReadRegisters(const void* ucontext) {
    CrashRegisters r;
#if defined(__x86_64__)
    if (ucontext == nullptr)
        return r;
    const auto* uc = static_cast<const ucontext_t*>(ucontext);
    const greg_t* g = uc->uc_mcontext.gregs;
    r.valid = true;
    r.rax = static_cast<uint64_t>(g[REG_RAX]);
    r.rbx = static_cast<uint64_t>(g[REG_RBX]);
    r.rcx = static_cast<uint64_t>(g[REG_RCX]);
    r.rdx = static_cast<uint64_t>(g[REG_RDX]);
    r.rsi = static_cast<uint64_t>(g[REG_RSI]);
    r.rdi = static_cast<uint64_t>(g[REG_RDI]);
    r.r8 = static_cast<uint64_t>(g[REG_R8]);
    r.r9 = static_cast<uint64_t>(g[REG_R9]);
    r.r10 = static_cast<uint64_t>(g[REG_R10]);
    r.r11 = static_cast<uint64_t>(g[REG_R11]);
    r.r12 = static_cast<uint64_t>(g[REG_R12]);
    r.r13 = static_cast<uint64_t>(g[REG_R13]);
    r.r14 = static_cast<uint64_t>(g[REG_R14]);
    r.r15 = static_cast<uint64_t>(g[REG_R15]);
    r.rip = static_cast<uint64_t>(g[REG_RIP]);
    r.rsp = static_cast<uint64_t>(g[REG_RSP]);
    r.rbp = static_cast<uint64_t>(g[REG_RBP]);
    // cs, gs, fs and ss share one word, 16 bits each from the bottom.
    const auto segments = static_cast<uint64_t>(g[REG_CSGSFS]);
    r.cs = static_cast<uint16_t>(segments);
    r.gs = static_cast<uint16_t>(segments >> 16);
    r.fs = static_cast<uint16_t>(segments >> 32);
    r.ss = static_cast<uint16_t>(segments >> 48);
    r.flags = static_cast<uint32_t>(g[REG_EFL]);
#else
    (void)ucontext;
#endif
    return r;
}

}  // namespace Vorn::Plat
