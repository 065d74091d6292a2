/*
 * Text helpers: printf-style formatting into narrow and UTF-16 strings, integer and decimal
 * parsing, case conversion and case-blind search, XML entity decoding, and path handling over the
 * platform's file calls. The wide formatter walks its format itself. It parses each directive into
 * a Directive, rebuilds it as a narrow directive and hands numbers to the C library through
 * AppendConverted, while text and characters are padded here. Paths accept both '\\' and '/' as
 * separators. The app-data folder is the one piece of shared state and is guarded by its own
 * mutex.
 */
#include "util/StringUtils.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <mutex>
#include <type_traits>
#include <vector>

#include "platform/Files.h"
#include "platform/Text.h"

namespace Vorn {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Each byte becomes one code unit of the same value (0 to 255), with no UTF-8 decoding, so a
// multi-byte sequence turns into several units.
void AppendBytes(std::u16string& out, const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(text[i])));
}

// Appends text, padded with spaces up to width (on the right when left).
void AppendPadded(std::u16string& out, std::u16string_view text, int width, bool left) {
    // Pads only when the width exceeds the text. Width 5 with "ab" gives 3 spaces. A width of -1
    // (none given), or one the text already fills, gives none.
    const size_t pad = width > 0 && static_cast<size_t>(width) > text.size()
                           ? static_cast<size_t>(width) - text.size()
                           : 0;
    if (!left) out.append(pad, u' ');
    out.append(text);
    if (left) out.append(pad, u' ');
}

// One numeric conversion through the C library; directive is a single narrow
// conversion such as "%-08.3lld" and value has exactly the type it names.
template <typename T>
void AppendConverted(std::u16string& out, const std::string& directive, T value) {
    // Tries a 128-byte stack buffer first. snprintf returns the full length it wanted, so a result
    // of 128 or more is formatted once more into a heap buffer of exactly that length plus the
    // terminator. A negative result appends nothing.
    char small[128];
    const int n = std::snprintf(small, sizeof small, directive.c_str(), value);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof small) {
        AppendBytes(out, small, static_cast<size_t>(n));
        return;
    }
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::snprintf(big.data(), big.size(), directive.c_str(), value);
    AppendBytes(out, big.data(), static_cast<size_t>(n));
}

// Reads a decimal count from a format, stopping short of overflow.
int ParseCount(const char16_t*& p) {
    int value = 0;
    while (*p >= u'0' && *p <= u'9') {
        // Digits are still consumed after the value stops growing, so p always ends past the whole
        // number. For example, "99999999999" takes nine digits to 999999999, and each digit after
        // that is dropped because the value is no longer below INT_MAX / 10 - 9.
        if (value < INT_MAX / 10 - 9) value = value * 10 + (*p - u'0');
        ++p;
    }
    return value;
}

// One conversion of a wide format, parsed: the flags, width and precision
// ("*" already read from the arguments) and the length modifier as written.
struct Directive {
    // Every flag character as written, in order, for the rebuilt narrow directive.
    std::string flags;
    bool left = false;  // '-' given, or a negative width from the arguments
    // -1 for the width or the precision means none was given.
    int width = -1;
    int precision = -1;
    // At most two letters, copied as written.
    std::string length;
    char16_t conv = 0;  // 0: the format ends inside the directive
};

