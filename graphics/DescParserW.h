#pragma once
// Reader of the small command language that describes image fonts.
// A file is a sequence of commands; each command is a name followed by
// values and parenthesised (nestable) lists of values. Named values, the
// defines, can stand for a value or a whole list. The parser cuts the file
// into commands, tokenises each one and hands it to the subclass, which also
// gets the operations that turn an argument into texts or numbers.
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/DataElement.h"

namespace Vorn {

class DescParserW {
public:
    // Flag bits.
    static constexpr int kSemicolonEndsCommand = 1;       // ';' outside quotes ends a command
    static constexpr int kUnindentedLineEndsCommand = 2;  // a line starting at column 0 starts a new command

    // Deepest list nesting accepted, counting the command itself as one
    // level. Keeps hostile input from exhausting the stack; real
    // descriptors use three or four levels.
    static constexpr int kMaxListDepth = 64;

    DescParserW();
    DescParserW(const DescParserW&) = delete;
    DescParserW& operator=(const DescParserW&) = delete;
    virtual ~DescParserW();

    // Stores the text as the error text; always false, so failures can
    // `return Error(...)`. Every failure of the parser and of a subclass
    // goes through here.
    virtual bool Error(const std::u16string& text);
    // The define of that name (any case), null when there is none.
    virtual DataElement* FindDefine(const std::u16string& name);

    // Reads and runs a whole file from disk. False when the file cannot be
    // opened or read (no error text: the caller reports it) or when a
    // command fails (the first failing command stops the file).
    bool LoadFile(const std::string& path);
    // Tokenises one command and hands it to HandleCommand. An empty command
    // succeeds without running anything.
    bool ParseCommand(const std::u16string& text);
    // Appends the values and lists found in text from position on to list.
    // nested: inside a parenthesised list, which the matching ')' ends
    // (position is then just after it).
    bool Tokenize(const std::u16string& text, ListDataElement& list, bool nested, std::size_t& position);

    int Flags() const { return mFlags; }
    const std::u16string& ErrorText() const { return mErrorText; }
    // 1-based line on which the command being read or handled began; 0
    // when no file is being read.
    int CurrentLine() const { return mCurrentLine; }
    // The command being collected from the file, as it was collected.
    const std::u16string& CommandText() const { return mCommandText; }

    // True when the text starts with a digit, '-', '+' or a quote: a literal.
    // Anything else is a define name.
    static bool IsLiteralValue(std::u16string_view text);
    // Drops the quotes of a quoted text; a doubled quote inside stands for one.
    static std::u16string Unquote(std::u16string_view text);
    // A value's text, or "(a, b, (c))" for a list.
    static std::u16string DataElementToText(const DataElement& element);

protected:
    using DefineMap = std::map<std::u16string, std::unique_ptr<DataElement>>;

    // Runs one command: element 0 is the command name, a single value.
    // False stops the file.
    virtual bool HandleCommand(ListDataElement& command) = 0;

    void SetFlags(int flags) { mFlags = flags; }
    void ClearCommandText() { mCommandText.clear(); }

    // Defines, keyed by the upper-cased name. SetDefine replaces (and
    // deletes) any define of that name; RemoveDefine deletes one, false when
    // there was none.
    const DefineMap& Defines() const { return mDefines; }
    void SetDefine(const std::u16string& name, std::unique_ptr<DataElement> value);
    bool RemoveDefine(const std::u16string& name);

    // Argument conversions. Each fills its out-parameter only on success,
    // except DataToStringVector, which always empties it first. Only the
    // dereference error ("Unable to Dereference \"name\"") sets an error
    // text; the other failures leave the wording to the caller.

    // A single value, or a define holding a single value, unquoted.
    bool DataToString(const DataElement& element, std::u16string& out);
    // Appends the source's elements with quotes removed and define names
    // replaced by copies of their values. On failure the target is unchanged.
    bool DerefList(const ListDataElement& source, ListDataElement& target);
    // A list through DerefList into the target, or the name of a list define,
    // whose copy replaces the target's contents.
    bool DataToList(const DataElement& element, ListDataElement& target);
    // A list (resolved by DerefList) or the name of a list define; every
    // element must be a single value.
    bool DataToStringVector(const DataElement& element, std::vector<std::u16string>& out);
    bool DataToIntVector(const DataElement& element, std::vector<int>& out);
    bool DataToDoubleVector(const DataElement& element, std::vector<double>& out);

private:
    bool TokenizeLevel(const std::u16string& text, ListDataElement& list, bool nested, std::size_t& position,
                       int depth);
    bool DerefInto(const ListDataElement& source, ListDataElement& target, int depth);
    // Collects the next command of the file into the command text; false
    // when the end of the file ended it.
    bool SplitNextCommand(const std::u16string& chars, std::size_t& position, int& lineCounter);
    void AppendToCommand(char16_t c, int lineCounter);

    int mFlags = kSemicolonEndsCommand;
    std::u16string mErrorText;
    int mCurrentLine = 0;
    std::u16string mCommandText;
    DefineMap mDefines;
};

}  // namespace Vorn
