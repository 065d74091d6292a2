/*
 * Reads a descriptor file into characters, cuts the text into commands, tokenises each command
 * into a tree of values and hands it to HandleCommand. LoadFile drives this: SplitNextCommand
 * fills mCommandText and sets mCurrentLine, ParseCommand tokenises a copy, and the first failure
 * stops the file. Which characters end a command depends on mFlags. The value operations resolve
 * tokens against the defines owned by mDefines, and failures go through Error, which stores the
 * text in mErrorText and returns false.
 */
#include "graphics/DescParserW.h"

#include <utility>

#include "util/StringUtils.h"
#include "graphics/FileBytes.h"

namespace Vorn {

namespace {

const char16_t kTooDeep[] = u"List Nested Too Deeply";

bool IsQuote(char16_t c)
{
    return c == u'\'' || c == u'"';
}

bool IsSeparator(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u',';
}

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t';
}

// The whole file as characters. A file starting with FF FE or FE FF is
// UTF-16 (little- or big-endian, the mark dropped); any other file gives one
// character per byte, its code 0 to 255, without a code page.
bool ReadDescriptorChars(const std::string& path, std::u16string& chars)
{
    std::string bytes;
    if (!ReadFileBytes(path, bytes)) return false;

    chars.clear();
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // Only the byte pairs FF FE and FE FF sum to 509 (255 + 254), so this spots either byte-order
    // mark.
    if (bytes.size() >= 2 && byte(0) + byte(1) == 509) {
        const bool bigEndian = byte(0) == 0xFE;
        chars.reserve(bytes.size() / 2);
        // An odd last byte is no whole character and ends the text.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            const unsigned first = byte(i), second = byte(i + 1);
            // Example: FF FE 41 00 is little-endian, so first 0x41 and second 0x00 give the
            // character 0x0041.
            chars.push_back(static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first));
        }
    } else {
        chars.reserve(bytes.size());
        for (std::size_t i = 0; i < bytes.size(); ++i) chars.push_back(static_cast<char16_t>(byte(i)));
    }
    return true;
}

}  // namespace

DescParserW::DescParserW() = default;

DescParserW::~DescParserW() = default;

bool DescParserW::Error(const std::u16string& text)
{
    mErrorText = text;
    return false;
}

DataElement* DescParserW::FindDefine(const std::u16string& name)
{
    // FindDefine, SetDefine and RemoveDefine all key on ToUpperWide of the name, so the three
    // agree on which entry a name means.
    const auto found = mDefines.find(ToUpperWide(name));
    return found == mDefines.end() ? nullptr : found->second.get();
}

void DescParserW::SetDefine(const std::u16string& name, std::unique_ptr<DataElement> value)
{
    mDefines[ToUpperWide(name)] = std::move(value);
}

bool DescParserW::RemoveDefine(const std::u16string& name)
{
    return mDefines.erase(ToUpperWide(name)) != 0;
}

// ---- Reading a file -------------------------------------------------------

bool DescParserW::LoadFile(const std::string& path)
{
    mCurrentLine = 0;
    mErrorText.clear();
    std::u16string chars;
    // A file that cannot be read fails with mErrorText left empty.
    if (!ReadDescriptorChars(path, chars)) return false;

    mCommandText.clear();
    // Position and line count carry over between SplitNextCommand calls, so each call resumes
    // where the last command ended.
    std::size_t position = 0;
    int lineCounter = 0;
    bool succeeded = true;
    for (;;) {
        // more is false once the text is used up, yet the command gathered by that last call is
        // still run.
        const bool more = SplitNextCommand(chars, position, lineCounter);
        if (!mCommandText.empty()) {
            // A copy: the handler may look at the command text while it runs.
            const std::u16string command = mCommandText;
            // The first failing command stops the file; its error text stays in mErrorText.
            if (!ParseCommand(command)) {
                succeeded = false;
                break;
            }
        }
        mCommandText.clear();
        if (!more) break;
    }
    mCommandText.clear();
    mCurrentLine = 0;
    return succeeded;
}

