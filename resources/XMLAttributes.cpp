#include "resources/XMLAttributes.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace Vorn {

// ------------------------------------------------------------ XMLAttributes

namespace {

// Copies the text over the string's old one, in its room where that is large
// enough (the string's assign from a view takes a slower general path).
void CopyOver(std::u16string& into, std::u16string_view text) {
    into.clear();
    into.append(text.data(), text.size());
}

}  // namespace

std::size_t XMLAttributes::LowerBound(std::u16string_view name) const {
    std::size_t low = 0;
    std::size_t high = mSize;
    while (low < high) {
        const std::size_t mid = (low + high) / 2;
        if (std::u16string_view(mSlots[mOrder[mid]].first) < name)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

const std::u16string* XMLAttributes::Find(std::u16string_view name) const {
    const std::size_t at = LowerBound(name);
    if (at == mSize)
        return nullptr;
    const value_type& slot = mSlots[mOrder[at]];
    return slot.first == name ? &slot.second : nullptr;
}

XMLAttributes::const_iterator XMLAttributes::find(std::u16string_view name) const {
    const std::size_t at = LowerBound(name);
    if (at == mSize || mSlots[mOrder[at]].first != name)
        return end();
    return {mSlots.data(), mOrder.data() + at};
}

const std::u16string& XMLAttributes::at(std::u16string_view name) const {
    const std::u16string* value = Find(name);
    if (!value)
        throw std::out_of_range("no such attribute");
    return *value;
}

std::u16string& XMLAttributes::Set(std::u16string_view name, std::u16string_view value) {
    const std::size_t at = LowerBound(name);
    if (at < mSize) {
        value_type& same = mSlots[mOrder[at]];
        if (same.first == name) {
            CopyOver(same.second, value);
            return same.second;
        }
    }
    // Every slot before mSize holds a name: the next one is the new name's.
    if (mSize == mSlots.size()) {
        mSlots.emplace_back();
        mOrder.push_back(0);
    }
    value_type& slot = mSlots[mSize];
    CopyOver(slot.first, name);
    CopyOver(slot.second, value);
    std::copy_backward(mOrder.begin() + static_cast<std::ptrdiff_t>(at),
                       mOrder.begin() + static_cast<std::ptrdiff_t>(mSize),
                       mOrder.begin() + static_cast<std::ptrdiff_t>(mSize + 1));
    mOrder[at] = static_cast<uint32_t>(mSize);
    ++mSize;
    return slot.second;
}

// ------------------------------------------------------- XMLAttributeBlock

template <class Iterator, class Views>
void XMLAttributeBlock::Fill(Iterator first, std::size_t count, Views views) {
    mBlock.reset();
    mCount = 0;
    if (count == 0)
        return;
    std::size_t chars = 0;
    Iterator it = first;
    for (std::size_t i = 0; i < count; ++i, ++it) {
        const Entry from = views(*it);
        chars += from.name.size() + from.value.size();
    }
    mBlock.reset(::operator new(count * sizeof(Entry) + chars * sizeof(char16_t)));
    Entry* entries = Entries();
    char16_t* text = reinterpret_cast<char16_t*>(entries + count);
    auto keep = [&text](std::u16string_view from) {
        const std::u16string_view kept(text, from.size());
        text = std::copy(from.begin(), from.end(), text);
        return kept;
    };
    for (std::size_t i = 0; i < count; ++i, ++first) {
        const Entry from = views(*first);
        const std::u16string_view name = keep(from.name);
        new (entries + i) Entry{name, keep(from.value)};
    }
    mCount = count;
}

XMLAttributeBlock::XMLAttributeBlock(const XMLAttributes& attributes) {
    Fill(attributes.begin(), attributes.size(),
         [](const XMLAttributes::value_type& pair) { return Entry{pair.first, pair.second}; });
}

XMLAttributeBlock::XMLAttributeBlock(const XMLAttributeBlock& other) {
    *this = other;
}

XMLAttributeBlock& XMLAttributeBlock::operator=(const XMLAttributeBlock& other) {
    if (this != &other)
        Fill(other.begin(), other.size(), [](const Entry& entry) { return entry; });
    return *this;
}

const std::u16string_view* XMLAttributeBlock::Find(std::u16string_view name) const {
    const Entry* first = begin();
    const Entry* last = end();
    const Entry* at = std::lower_bound(first, last, name, [](const Entry& e, std::u16string_view n) { return e.name < n; });
    return at != last && at->name == name ? &at->value : nullptr;
}

std::u16string_view XMLAttributeBlock::at(std::u16string_view name) const {
    const std::u16string_view* value = Find(name);
    if (!value)
        throw std::out_of_range("no such attribute");
    return *value;
}

}  // namespace Vorn