// Reads a directive from just after its '%' up to its conversion character,
// which p is left on.
Directive ParseDirective(const char16_t*& p, va_list* args) {
    Directive d;
    for (;; ++p) {
        const char16_t c = *p;
        // Flags may repeat and come in any order. Each one is kept verbatim, and '-' also sets
        // left for the padding done here.
        if (c != u'-' && c != u'+' && c != u' ' && c != u'#' && c != u'0') break;
        if (c == u'-') d.left = true;
        d.flags.push_back(static_cast<char>(c));
    }
    if (*p == u'*') {
        ++p;
        // A '*' width takes the next int argument. A negative one means left-justify with its
        // magnitude, and INT_MIN, whose magnitude does not fit in an int, becomes INT_MAX.
        d.width = va_arg(*args, int);
        if (d.width < 0) {
            d.left = true;
            d.flags.push_back('-');
            d.width = d.width == INT_MIN ? INT_MAX : -d.width;
        }
    } else if (*p >= u'0' && *p <= u'9') {
        d.width = ParseCount(p);
    }
    if (*p == u'.') {
        ++p;
        if (*p == u'*') {
            ++p;
            d.precision = va_arg(*args, int);  // negative: as if none was given
        } else {
            d.precision = ParseCount(p);
        }
    }
    while (*p == u'h' || *p == u'l' || *p == u'L' || *p == u'z' || *p == u'j' || *p == u't') {
        // At most two modifier letters are taken; a third becomes the conversion character.
        // "%llld" therefore ends with conv 'l', which AppendDirective rejects, and the text
        // "%llld" is copied out unchanged.
        if (d.length.size() >= 2) break;
        d.length.push_back(static_cast<char>(*p++));
    }
    // A 0 here is the format's terminator; FormatWideStringV checks for it before it steps past.
    d.conv = *p;
    return d;
}

// Pairings such as "hl" or "lh" fail here, so their directive is copied out as text and no
// argument is read for it beyond a '*' width or precision.
bool IsKnownLength(const std::string& length) {
    return length == "" || length == "h" || length == "hh" || length == "l" || length == "ll" ||
           length == "L" || length == "z" || length == "j" || length == "t";
}

// The directive up to its length modifier, as the C library reads it.
std::string NarrowCore(const Directive& d) {
    // Rebuilt from the parsed values rather than copied from the source text, so a '*' becomes the
    // number already read and a negative '*' precision is left out. Flags "-", width 8 and
    // precision 3 give "%-8.3".
    std::string core(1, '%');
    core += d.flags;
    if (d.width >= 0) core += std::to_string(d.width);
    if (d.precision >= 0) {
        core.push_back('.');
        core += std::to_string(d.precision);
    }
    return core;
}

// The text argument of %s (wide) or %S and %hs (narrow, UTF-8), cut to the precision.
std::u16string TextArgument(const Directive& d, va_list* args) {
    std::u16string text;
    // %S, or %s with an 'h' modifier, reads a narrow char pointer and decodes it as UTF-8; every
    // other form reads a char16_t pointer.
    if (d.conv == u'S' || d.length == "h") {
        const char* narrow = va_arg(*args, const char*);
        if (!narrow) {
            text = u"(null)";
        } else {
            // As with printf, the precision bounds the bytes read.
            const size_t n = d.precision >= 0 ? strnlen(narrow, static_cast<size_t>(d.precision))
                                              : std::strlen(narrow);
            text = Plat::Utf8ToUtf16(std::string_view(narrow, n));
        }
    } else {
        const char16_t* wide = va_arg(*args, const char16_t*);
        if (!wide) {
            text = u"(null)";
        } else if (d.precision >= 0) {
            // Only look as far as the precision allows: the text
            // need not be terminated.
            size_t n = 0;
            while (n < static_cast<size_t>(d.precision) && wide[n]) ++n;
            text.assign(wide, n);
        } else {
            text = wide;
        }
    }
    // The precision is applied once more as a count of UTF-16 units to the result of either
    // branch.
    if (d.precision >= 0 && text.size() > static_cast<size_t>(d.precision))
        text.resize(static_cast<size_t>(d.precision));
    return text;
}

