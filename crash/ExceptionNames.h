#pragma once
// Exception codes and their names, and the code each fault signal stands
// for. The codes are the ones crash reports have always carried, so that
// reports from every platform read alike.
#include <cstdint>

namespace Vorn {

struct ExceptionName {
    uint32_t code;
    const char* name;
};

// The names in table order, ended by a row with code 0xFFFFFFFF (which is
// therefore never found).
extern const ExceptionName ExceptionNameTable[30];

// The first row's name for the code; null when the table has none.
const char* FindExceptionName(uint32_t code);

// The code an unhandled C++ exception carries.
inline constexpr uint32_t kCppExceptionCode = 0xE06D7363;
// The code of abort().
inline constexpr uint32_t kAbortCode = 0x40000015;

// The code of a fault signal: the signal, its si_code, the faulting address
// and the stack pointer at the fault (a fault just below the stack pointer
// is a stack overflow).
uint32_t ExceptionCodeForSignal(int signal, int code, uint64_t faultAddress, uint64_t stackPointer);

}  // namespace Vorn