void DescParserW::AppendToCommand(char16_t c, int lineCounter)
{
    // The line of a command is the line of its first character, whatever
    // that character is (a quote or a backslash included).
    if (mCommandText.empty()) mCurrentLine = lineCounter + 1;
    mCommandText.push_back(c);
}

// Returns true when a semicolon or an unindented line ended the command, false at the end of the
// text; quote, escape and comment state start afresh on each call.
bool DescParserW::SplitNextCommand(const std::u16string& chars, std::size_t& position, int& lineCounter)
{
    bool atLineStart = true;
    bool indented = false;
    bool comment = false;
    bool inSingle = false;
    bool inDouble = false;
    bool escapePending = false;

    while (position < chars.size()) {
        const char16_t c = chars[position++];
        // Carriage returns are dropped, so CR LF line ends act as LF alone.
        if (c == u'\r') continue;
        // Counted before any other rule, so skipped empty and comment lines still count.
        if (c == u'\n') ++lineCounter;

        if (atLineStart) {
            if (IsBlank(c)) {
                indented = true;
                continue;
            }
            if (c == u'\n') continue;
            // Example with this flag: A 1, newline, two spaces and 2, newline, B gives the command
            // A 1 newline 2 newline, and B is read again next time. An unindented # line also ends
            // the command here, before it becomes a comment.
            if ((mFlags & kUnindentedLineEndsCommand) && !indented && !mCommandText.empty()) {
                --position;  // read again as the first character of the next command
                return true;
            }
            // Only a # that is the first non-blank character of a line makes a comment; a # later
            // in a line is ordinary text.
            if (c == u'#') comment = true;
            atLineStart = false;
        }

        if (c == u'\n') {
            indented = false;
            atLineStart = true;
            // Newlines stay in the command as separators for the tokeniser, except the newline
            // that ends a comment line.
            if (comment)
                comment = false;
            else
                AppendToCommand(c, lineCounter);
            continue;
        }
        if (comment) continue;

        const bool inQuotes = inSingle || inDouble;
        // Outside quotes the backslash passes through for the tokeniser. Inside quotes it is held
        // back: two in a row pass through as two, and one before any other character is put back
        // ahead of it, so quoted text keeps its backslashes.
        if (c == u'\\') {
            if (!inQuotes) {
                AppendToCommand(c, lineCounter);
            } else if (escapePending) {
                AppendToCommand(u'\\', lineCounter);
                AppendToCommand(u'\\', lineCounter);
                escapePending = false;
            } else {
                escapePending = true;
            }
            continue;
        }
        // A quote of the other kind inside a quoted run, as in "it's", is plain text.
        const bool ownQuote = (c == u'\'' && !inDouble) || (c == u'"' && !inSingle);
        if (ownQuote) {
            if (escapePending) {
                // An escaped quote neither opens nor closes a quoted run.
                AppendToCommand(u'\\', lineCounter);
                escapePending = false;
            } else if (c == u'\'') {
                inSingle = !inSingle;
            } else {
                inDouble = !inDouble;
            }
            AppendToCommand(c, lineCounter);
            continue;
        }
        if (c == u';' && !inQuotes && (mFlags & kSemicolonEndsCommand)) return true;

        if (escapePending) {
            AppendToCommand(u'\\', lineCounter);
            escapePending = false;
        }
        AppendToCommand(c, lineCounter);
    }
    return false;
}

// ---- Tokenising and running a command ---------------------------------------

bool DescParserW::ParseCommand(const std::u16string& text)
{
    ListDataElement command;
    std::size_t position = 0;
    if (!Tokenize(text, command, false, position)) return false;
    // Text made only of separators yields no tokens and counts as success.
    if (command.Empty()) return true;
    // The first token names the command, so a leading list is refused.
    if (command.At(0).IsList()) return Error(u"Missing Command");
    return HandleCommand(command);
}

bool DescParserW::Tokenize(const std::u16string& text, ListDataElement& list, bool nested, std::size_t& position)
{
    // The top-level list counts as depth 1, so a list filled as nested starts at 2; each ( adds
    // one and is refused once the depth reaches kMaxListDepth.
    return TokenizeLevel(text, list, nested, position, nested ? 2 : 1);
}