// Converts one argument by the directive; false for a conversion character
// we do not know (nothing is read then).
bool AppendDirective(std::u16string& out, const Directive& d, va_list* args) {
    // directive is the full narrow form, e.g. "%08lld" for flags "0", width 8, length "ll" and
    // conversion 'd'. core leaves out the length and the conversion, so the floating-point case
    // can build its own.
    std::string core = NarrowCore(d);
    std::string directive = core;
    directive += d.length;
    directive.push_back(static_cast<char>(d.conv));
    const std::string& length = d.length;

    switch (d.conv) {
    case u'd':
    case u'i':
        // Each length reads the C type that printf expects for it, so the value taken from the
        // list and the one passed on agree. "h" and "hh" read an int, as promoted arguments
        // arrive, and the C library narrows it.
        if (length == "l") AppendConverted(out, directive, va_arg(*args, long));
        else if (length == "ll") AppendConverted(out, directive, va_arg(*args, long long));
        else if (length == "z") AppendConverted(out, directive, va_arg(*args, std::make_signed_t<size_t>));
        else if (length == "j") AppendConverted(out, directive, va_arg(*args, intmax_t));
        else if (length == "t") AppendConverted(out, directive, va_arg(*args, ptrdiff_t));
        else AppendConverted(out, directive, va_arg(*args, int));
        return true;
    case u'u':
    case u'o':
    case u'x':
    case u'X':
        // The unsigned conversions follow the same mapping with the unsigned type of each length.
        if (length == "l") AppendConverted(out, directive, va_arg(*args, unsigned long));
        else if (length == "ll") AppendConverted(out, directive, va_arg(*args, unsigned long long));
        else if (length == "z") AppendConverted(out, directive, va_arg(*args, size_t));
        else if (length == "j") AppendConverted(out, directive, va_arg(*args, uintmax_t));
        else if (length == "t") AppendConverted(out, directive, va_arg(*args, std::make_unsigned_t<ptrdiff_t>));
        else AppendConverted(out, directive, va_arg(*args, unsigned));
        return true;
    case u'f':
    case u'F':
    case u'e':
    case u'E':
    case u'g':
    case u'G':
    case u'a':
    case u'A':
        // Only "L" reads a long double; every other length reads a double.
        if (length == "L") {
            AppendConverted(out, directive, va_arg(*args, long double));
        } else {
            // 'l' means nothing for a double: leave it out.
            core.push_back(static_cast<char>(d.conv));
            AppendConverted(out, core, va_arg(*args, double));
        }
        return true;
    case u'p': {
        // Only width and '-' mean something for a pointer.
        std::string pointer(d.left ? "%-" : "%");
        if (d.width >= 0) pointer += std::to_string(d.width);
        pointer.push_back('p');
        // Flags other than '-' and any precision are dropped, so "%08p" is passed on as "%8p".
        AppendConverted(out, pointer, va_arg(*args, void*));
        return true;
    }
    case u'c':
    case u'C': {
        // A character argument arrives promoted to int. %C and %hc keep only its low byte as one
        // Latin-1 unit, and %c keeps its low 16 bits as one UTF-16 unit.
        const int code = va_arg(*args, int);
        const char16_t ch = (d.conv == u'C' || length == "h")
                                ? static_cast<char16_t>(static_cast<unsigned char>(code))
                                : static_cast<char16_t>(code);
        AppendPadded(out, std::u16string_view(&ch, 1), d.width, d.left);
        return true;
    }
    case u's':
    case u'S':
        AppendPadded(out, TextArgument(d, args), d.width, d.left);
        return true;
    case u'n':
        // Never written to: a format must not be able to store anything.
        (void)va_arg(*args, void*);
        return true;
    default:
        // Nothing is read for an unknown conversion; the caller copies the directive's text
        // instead.
        return false;
    }
}

// Accepts an optional leading '-', then decimal digits, or "0x" or "0X" followed by hex digits.
// Any other character fails and leaves value at 0. "-12" gives -12 and "0x1F" gives 31, while
// "-0x10" fails because the 'x' must be the second character. A lone "-" or "0x" parses as 0.
template <typename Char>
bool ParseInteger(std::basic_string_view<Char> text, int& value) {
    value = 0;
    if (text.empty()) return false;
    bool negative = false;
    unsigned base = 10;
    // Unsigned so that too many digits wrap instead of overflowing.
    unsigned acc = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const Char c = text[i];
        if (i == 0 && c == '-') {
            negative = true;
            continue;
        }
        if ((c == 'x' || c == 'X') && i == 1 && acc == 0 && base == 10) {
            base = 16;
            continue;
        }
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        // Too many digits wrap: "4294967295" ends as acc 4294967295, which converts to -1.
        acc = acc * base + digit;
    }
    // 0u - acc negates modulo 2^32, so "-2147483648" reaches INT_MIN without signed overflow.
    if (negative) acc = 0u - acc;
    value = static_cast<int>(acc);
    return true;
}

