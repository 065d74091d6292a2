#pragma once
// Values of the descriptor language: a single text or a list of values that
// may nest. Lists own their elements.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Vorn {

class DataElement {
public:
    explicit DataElement(bool list) : isList(list ? 1 : 0) {}
    DataElement(const DataElement&) = delete;
    DataElement& operator=(const DataElement&) = delete;
    virtual ~DataElement() = default;

    // A new deep copy, owned by the caller.
    virtual std::unique_ptr<DataElement> Duplicate() const = 0;

    bool IsList() const { return isList != 0; }

    const std::uint8_t isList;  // 1 for ListDataElement, 0 for SingleDataElementW
};

class SingleDataElementW : public DataElement {
public:
    SingleDataElementW() : DataElement(false) {}
    explicit SingleDataElementW(std::u16string text) : DataElement(false), value(std::move(text)) {}

    std::unique_ptr<DataElement> Duplicate() const override;

    // The text as tokenised: quotes kept, escaping backslashes removed.
    std::u16string value;
};

class ListDataElement : public DataElement {
public:
    ListDataElement() : DataElement(true) {}

    std::unique_ptr<DataElement> Duplicate() const override;

    // Replaces this list's elements by copies of the source's. Safe when the
    // source is this list or lies inside it.
    void CopyFrom(const ListDataElement& source);

    std::size_t Size() const { return elements.size(); }
    bool Empty() const { return elements.empty(); }
    DataElement& At(std::size_t index) const { return *elements[index]; }
    void Append(std::unique_ptr<DataElement> element) { elements.push_back(std::move(element)); }
    void Clear() { elements.clear(); }

    std::vector<std::unique_ptr<DataElement>> elements;
};

// Number of list levels: 0 for a single value, 1 for a list of single values.
int ListDepth(const DataElement& element);

}  // namespace Vorn