bool DescParserW::TokenizeLevel(const std::u16string& text, ListDataElement& list, bool nested,
                                std::size_t& position, int depth)
{
    SingleDataElementW* open = nullptr;
    bool inSingle = false;
    bool inDouble = false;
    bool escaped = false;
    // A value is created on its first character, so runs of separators make no empty values and
    // adjacent characters, quoted parts included, join: a'b c' is one token.
    const auto append = [&](char16_t c) {
        if (!open) {
            auto value = std::make_unique<SingleDataElementW>();
            open = value.get();
            list.Append(std::move(value));
        }
        open->value.push_back(c);
    };

    while (position < text.size()) {
        const char16_t c = text[position++];
        // The escaping backslash is dropped and the next character taken literally, even a quote,
        // separator or parenthesis: a, backslash, space, b gives the one value a b.
        if (escaped) {
            append(c);
            escaped = false;
            continue;
        }
        if (c == u'\\') {
            escaped = true;
            continue;
        }
        if (c == u'\'' && !inDouble) {
            inSingle = !inSingle;
            append(c);
            continue;
        }
        if (c == u'"' && !inSingle) {
            inDouble = !inDouble;
            append(c);
            continue;
        }
        if (inSingle || inDouble) {
            append(c);
            continue;
        }
        if (c == u')') {
            if (nested) return true;
            return Error(u"Unexpected List End");
        }
        if (c == u'(') {
            if (open) return Error(u"Unexpected List Start");
            if (depth >= kMaxListDepth) return Error(kTooDeep);
            auto sub = std::make_unique<ListDataElement>();
            ListDataElement& subList = *sub;
            list.Append(std::move(sub));
            if (!TokenizeLevel(text, subList, true, position, depth + 1)) return false;
            continue;
        }
        if (IsSeparator(c)) {
            open = nullptr;
            continue;
        }
        append(c);
    }
    if (inSingle) return Error(u"Unterminated Single Quotes");
    if (inDouble) return Error(u"Unterminated Double Quotes");
    if (nested) return Error(u"Unterminated List");
    return true;
}

// ---- Value operations -------------------------------------------------------

bool DescParserW::IsLiteralValue(std::u16string_view text)
{
    // A leading digit, sign or quote marks a literal, which dereferencing keeps instead of looking
    // it up as a define.
    if (text.empty()) return false;
    const char16_t c = text[0];
    return (c >= u'0' && c <= u'9') || c == u'-' || c == u'+' || IsQuote(c);
}

std::u16string DescParserW::Unquote(std::u16string_view text)
{
    if (text.empty() || !IsQuote(text[0])) return std::u16string(text);
    const char16_t quote = text[0];
    std::u16string out;
    out.reserve(text.size());
    // Every copy of the opening quote is dropped except one directly after another, so 'it''s'
    // becomes it's; the other quote kind is kept.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c != quote || (i > 0 && text[i - 1] == quote)) out.push_back(c);
    }
    return out;
}

std::u16string DescParserW::DataElementToText(const DataElement& element)
{
    if (!element.IsList()) return static_cast<const SingleDataElementW&>(element).value;
    // Example: a list holding a and a list of b and c gives (a, (b, c)); single values come out as
    // stored, quotes included.
    std::u16string out = u"(";
    const auto& list = static_cast<const ListDataElement&>(element);
    for (std::size_t i = 0; i < list.Size(); ++i) {
        if (i > 0) out += u", ";
        out += DataElementToText(list.At(i));
    }
    out += u")";
    return out;
}

bool DescParserW::DataToString(const DataElement& element, std::u16string& out)
{
    if (element.IsList()) return false;
    const std::u16string& text = static_cast<const SingleDataElementW&>(element).value;
    // The text is tried as a define name first, even when quoted; a define holding a list fails
    // without error text.
    if (const DataElement* define = FindDefine(text)) {
        if (define->IsList()) return false;
        out = Unquote(static_cast<const SingleDataElementW*>(define)->value);
        return true;
    }
    out = Unquote(text);
    return true;
}