// Returns the first offset where pattern matches, comparing code unit by code unit through lower,
// or -1 when there is none. An empty text gives -1 even for an empty pattern, while an empty
// pattern in a non-empty text matches at 0.
template <typename Char, typename Lower>
int FindNoCaseIn(std::basic_string_view<Char> text, std::basic_string_view<Char> pattern,
                 Lower lower) {
    if (text.empty()) return -1;
    if (pattern.size() > text.size()) return -1;
    for (size_t at = 0; at + pattern.size() <= text.size(); ++at) {
        size_t i = 0;
        while (i < pattern.size() && lower(text[at + i]) == lower(pattern[i])) ++i;
        if (i == pattern.size()) return static_cast<int>(at);
    }
    return -1;
}

// AppDataFolder and AssignAppDataFolder read and write gAppDataFolder only while holding this
// mutex.
std::mutex gAppDataLock;
std::string gAppDataFolder;

}  // namespace

// ---- Formatting ---------------------------------------------------------

std::string FormatString(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatStringV(format, args);
    va_end(args);
    return text;
}

std::string FormatStringV(const char* format, va_list args) {
    if (!format) return std::string();
    // Most texts are short: try a stack buffer first, then one heap buffer
    // of the size the first try reported.
    char stack[161];
    va_list first;
    // vsnprintf uses up the va_list it is given, so the first try works on a copy and the original
    // stays unread for the second call.
    va_copy(first, args);
    const int n = std::vsnprintf(stack, sizeof stack, format, first);
    va_end(first);
    if (n < 0) return std::string();
    // n does not count the terminator. The buffer holds 160 characters plus the terminator, so n =
    // 160 is returned from the stack, and n = 161 is formatted again.
    if (n <= 160) return std::string(stack, static_cast<size_t>(n));
    std::string text(static_cast<size_t>(n), '\0');
    // std::string keeps one element past size() for its terminator, so size() + 1 lets vsnprintf
    // write all n characters and its closing zero.
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

std::u16string FormatWideString(const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::u16string text = FormatWideStringV(format, args);
    va_end(args);
    return text;
}

std::u16string FormatWideStringV(const char16_t* format, va_list args) {
    std::u16string out;
    if (!format) return out;
    // The helpers take the arguments through a pointer: a va_list handed on
    // by value could not be read on from here afterwards.
    va_list ap;
    va_copy(ap, args);
    const char16_t* p = format;
    while (*p) {
        if (*p != u'%') {
            out.push_back(*p++);
            continue;
        }
        const char16_t* start = p++;
        // "%%" gives one '%' and reads no argument.
        if (*p == u'%') {
            out.push_back(u'%');
            ++p;
            continue;
        }
        Directive d = ParseDirective(p, &ap);
        if (d.conv == 0) {
            // A format cut short: keep its text.
            out.append(start, p);
            break;
        }
        // Stepping past the conversion character makes start..p span the whole directive in case
        // it has to be copied.
        ++p;
        // Not a modifier the C library knows, or not a conversion we know:
        // keep the text as it stands.
        if (!IsKnownLength(d.length) || !AppendDirective(out, d, &ap)) out.append(start, p);
    }
    va_end(ap);
    return out;
}

// Formats to UTF-16, encodes the result as UTF-8 and writes it to stderr, flushing so each message
// appears at once.
void OutputDebugFormat(const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = WideToNarrow(FormatWideStringV(format, args));
    va_end(args);
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

std::u16string GroupThousands(int value) { return GroupThousands(int64_t{value}); }

std::u16string GroupThousands(int64_t value) {
    // Negative values give an empty string.
    if (value < 0) return std::u16string();
    const std::string digits = std::to_string(value);
    std::u16string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit that has a multiple of three digits after it. For 1234567
        // that happens at indices 1 and 4, where 6 and 3 digits remain, giving "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(u',');
        out.push_back(static_cast<char16_t>(digits[i]));
    }
    return out;
}

// ---- Parsing ------------------------------------------------------------

bool TextToInt(std::string_view text, int& value) { return ParseInteger(text, value); }

bool WideTextToInt(std::u16string_view text, int& value) { return ParseInteger(text, value); }

// Accepts an optional '-', then digits with at most one '.', and no exponent, '+' or spaces; a
// second '.' or any other character fails with value 0. Fraction digits add digit times a falling
// scale, so "2.25" is 2 + 0.2 + 0.05. An empty text fails, while "-" or "." alone parse as 0.
bool WideTextToDouble(std::u16string_view text, double& value) {
    value = 0;
    if (text.empty()) return false;
    size_t i = 0;
    const bool negative = text[0] == u'-';
    if (negative) ++i;
    double result = 0;
    bool fraction = false;
    double scale = 0.1;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'.' && !fraction) {
            fraction = true;
        } else if (c >= u'0' && c <= u'9') {
            const int digit = c - u'0';
            if (fraction) {
                result += digit * scale;
                scale /= 10;
            } else {
                result = result * 10 + digit;
            }
        } else {
            return false;
        }
    }
    value = negative ? -result : result;
    return true;
}

