#include "resources/XMLParser.h"

#include <cwctype>

#include "util/StringUtils.h"
#include "resources/PakAccess.h"

namespace Vorn {

namespace {

bool IsSpace(char16_t c) {
    return c == ' ' || (c >= 9 && c <= 13);
}

bool EndsWith(const std::u16string& s, std::u16string_view tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Appends bytes as characters. The string's own append of an iterator range
// first builds a temporary string of the range (an allocation for any run
// longer than a few characters); this widens in place.
void AppendBytes(std::u16string& into, const uint8_t* first, const uint8_t* last) {
    const size_t at = into.size();
    const size_t n = static_cast<size_t>(last - first);
    into.resize(at + n);
    char16_t* out = into.data() + at;
    for (size_t i = 0; i < n; ++i)
        out[i] = first[i];
}

}  // namespace

XMLParser::XMLParser() = default;

XMLParser::~XMLParser() {
    if (mFile)
        PakCloseFile(mFile);
}

void XMLParser::Fail(const std::u16string& text) {
    mFailed = true;
    mErrorText = text;
}

bool XMLParser::OpenFile(const std::string& fileName) {
    if (mFile) {
        PakCloseFile(mFile);
        mFile = nullptr;
    }
    mFile = PakOpenFile(fileName, "r");
    if (!mFile) {
        mLineNumber = 0;
        mFileName.clear();
        Fail(u"Unable to open file " + NarrowToWide(fileName));
        return false;
    }

    // The first read picks the decoder from the byte-order mark; the
    // decoder then starts at the first byte of the same buffer.
    mBufferPos = 0;
    mBufferLen = PakRead(mBuffer, 1, sizeof mBuffer, mFile);
    const uint8_t* b = mBuffer;
    if (mBufferLen >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF)))
        mDecoder = Decoder::Utf16;
    else if (mBufferLen >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        mDecoder = Decoder::Utf8;
    else
        mDecoder = Decoder::Bytes;

    mFileName = fileName;
    mSection.clear();
    mDepth = 0;
    mPushBack.clear();
    mPendingEnd = false;
    mLineNumber = 1;
    mFailed = false;
    mErrorText.clear();
    mFirstChar = true;
    mBigEndian = false;
    mPendingLow = 0;
    return true;
}

// ------------------------------------------------------------------ decoding

bool XMLParser::NextByte(uint8_t& b) {
    if (mBufferPos == mBufferLen) {
        if (!mFile)
            return false;
        mBufferLen = PakRead(mBuffer, 1, sizeof mBuffer, mFile);
        mBufferPos = 0;
        if (mBufferLen == 0)
            return false;
    }
    b = mBuffer[mBufferPos++];
    return true;
}

XMLParser::Got XMLParser::DeliverCodePoint(uint32_t value, char16_t& c) {
    if (value <= 0xFFFF) {
        c = static_cast<char16_t>(value);
    } else if (value <= 0x10FFFF) {
        // Items hold UTF-16: a character above U+FFFF comes as its surrogate pair.
        value -= 0x10000;
        c = static_cast<char16_t>(0xD800 + (value >> 10));
        mPendingLow = static_cast<char16_t>(0xDC00 + (value & 0x3FF));
    } else {
        c = 0xFFFD;   // beyond Unicode: no UTF-16 form
    }
    return Got::Char;
}

XMLParser::Got XMLParser::ReadUtf8(char16_t& c) {
    for (;;) {
        uint8_t b;
        if (!NextByte(b))
            return Got::End;
        uint32_t value;
        if (b < 0x80) {
            value = b;
        } else {
            int extra;
            uint32_t least;
            if ((b & 0xE0) == 0xC0) {
                extra = 1, value = b & 0x1F, least = 0x80;
            } else if ((b & 0xF0) == 0xE0) {
                extra = 2, value = b & 0x0F, least = 0x800;
            } else if ((b & 0xF8) == 0xF0) {
                extra = 3, value = b & 0x07, least = 0x10000;
            } else if ((b & 0xFC) == 0xF8) {
                extra = 4, value = b & 0x03, least = 0x200000;
            } else {
                return Got::Error;   // a continuation byte, or FC to FF
            }
            for (int i = 0; i < extra; ++i) {
                uint8_t next;
                if (!NextByte(next) || (next & 0xC0) != 0x80)
                    return Got::Error;
                value = (value << 6) | (next & 0x3F);
            }
            if (value < least || (value >= 0xD800 && value <= 0xDFFF) || value == 0xFFFE ||
                value == 0xFFFF)
                return Got::Error;
        }
        bool first = mFirstChar;
        mFirstChar = false;
        if (first && value == 0xFEFF)
            continue;   // the byte-order mark
        return DeliverCodePoint(value, c);
    }
}

XMLParser::Got XMLParser::ReadUtf16(char16_t& c) {
    auto unit = [&](char16_t& u) -> Got {
        uint8_t lo, hi;
        if (!NextByte(lo))
            return Got::End;
        if (!NextByte(hi))
            return Got::Error;   // an odd byte at the end: the file was cut
        u = static_cast<char16_t>(mBigEndian ? (lo << 8) | hi : (hi << 8) | lo);
        return Got::Char;
    };
    for (;;) {
        char16_t u;
        Got got = unit(u);
        if (got != Got::Char)
            return got;
        if (mFirstChar) {
            mFirstChar = false;
            if (u == 0xFEFF)
                continue;
            if (u == 0xFFFE) {
                mBigEndian = true;
                continue;
            }
        }
        if (u < 0xD800 || u > 0xDFFF) {
            c = u;
            return Got::Char;
        }
        // A surrogate must be a high one followed by a low one; anything else
        // means the text was cut or damaged.
        if (u > 0xDBFF)
            return Got::Error;
        char16_t low;
        if (unit(low) != Got::Char || low < 0xDC00 || low > 0xDFFF)
            return Got::Error;
        c = u;
        mPendingLow = low;
        return Got::Char;
    }
}

XMLParser::Got XMLParser::ReadChar(char16_t& c) {
    if (mPendingLow) {
        c = mPendingLow;
        mPendingLow = 0;
        return Got::Char;
    }
    switch (mDecoder) {
    case Decoder::Utf8:
        return ReadUtf8(c);
    case Decoder::Utf16:
        return ReadUtf16(c);
    case Decoder::Bytes:
        break;
    }
    uint8_t b;
    if (!NextByte(b))
        return Got::End;
    c = b;
    return Got::Char;
}

bool XMLParser::ByteRunsReadable() const {
    // Only where a byte is a character by itself and nothing waits to be
    // read again.
    return mPushBack.empty() && mPendingLow == 0 && mDecoder != Decoder::Utf16 &&
           !(mDecoder == Decoder::Utf8 && mFirstChar);
}

namespace {

// A name whose end tag reads back to the same name, with nothing to decode
// and no character the tag reading treats apart.
bool PlainName(const std::u16string& name) {
    for (char16_t c : name)
        if (c <= 32 || c == '"' || c == '<' || c == '>' || c == '/' || c == '&' || c == '=' || c == '?')
            return false;
    return !name.empty();
}

// Byte classes of the runs: 1 ends a run, 2 goes into it but is noted ('&'
// for entities, a line feed for the line count), 0 simply goes into it.
struct RunTables {
    uint8_t quoted[256] = {};
    uint8_t name[256] = {};
    constexpr RunTables() {
        for (int b = 0x80; b < 256; ++b)
            quoted[b] = name[b] = 1;
        quoted[static_cast<int>('"')] = 1;
        quoted[static_cast<int>('\n')] = 2;
        quoted[static_cast<int>('&')] = 2;
        // A name goes on up to a quote, a tag mark, '=', a blank or a
        // control character; '/' and '?' are part of a name already begun.
        for (int b = 0; b <= 32; ++b)
            name[b] = 1;
        for (char c : {'"', '<', '>', '='})
            name[static_cast<int>(c)] = 1;
        name[static_cast<int>('&')] = 2;
    }
};
constexpr RunTables kRuns{};

}  // namespace

XMLParser::PlainAttribute XMLParser::PlainAttributeAhead() const {
    PlainAttribute a;
    if (!ByteRunsReadable())
        return a;
    size_t p = mBufferPos;
    if (p == mBufferLen || !IsSpace(mBuffer[p]))
        return a;
    do
        a.lineFeeds += mBuffer[p++] == '\n';
    while (p < mBufferLen && IsSpace(mBuffer[p]));
    // A name of ordinary characters, not begun by the tag's own '/'.
    a.nameStart = p;
    while (p < mBufferLen && kRuns.name[mBuffer[p]] == 0)
        ++p;
    a.nameEnd = p;
    if (a.nameEnd == a.nameStart || mBuffer[a.nameStart] == '/' || mBufferLen - p < 2 || mBuffer[p] != '=' ||
        mBuffer[p + 1] != '"')
        return a;
    p += 2;
    a.valueStart = p;
    for (;;) {
        while (p < mBufferLen && kRuns.quoted[mBuffer[p]] == 0)
            ++p;
        if (p == mBufferLen || kRuns.quoted[mBuffer[p]] == 1)
            break;
        if (mBuffer[p] == '&')
            return a;
        ++a.lineFeeds;
        ++p;
    }
    if (p == mBufferLen || mBuffer[p] != '"')
        return a;
    a.valueEnd = p;
    a.end = p + 1;
    a.found = true;
    return a;
}

void XMLParser::TakeQuotedRun(std::u16string& into) {
    if (!ByteRunsReadable())
        return;
    size_t end = mBufferPos;
    for (;;) {
        while (end < mBufferLen && kRuns.quoted[mBuffer[end]] == 0)
            ++end;
        if (end == mBufferLen || kRuns.quoted[mBuffer[end]] == 1)
            break;
        if (mBuffer[end] == '\n')
            ++mLineNumber;
        else
            mAttrEntity = true;
        ++end;
    }
    AppendBytes(into, mBuffer + mBufferPos, mBuffer + end);
    mBufferPos = end;
}

void XMLParser::TakeNameRun(std::u16string& into) {
    if (!ByteRunsReadable())
        return;
    size_t end = mBufferPos;
    for (;;) {
        while (end < mBufferLen && kRuns.name[mBuffer[end]] == 0)
            ++end;
        if (end == mBufferLen || kRuns.name[mBuffer[end]] == 1)
            break;
        mAttrEntity = true;
        ++end;
    }
    AppendBytes(into, mBuffer + mBufferPos, mBuffer + end);
    mBufferPos = end;
}

XMLParser::Got XMLParser::NextChar(char16_t& c) {
    if (!mPushBack.empty()) {
        c = mPushBack.back();
        mPushBack.pop_back();
        return Got::Char;
    }
    Got got = ReadChar(c);
    if (got == Got::Char && c == '\n')
        ++mLineNumber;
    return got;
}

// ------------------------------------------------------------------ items

namespace {

// Most names and values hold no entity: they are taken as they are.
void DecodeInPlace(std::u16string& text) {
    bool entity = false;
    for (char16_t c : text)  // no early exit: the loop runs in vector steps
        entity |= c == u'&';
    if (entity)
        text = DecodeXMLEntities(text);
}

}  // namespace

std::u16string& XMLParser::AddAttribute(XMLItem& item) {
    auto& [name, value] = item.attributes.Pending();
    // The name and value note an '&' as they are filled: without one there
    // is nothing to decode.
    if (mAttrEntity) {
        name = DecodeXMLEntities(name);
        value = DecodeXMLEntities(value);
        mAttrEntity = false;
    }
    if (name != u"/") {
        // Written over the names of the item read before, in their room.
        if (mOrderUsed < item.attributeOrder.size())
            item.attributeOrder[mOrderUsed] = name;
        else
            item.attributeOrder.push_back(name);
        ++mOrderUsed;
    }
    return item.attributes.AddPending();
}

bool XMLParser::NextItem(XMLItem& item) {
    mOrderUsed = item.attributeOrder.size();   // untouched when nothing is read
    const bool read = ReadItem(item);
    item.attributeOrder.resize(mOrderUsed);
    return read;
}

void XMLParser::ReadSelfClosedEnd(XMLItem& item) {
    mPendingEnd = false;
    const size_t cut = mSection.rfind(u'/');
    item.type = XMLItemType::End;
    item.section = mSection;
    item.value.assign(mSection, cut == std::u16string::npos ? 0 : cut + 1);
    item.instruction.clear();
    item.attributes.clear();
    mOrderUsed = 0;
    mSection.resize(cut == std::u16string::npos ? 0 : cut);
    --mDepth;
}

inline void XMLParser::AddPendingAttribute(XMLItem& item, ItemState& state) {
    state.lastAdded = &AddAttribute(item);
    XMLAttributes::value_type& next = item.attributes.Pending();
    state.attrName = &next.first;
    state.attrValue = &next.second;
    state.valueMode = false;
}

inline bool XMLParser::TakePlainAttribute(XMLItem& item, ItemState& state) {
    // After the element name or a quoted value, the usual next attribute is
    // taken in one step where it is plain, leaving everything as reading it
    // character by character would: the attribute before added, the new one
    // pending with its value quoted.
    if (!(state.readingName ? !item.value.empty() && item.value != u"!--" : state.valueMode && state.quotedValue))
        return false;
    const PlainAttribute plain = PlainAttributeAhead();
    if (!plain.found)
        return false;
    if (state.readingName)
        state.readingName = false;
    else
        AddPendingAttribute(item, state);
    AppendBytes(*state.attrName, mBuffer + plain.nameStart, mBuffer + plain.nameEnd);
    AppendBytes(*state.attrValue, mBuffer + plain.valueStart, mBuffer + plain.valueEnd);
    state.valueMode = true;
    state.quotedValue = true;
    state.quoteEnd = state.attrValue->size();
    mLineNumber += plain.lineFeeds;
    mBufferPos = plain.end;
    return true;
}

inline void XMLParser::TakeTagRun(XMLItem& item, ItemState& state) {
    // Inside a quoted value every character but the quote is the value's:
    // take the run from the buffer at once.
    if (state.inQuote) {
        if (state.valueMode && !state.readingName)
            TakeQuotedRun(*state.attrValue);
    } else if (state.readingName) {
        if (!item.value.empty())
            TakeNameRun(item.value);
    } else if (!state.attrName->empty() && !state.valueMode) {
        TakeNameRun(*state.attrName);
    } else if (state.valueMode && !state.attrValue->empty() && !state.quotedValue) {
        TakeNameRun(*state.attrValue);  // an unquoted value
    }
}

inline XMLParser::Step XMLParser::AddCommentChar(XMLItem& item, char16_t c) {
    item.instruction += c;
    if (!EndsWith(item.instruction, u"-->"))
        return Step::More;
    item.instruction.erase(item.instruction.size() - 3);
    return Step::Done;
}

inline XMLParser::Step XMLParser::AddInstructionChar(XMLItem& item, char16_t c) {
    bool toTarget = item.instruction.empty() && !std::iswspace(static_cast<wint_t>(c));
    std::u16string& into = toTarget ? item.value : item.instruction;
    into += c;
    if (c == '>' && into.size() > 1 && EndsWith(into, u"?>")) {
        into.erase(into.size() - 2);
        return Step::Done;
    }
    return Step::More;
}

inline XMLParser::Step XMLParser::ReadMarkChar(XMLItem& item, ItemState& state, char16_t c) {
    const bool inTag = item.type == XMLItemType::Start || item.type == XMLItemType::End;
    if (c == '"') {
        state.inQuote = !state.inQuote;
        if (inTag) {
            if (!state.inQuote) {
                state.quotedValue = true;
                state.quoteEnd = state.attrValue->size();
            }
            return Step::More;
        }
        return Step::Ordinary;   // in text it is an ordinary character
    }
    if (state.inQuote)
        return Step::Ordinary;
    if (c == '<') {
        if (item.type == XMLItemType::None) {
            item.type = XMLItemType::Start;
            return Step::More;
        }
        if (item.type == XMLItemType::Text) {
            mPushBack.push_back(c);
            return Step::Done;
        }
        Fail(u"Unexpected '<'");
        return Step::Failed;
    }
    if (item.type == XMLItemType::Start && item.value.empty()) {
        if (c == '/') {
            item.type = XMLItemType::End;
            return Step::More;
        }
        if (c == '?') {
            item.type = XMLItemType::Instruction;
            return Step::More;
        }
    }
    if (c == '>') {
        if (item.type == XMLItemType::Start)
            return CloseStartTag(item, state);
        if (item.type == XMLItemType::End)
            return CloseEndTag(item);
        Fail(u"Unexpected '>'");
        return Step::Failed;
    }
    if (IsSpace(c)) {
        if (!item.value.empty())
            state.pendingSpace = true;
        if (item.type == XMLItemType::Start && item.value == u"!--")
            item.type = XMLItemType::Comment;
        return Step::More;
    }
    if (c <= 32) {
        Fail(u"Illegal Character");
        return Step::Failed;
    }
    return Step::Ordinary;
}

XMLParser::Step XMLParser::CloseStartTag(XMLItem& item, ItemState& state) {
    // The tag's own '/' written right after a closing quote.
    bool slashAfterQuote = state.valueMode && state.quotedValue && state.attrValue->size() == state.quoteEnd + 1 &&
                           state.attrValue->back() == '/';
    if (!state.attrName->empty() && *state.attrName != u"/")
        AddPendingAttribute(item, state);
    bool selfClosing = false;
    if (*state.attrName == u"/") {
        selfClosing = true;
    } else if (state.lastAdded) {
        std::u16string& last = *state.lastAdded;
        if (!last.empty() && last.back() == '/') {
            last.pop_back();
            // A quoted value ending in '/' before it loses that too.
            if (slashAfterQuote && !last.empty() && last.back() == '/')
                last.pop_back();
            selfClosing = true;
        }
    } else if (!item.value.empty() && item.value.back() == '/') {
        item.value.pop_back();
        selfClosing = true;
    }
    if (selfClosing && mPushBack.empty() && PlainName(item.value)) {
        // The next item is this element's end, as reading "</name>" would
        // make it.
        mPendingEnd = true;
    } else if (selfClosing) {
        // "</name>", last character first.
        mPushBack.push_back(u'>');
        for (auto c = item.value.rbegin(); c != item.value.rend(); ++c)
            mPushBack.push_back(*c);
        mPushBack.push_back(u'/');
        mPushBack.push_back(u'<');
    }
    if (mDepth >= kMaxDepth) {
        Fail(u"Elements Nested Too Deep");
        return Step::Failed;
    }
    if (!mSection.empty())
        mSection += u'/';
    mSection += item.value;
    ++mDepth;
    return Step::Done;
}

XMLParser::Step XMLParser::CloseEndTag(XMLItem& item) {
    if (mSection.empty()) {
        Fail(u"Unexpected End");
        return Step::Failed;
    }
    size_t cut = mSection.rfind(u'/');
    std::u16string last = cut == std::u16string::npos ? mSection : mSection.substr(cut + 1);
    if (last != item.value) {
        Fail(u"End '" + item.value + u"' Doesn't Match Start '" + last + u"'");
        return Step::Failed;
    }
    mSection.resize(cut == std::u16string::npos ? 0 : cut);
    --mDepth;
    return Step::Done;
}

inline void XMLParser::AddOrdinaryChar(XMLItem& item, ItemState& state, char16_t c) {
    if (item.type == XMLItemType::None)
        item.type = XMLItemType::Text;
    if (item.type != XMLItemType::Start) {
        if (state.pendingSpace) {
            item.value += u' ';
            state.pendingSpace = false;
        }
        item.value += c;
        return;
    }
    if (state.pendingSpace) {
        if (state.readingName) {
            state.readingName = false;
        } else if ((state.valueMode && (!state.attrValue->empty() || state.quotedValue)) ||
                   (!state.valueMode && c != '=')) {
            AddPendingAttribute(item, state);
        }
        state.pendingSpace = false;
    }
    if (state.readingName) {
        item.value += c;
    } else if (c == '=' && !state.inQuote) {
        state.valueMode = true;
        state.quotedValue = false;
    } else if (state.valueMode) {
        *state.attrValue += c;
        mAttrEntity |= c == u'&';
    } else {
        *state.attrName += c;
        mAttrEntity |= c == u'&';
    }
}

bool XMLParser::ReadItem(XMLItem& item) {
    if (mFailed || !mFile)
        return false;
    if (mPendingEnd) {
        ReadSelfClosedEnd(item);
        return true;
    }

    for (;;) {
        item.type = XMLItemType::None;
        item.section = mSection;
        item.value.clear();
        item.instruction.clear();
        item.attributes.clear();
        mOrderUsed = 0;
        ItemState state(item.attributes.Pending());
        mAttrEntity = false;

        for (;;) {
            if (item.type == XMLItemType::Start && !state.pendingSpace) {
                if (!state.inQuote && TakePlainAttribute(item, state))
                    continue;
                TakeTagRun(item, state);
            }
            char16_t c;
            Got got = NextChar(c);
            if (got != Got::Char) {
                if (got == Got::Error)
                    Fail(u"Illegal Character");
                if (item.type != XMLItemType::None)
                    Fail(u"Unexpected End of File");
                return false;
            }

            Step step;
            if (item.type == XMLItemType::Comment) {
                step = AddCommentChar(item, c);
            } else if (item.type == XMLItemType::Instruction) {
                step = AddInstructionChar(item, c);
            } else {
                step = ReadMarkChar(item, state, c);
                if (step == Step::Ordinary) {
                    AddOrdinaryChar(item, state, c);
                    step = Step::More;
                }
            }
            if (step == Step::Failed)
                return false;
            if (step == Step::Done)
                break;
        }

        if (!state.attrName->empty())
            AddAttribute(item);
        if (item.type == XMLItemType::Comment) {
            if (!mReturnComments)
                continue;
        } else if (item.type != XMLItemType::Instruction) {
            DecodeInPlace(item.value);
        }
        return true;
    }
}

}  // namespace Vorn