bool DescParserW::DerefList(const ListDataElement& source, ListDataElement& target)
{
    // Resolved into a scratch list so that a failure leaves the target as it was.
    ListDataElement resolved;
    if (!DerefInto(source, resolved, 1)) return false;
    for (auto& element : resolved.elements) target.Append(std::move(element));
    return true;
}

bool DescParserW::DerefInto(const ListDataElement& source, ListDataElement& target, int depth)
{
    for (const auto& element : source.elements) {
        if (element->IsList()) {
            if (depth >= kMaxListDepth) return Error(kTooDeep);
            auto sub = std::make_unique<ListDataElement>();
            if (!DerefInto(static_cast<const ListDataElement&>(*element), *sub, depth + 1)) return false;
            target.Append(std::move(sub));
            continue;
        }
        const std::u16string& text = static_cast<const SingleDataElementW&>(*element).value;
        if (text.empty()) continue;
        if (IsQuote(text[0])) {
            target.Append(std::make_unique<SingleDataElementW>(Unquote(text)));
        } else if (IsLiteralValue(text)) {
            target.Append(std::make_unique<SingleDataElementW>(text));
        } else if (const DataElement* define = FindDefine(text)) {
            // Each define that holds a list inside a list adds a level; a
            // chain of such defines must not grow lists without bound.
            if (depth + ListDepth(*define) > kMaxListDepth) return Error(kTooDeep);
            target.Append(define->Duplicate());
        } else {
            return Error(u"Unable to Dereference \"" + text + u"\"");
        }
    }
    return true;
}

bool DescParserW::DataToList(const DataElement& element, ListDataElement& target)
{
    // A list is dereferenced and appended to the target, while a single value must name a define
    // holding a list, whose copied elements replace the target's contents; other single values
    // fail without error text.
    if (element.IsList()) return DerefList(static_cast<const ListDataElement&>(element), target);
    const DataElement* define = FindDefine(static_cast<const SingleDataElementW&>(element).value);
    if (!define || !define->IsList()) return false;
    target.CopyFrom(static_cast<const ListDataElement&>(*define));
    return true;
}

bool DescParserW::DataToStringVector(const DataElement& element, std::vector<std::u16string>& out)
{
    // out is emptied first, so any failure leaves it empty.
    out.clear();
    ListDataElement resolved;
    const ListDataElement* list = &resolved;
    if (element.IsList()) {
        if (!DerefList(static_cast<const ListDataElement&>(element), resolved)) return false;
    } else {
        const std::u16string& name = static_cast<const SingleDataElementW&>(element).value;
        const DataElement* define = FindDefine(name);
        if (!define) return Error(u"Unable to Dereference \"" + name + u"\"");
        if (!define->IsList()) return false;
        // Items of a define's list are taken as stored, without dereferencing or unquoting, while
        // an inline list is dereferenced first; any nested list fails.
        list = static_cast<const ListDataElement*>(define);
    }
    std::vector<std::u16string> texts;
    texts.reserve(list->Size());
    for (const auto& item : list->elements) {
        if (item->IsList()) return false;
        texts.push_back(static_cast<const SingleDataElementW&>(*item).value);
    }
    out = std::move(texts);
    return true;
}

bool DescParserW::DataToIntVector(const DataElement& element, std::vector<int>& out)
{
    std::vector<std::u16string> texts;
    if (!DataToStringVector(element, texts)) return false;
    // out is replaced only when every text converts; a failure leaves it as it was.
    std::vector<int> numbers(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (!WideTextToInt(texts[i], numbers[i])) return false;
    out = std::move(numbers);
    return true;
}

bool DescParserW::DataToDoubleVector(const DataElement& element, std::vector<double>& out)
{
    std::vector<std::u16string> texts;
    if (!DataToStringVector(element, texts)) return false;
    std::vector<double> numbers(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (!WideTextToDouble(texts[i], numbers[i])) return false;
    out = std::move(numbers);
    return true;
}

}  // namespace Vorn