// ---- Conversions and searching ------------------------------------------

std::u16string NarrowToWide(std::string_view text) {
    std::u16string out;
    NarrowToWideInto(text, out);
    return out;
}

// Uses the same byte-per-unit widening as the formatter, whereas WideToNarrow encodes UTF-8. Text
// with units above 0x7F therefore changes on a trip through WideToNarrow and back.
void NarrowToWideInto(std::string_view text, std::u16string& out) {
    out.clear();
    AppendBytes(out, text.data(), text.size());
}

std::string WideToNarrow(std::u16string_view text) { return Plat::Utf16ToUtf8(text); }

void WideToNarrowInto(std::u16string_view text, std::string& out) { out = Plat::Utf16ToUtf8(text); }

std::string ToUpperNarrow(std::string_view text) {
    std::string out(text);
    // Each char is cast to unsigned char first, because toupper takes only values an unsigned char
    // can hold, or EOF.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::u16string ToUpperWide(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;  // half of a pair: no case
        // towupper works on single code points. A result above 16 bits, or one in the surrogate
        // range, could not be stored in one unit, so the character keeps its old value.
        const wint_t upper = std::towupper(static_cast<wint_t>(c));
        if (upper <= 0xFFFF && (upper < 0xD800 || upper > 0xDFFF)) c = static_cast<char16_t>(upper);
    }
    return out;
}

std::string TrimSpaces(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return std::string(text.substr(begin, end - begin));
}

int FindNoCase(std::string_view text, std::string_view pattern) {
    return FindNoCaseIn(text, pattern,
                        [](char c) { return std::tolower(static_cast<unsigned char>(c)); });
}

int FindNoCase(std::u16string_view text, std::u16string_view pattern) {
    return FindNoCaseIn(text, pattern,
                        [](char16_t c) { return std::towlower(static_cast<wint_t>(c)); });
}

// Compares unit by unit after Plat::FoldAsciiCase, as unsigned values. When one text is a prefix
// of the other, the shorter sorts first, so "abc" < "ABCD". Texts equal apart from case are
// neither less than the other, so as map keys they count as one key.
bool StringLessNoCase::operator()(std::string_view a, std::string_view b) const {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char ca = static_cast<unsigned char>(Plat::FoldAsciiCase(a[i]));
        const unsigned char cb = static_cast<unsigned char>(Plat::FoldAsciiCase(b[i]));
        if (ca != cb)
            return ca < cb;
    }
    return a.size() < b.size();
}

