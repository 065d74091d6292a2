#pragma once
// Pull parser for the framework's XML files: one item (start tag, end tag,
// text, processing instruction or comment) per call. Lenient where the data
// needs it (unquoted values, names without values), strict about nesting.
// Files are read through the pak layer, so they may lie in an archive.
#include <cstdint>
#include <string>
#include <vector>

#include "resources/PakInterface.h"
#include "resources/XMLAttributes.h"

namespace Vorn {

enum class XMLItemType : int {
    None = 0,
    Start = 1,
    End = 2,
    Text = 3,
    Instruction = 4,
    Comment = 5,
};

struct XMLItem {
    XMLItemType type = XMLItemType::None;
    // The names of the elements open before this item, joined by '/'.
    std::u16string section;
    // Tags: the element name; text: the text; instruction: its target;
    // comment: "!--".
    std::u16string value;
    // Instruction: what follows the target up to "?>"; comment: its text.
    std::u16string instruction;
    // By name; a repeated name keeps its last value.
    XMLAttributes attributes;
    // Attribute names in document order (a repeated name appears again).
    std::vector<std::u16string> attributeOrder;
};

class XMLParser {
public:
    XMLParser();
    virtual ~XMLParser();
    XMLParser(const XMLParser&) = delete;
    XMLParser& operator=(const XMLParser&) = delete;

    // Opens the file (mode "r") and picks the decoder from its first bytes.
    bool OpenFile(const std::string& fileName);
    // True when an item was read; false at the end or on an error.
    bool NextItem(XMLItem& item);

    bool HasFailed() const { return mFailed; }
    const std::u16string& ErrorText() const { return mErrorText; }
    int LineNumber() const { return mLineNumber; }
    const std::string& FileName() const { return mFileName; }

    // Elements nested deeper fail the file ("Elements Nested Too Deep"):
    // every item carries the whole path, so each level costs all the
    // levels above it.
    static constexpr int kMaxDepth = 256;

    // Comments are read and dropped unless this is set.
    void SetReturnComments(bool on) { mReturnComments = on; }

protected:
    void Fail(const std::u16string& text);
    // Adds the item's pending attribute with the entities of name and value
    // decoded (a repeated name keeps the last value); the value as stored.
    std::u16string& AddAttribute(XMLItem& item);

private:
    enum class Got { Char, End, Error };

    // NextItem's reading; the names in attributeOrder past mOrderUsed are
    // left over from the item read before.
    bool ReadItem(XMLItem& item);

    // Where reading an item's characters has got to. The attribute being
    // read lies in the item's pending slot (strings kept from item to item,
    // so they seldom need room of their own).
    struct ItemState {
        explicit ItemState(XMLAttributes::value_type& pending)
            : attrName(&pending.first), attrValue(&pending.second) {}
        bool inQuote = false;
        bool pendingSpace = false;
        bool readingName = true;     // start tag: the element name is still being read
        bool valueMode = false;      // start tag: building an attribute's value
        bool quotedValue = false;    // a quoted value was closed for this attribute
        size_t quoteEnd = 0;         // value length when that quote closed
        std::u16string* attrName;
        std::u16string* attrValue;
        std::u16string* lastAdded = nullptr;  // the value of the last attribute added
    };
    // What a character did to the item: more to read, the item complete,
    // a failure, or nothing yet (an ordinary character, still to be added).
    enum class Step { More, Done, Failed, Ordinary };

    // The end of the element a self-closed start tag opened.
    void ReadSelfClosedEnd(XMLItem& item);
    // Adds the pending attribute and makes the next slot the pending one.
    void AddPendingAttribute(XMLItem& item, ItemState& state);
    // Start tag: the next attribute in one step where it is plain; false
    // when it is not (nothing read).
    bool TakePlainAttribute(XMLItem& item, ItemState& state);
    // Start tag: the rest of the name or value being read, a run at a time.
    void TakeTagRun(XMLItem& item, ItemState& state);
    Step AddCommentChar(XMLItem& item, char16_t c);
    Step AddInstructionChar(XMLItem& item, char16_t c);
    // A character of a tag or text that may mark something: a quote, a
    // tag's '<', '/', '?' or '>', a blank, a control character.
    Step ReadMarkChar(XMLItem& item, ItemState& state, char16_t c);
    Step CloseStartTag(XMLItem& item, ItemState& state);
    Step CloseEndTag(XMLItem& item);
    // A character that goes into the element name, an attribute or the text.
    void AddOrdinaryChar(XMLItem& item, ItemState& state, char16_t c);
    enum class Decoder { Bytes, Utf8, Utf16 };

    Got NextChar(char16_t& c);
    // Appends the characters up to the next '"' (or the end of the bytes
    // read) when each byte is one character; reads nothing otherwise.
    void TakeQuotedRun(std::u16string& into);
    // Appends the rest of a name (or unquoted value) already begun.
    void TakeNameRun(std::u16string& into);
    bool ByteRunsReadable() const;
    // Blanks, then name="value" with no '&' in either, all in the bytes
    // read: where the name and value lie in mBuffer, the end of the closing
    // quote and the line feeds passed; found false otherwise.
    struct PlainAttribute {
        bool found = false;
        size_t nameStart = 0, nameEnd = 0, valueStart = 0, valueEnd = 0, end = 0;
        int lineFeeds = 0;
    };
    PlainAttribute PlainAttributeAhead() const;
    Got ReadChar(char16_t& c);
    Got ReadUtf8(char16_t& c);
    Got ReadUtf16(char16_t& c);
    Got DeliverCodePoint(uint32_t value, char16_t& c);
    bool NextByte(uint8_t& b);

    std::string mFileName;
    PakFileHandle* mFile = nullptr;
    std::u16string mErrorText;
    bool mFailed = false;
    int mLineNumber = 0;
    bool mReturnComments = false;
    std::u16string mPushBack;   // read again before the file, last first
    bool mAttrEntity = false;   // an '&' went into the attribute being read
    size_t mOrderUsed = 0;      // names of the item being read in its attributeOrder
    bool mPendingEnd = false;   // a self-closed element's end is the next item
    std::u16string mSection;
    int mDepth = 0;             // elements in mSection
    Decoder mDecoder = Decoder::Utf8;
    bool mFirstChar = true;
    bool mBigEndian = false;
    char16_t mPendingLow = 0;   // second half of a character above U+FFFF

    // Bytes read ahead from the file.
    uint8_t mBuffer[4096];
    size_t mBufferPos = 0;
    size_t mBufferLen = 0;
};

}  // namespace Vorn
