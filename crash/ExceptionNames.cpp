/*
 * Maps exception codes to readable names and turns POSIX fault signals into the same codes.
 * FindExceptionName walks the fixed table up to its 0xFFFFFFFF end row. ExceptionCodeForSignal
 * picks a code from the signal and its si_code, and for SIGSEGV from how close the fault lies to
 * the stack pointer.
 */
#include "crash/ExceptionNames.h"

#include <csignal>

namespace Vorn {

// The search stops at the end row, so any row placed after it is never reached, and the declared
// size of 30 counts that end row.
const ExceptionName ExceptionNameTable[30] = {
    {0x40000005, "Segment Notification"},
    {0x80000003, "Breakpoint"},
    {0x80000004, "Single step"},
    {0x0, "Wait 0"},
    {0x80, "Abandoned Wait 0"},
    {0xC0, "User APC"},
    {0x102, "Timeout"},
    {0x103, "Pending"},
    {0x80000001, "Guard Page Violation"},
    {0x80000002, "Data Type Misalignment"},
    {0xC0000005, "Access Violation"},
    {0xC0000006, "In Page Error"},
    {0xC0000017, "No Memory"},
    {0xC000001D, "Illegal Instruction"},
    {0xC0000025, "Noncontinuable Exception"},
    {0xC0000026, "Invalid Disposition"},
    {0xC000008C, "Array Bounds Exceeded"},
    {0xC000008D, "Float Denormal Operand"},
    {0xC000008E, "Divide by Zero"},
    {0xC000008F, "Float Inexact Result"},
    {0xC0000090, "Float Invalid Operation"},
    {0xC0000091, "Float Overflow"},
    {0xC0000092, "Float Stack Check"},
    {0xC0000093, "Float Underflow"},
    {0xC0000094, "Integer Divide by Zero"},
    {0xC0000095, "Integer Overflow"},
    {0xC0000096, "Privileged Instruction"},
    {0xC00000FD, "Stack Overflow"},
    {0xC000013A, "Ctrl+C Exit"},
    {0xFFFFFFFF, nullptr},
};

const char* FindExceptionName(uint32_t code)
{
    for (const ExceptionName& row : ExceptionNameTable) {
        if (row.code == 0xFFFFFFFF)
            break;
        if (row.code == code)
            return row.name;
    }
    return nullptr;
}

uint32_t ExceptionCodeForSignal(int signal, int code, uint64_t faultAddress, uint64_t stackPointer)
{
    switch (signal) {
    case SIGSEGV: {
        // A thread that ran into its stack's guard page faults just below
        // its stack pointer.
        constexpr uint64_t kBelow = 64 * 1024;
        constexpr uint64_t kAbove = 4 * 1024;
        // The window runs from 64 KiB below the stack pointer to 4 KiB above it. With the pointer
        // at 0x20000, a fault at 0x18000 (32 KiB below) counts as a stack overflow and one at
        // 0x8000 (96 KiB below) as an access violation. A zero stack pointer always gives an
        // access violation.
        const bool nearStack = stackPointer != 0 && faultAddress + kBelow >= stackPointer &&
                               faultAddress <= stackPointer + kAbove;
        return nearStack ? 0xC00000FD : 0xC0000005;
    }
    case SIGBUS: return code == BUS_ADRALN ? 0x80000002 : 0xC0000006;
    case SIGILL: return code == ILL_PRVOPC || code == ILL_PRVREG ? 0xC0000096 : 0xC000001D;
    case SIGFPE:
        switch (code) {
        case FPE_INTDIV: return 0xC0000094;
        case FPE_INTOVF: return 0xC0000095;
        case FPE_FLTDIV: return 0xC000008E;
        case FPE_FLTOVF: return 0xC0000091;
        case FPE_FLTUND: return 0xC0000093;
        case FPE_FLTRES: return 0xC000008F;
        case FPE_FLTSUB: return 0xC000008C;
        // FPE_FLTINV and any si_code not listed here get the invalid-operation code.
        default: return 0xC0000090;
        }
    case SIGTRAP: return code == TRAP_TRACE ? 0x80000004 : 0x80000003;
    case SIGABRT: return kAbortCode;
    case SIGINT: return 0xC000013A;
    // Signals with no code of their own report the noncontinuable-exception code.
    default: return 0xC0000025;
    }
}

}  // namespace Vorn