// An '&' with no later ';' is copied as it stands. Otherwise everything up to the next ';' is
// taken as the name, and a name not listed becomes a single '&' and loses its text. "a & b;c"
// therefore gives "a &c", and "&#65;" gives "&".
std::u16string DecodeXMLEntities(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != u'&') {
            out.push_back(text[i++]);
            continue;
        }
        const size_t semicolon = text.find(u';', i + 1);
        if (semicolon == std::u16string_view::npos) {
            out.push_back(u'&');
            ++i;
            continue;
        }
        const std::u16string_view name = text.substr(i + 1, semicolon - i - 1);
        char16_t c = u'&';
        if (name == u"lt") c = u'<';
        else if (name == u"amp") c = u'&';
        else if (name == u"gt") c = u'>';
        else if (name == u"quot") c = u'"';
        else if (name == u"apos") c = u'\'';
        else if (name == u"nbsp") c = u' ';
        else if (name == u"cr") c = u'\n';
        out.push_back(c);
        i = semicolon + 1;
    }
    return out;
}

// ---- Paths --------------------------------------------------------------

std::string ResolveRelativePath(std::string_view path, std::string_view base) {
    // A path with a drive letter is returned unchanged.
    if (path.size() >= 2 && path[1] == ':') return std::string(path);

    // The separator written is '\\' if either path or base contains one, else '/'.
    const char sep = path.find('\\') != std::string_view::npos   ? '\\'
                     : base.find('\\') != std::string_view::npos ? '\\'
                                                                  : '/';
    std::string drive;
    std::string folder(base);
    if (folder.size() >= 2 && folder[1] == ':') {
        drive = folder.substr(0, 2);
        folder.erase(0, 2);
    }
    if (!folder.empty() && !IsSeparator(folder.back())) folder.push_back(sep);

    std::string rest(path);
    // Only leading "." and ".." components are resolved. Take path "..\\data\\x.txt" and base
    // "C:\\game\\bin". folder "\\game\\bin\\" loses "bin" to become "\\game\\". "data" is then
    // added and the loop stops, giving "C:\\game\\data\\x.txt". If folder empties, the remaining
    // components stay in rest as written.
    while (!folder.empty()) {
        const size_t cut = rest.find_first_of("\\/");
        if (cut == std::string::npos) break;
        const std::string component = rest.substr(0, cut);
        rest.erase(0, cut + 1);
        if (component == "..") {
            // folder ends in a separator; its last component lies between
            // the separator before that one and it.
            const size_t before =
                folder.size() >= 2 ? folder.find_last_of("\\/", folder.size() - 2) : std::string::npos;
            const size_t from = before == std::string::npos ? 0 : before + 1;
            const std::string last = folder.substr(from, folder.size() - 1 - from);
            // A folder that already ends in ".." cannot be climbed out of, so another ".." is
            // added to it.
            if (last == "..") {
                folder += "..";
                folder.push_back(sep);
            } else {
                folder.erase(from);
            }
        } else if (component == ".") {
            continue;
        } else if (component.empty()) {
            // A leading separator makes the rest absolute on base's drive: "\\data\\x" with base
            // "C:\\game" gives "C:\\data\\x".
            folder.assign(1, sep);
            break;
        } else {
            folder += component;
            folder.push_back(sep);
            // At the first ordinary name the loop stops, so later components are left as written:
            // "a\\..\\b" with base "C:\\g" gives "C:\\g\\a\\..\\b".
            break;
        }
    }

    std::string result = drive + folder + rest;
    const char other = sep == '\\' ? '/' : '\\';
    // Every separator in the result is changed to sep, including those from base.
    std::replace(result.begin(), result.end(), other, sep);
    return result;
}

