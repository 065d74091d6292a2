#pragma once
// GCC 12 at -O2 and above warns of an overlapping copy inside std::string's
// operator+ when a literal or a string is put before a temporary string: a
// false alarm of its -Wrestrict (the copy stays within one fresh buffer).
// The lines where it does sit between these marks, so that a build with
// warnings as errors passes without losing the warning anywhere else; other
// compilers take the marks as nothing.
#if defined(__GNUC__) && !defined(__clang__)
#define VORN_STRING_PLUS_FALSE_ALARM_BEGIN \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wrestrict\"")
#define VORN_STRING_PLUS_FALSE_ALARM_END _Pragma("GCC diagnostic pop")
#else
#define VORN_STRING_PLUS_FALSE_ALARM_BEGIN
#define VORN_STRING_PLUS_FALSE_ALARM_END
#endif
