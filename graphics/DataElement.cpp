/*
 * Deep copies of descriptor values and the depth of their list nesting; every list copy duplicates
 * each element in turn, so the copy owns a tree of its own.
 */
#include "graphics/DataElement.h"

#include <algorithm>

namespace Vorn {

std::unique_ptr<DataElement> SingleDataElementW::Duplicate() const
{
    return std::make_unique<SingleDataElementW>(value);
}

std::unique_ptr<DataElement> ListDataElement::Duplicate() const
{
    auto copy = std::make_unique<ListDataElement>();
    copy->elements.reserve(elements.size());
    for (const auto& element : elements) copy->elements.push_back(element->Duplicate());
    return copy;
}

void ListDataElement::CopyFrom(const ListDataElement& source)
{
    // Copy first: the source may be this list or one of its own elements.
    std::vector<std::unique_ptr<DataElement>> copies;
    copies.reserve(source.elements.size());
    for (const auto& element : source.elements) copies.push_back(element->Duplicate());
    // The old elements are freed with the scratch vector when this function returns.
    elements.swap(copies);
}

int ListDepth(const DataElement& element)
{
    if (!element.IsList()) return 0;
    // Example: a list holding (a) and b has child depths 1 and 0, so the result is 2; an empty
    // list gives 1.
    int deepest = 0;
    for (const auto& child : static_cast<const ListDataElement&>(element).elements)
        deepest = std::max(deepest, ListDepth(*child));
    return deepest + 1;
}

}  // namespace Vorn