std::string FolderOfPath(std::string_view path) {
    // Returns everything before the last separator, without it, or an empty string when there is
    // none. "a/b/c.txt" gives "a/b", and "/x" gives "".
    const size_t cut = path.find_last_of("\\/");
    return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut));
}

std::string FileBaseName(std::string_view path) {
    const size_t cut = path.find_last_of("\\/");
    const size_t start = cut == std::string_view::npos ? 0 : cut + 1;
    // Only a dot at or after start counts, so a dot in a folder name is ignored. "dir.v2/file"
    // gives "file", "a/b.tar.gz" gives "b.tar", and ".rc" gives "".
    const size_t dot = path.rfind('.');
    if (dot != std::string_view::npos && dot >= start) return std::string(path.substr(start, dot - start));
    return std::string(path.substr(start));
}

std::string StripTrailingSeparator(std::string_view path) {
    // Only one trailing separator is removed.
    if (!path.empty() && IsSeparator(path.back())) path.remove_suffix(1);
    return std::string(path);
}

std::string EnsureTrailingSeparator(std::string_view path) {
    std::string out(path);
    // Adds '\\' whatever style the path uses; an empty path stays empty.
    if (!out.empty() && !IsSeparator(out.back())) out.push_back('\\');
    return out;
}

bool PathExists(std::string_view path) {
    Plat::FindFiles find;
    Plat::FoundFile found;
    return find.First(path, found);
}

void CreateFolderPath(std::string_view path) {
    // Asks the platform for each ancestor in turn: for "a/b/c" it asks for "a", then "a/b", then
    // "a/b/c". Starting at index 1 skips a leading separator. The results of CreateFolder are not
    // looked at.
    for (size_t i = 1; i < path.size(); ++i)
        if (IsSeparator(path[i])) Plat::CreateFolder(path.substr(0, i));
    if (!path.empty()) Plat::CreateFolder(path);
}

bool DeleteFolderTree(std::string_view folder) {
    // Paths shorter than two characters, such as "" or "/", are refused.
    if (folder.size() < 2) return false;
    std::string pattern(folder);
    if (!IsSeparator(pattern.back())) pattern.push_back('/');
    pattern += "*.*";
    // Nothing is removed unless the folder can be listed.
    Plat::FindFiles find;
    Plat::FoundFile found;
    if (!find.First(pattern, found)) return false;
    find.Close();
    // The platform's tree removal takes links out as links and refuses a
    // folder that is itself a link, so nothing outside the tree is touched.
    return Plat::RemoveFolderTree(folder);
}

int64_t FileModifiedTime(std::string_view path) {
    Plat::FindFiles find;
    Plat::FoundFile found;
    // Returns 0 when nothing is found, otherwise the found entry's modified value in the unit
    // Plat::FoundFile uses.
    return find.First(path, found) ? found.modified : 0;
}

std::string AppDataFolder() {
    std::lock_guard<std::mutex> hold(gAppDataLock);
    return gAppDataFolder;
}

void AssignAppDataFolder(std::string_view folder) {
    std::lock_guard<std::mutex> hold(gAppDataLock);
    gAppDataFolder.assign(folder);
    // A missing trailing '\\' is added so that InAppDataFolder can append a name directly. An
    // empty folder stays empty, and then InAppDataFolder returns names unchanged.
    if (!gAppDataFolder.empty() && !IsSeparator(gAppDataFolder.back())) gAppDataFolder.push_back('\\');
}

std::string InAppDataFolder(std::string_view name) {
    // A name counts as absolute when it has a drive letter, a '\\' at index 2 or a leading '/',
    // and it is then returned as given. With the folder "D:\\save\\", "slot1.dat" becomes
    // "D:\\save\\slot1.dat".
    const bool absolute = (name.size() >= 2 && name[1] == ':') || (name.size() >= 3 && name[2] == '\\') ||
                          (!name.empty() && name[0] == '/');
    return absolute ? std::string(name) : AppDataFolder() + std::string(name);
}

}  // namespace Vorn
