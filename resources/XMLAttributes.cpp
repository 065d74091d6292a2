/*
 * Keeps an element's attributes in sorted slots that are reused from one element to the next, and
 * copies them into one compact block. The parser fills Pending, then calls AddPending, which
 * inserts the new slot number into mOrder in name order or merges it into an existing name. Find,
 * find, at and the iterators then binary-search or walk mOrder, and clear resets the count so the
 * next element reuses the same slots. XMLAttributeBlock is built from a filled XMLAttributes, or
 * from another block, with all text packed behind its entries.
 */
#include "resources/XMLAttributes.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <utility>

namespace Vorn {

// ------------------------------------------------------------ XMLAttributes

namespace {

// The order of std::u16string's operator<. Most names differ in their first
// character: that one is looked at before the general comparison.
bool NameBefore(std::u16string_view a, std::u16string_view b) {
    // When the first characters differ they decide the order exactly as the full comparison would;
    // an empty name falls through to it.
    if (!a.empty() && !b.empty() && a[0] != b[0])
        return a[0] < b[0];
    return a < b;
}

}  // namespace

// Binary search over mOrder for the first added name that is not before name, so the result lies
// in 0..mSize.
std::size_t XMLAttributes::LowerBound(std::u16string_view name) const {
    std::size_t low = 0;
    std::size_t high = mSize;
    while (low < high) {
        const std::size_t mid = (low + high) / 2;
        if (NameBefore(mSlots[mOrder[mid]]->first, name))
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

const std::u16string* XMLAttributes::Find(std::u16string_view name) const {
    const std::size_t at = LowerBound(name);
    // The name would come after every added name, so it is not there.
    if (at == mSize)
        return nullptr;
    const value_type& slot = *mSlots[mOrder[at]];
    return slot.first == name ? &slot.second : nullptr;
}

XMLAttributes::const_iterator XMLAttributes::find(std::u16string_view name) const {
    const std::size_t at = LowerBound(name);
    if (at == mSize || mSlots[mOrder[at]]->first != name)
        return end();
    // The iterator points into mOrder at the match, so walking on from it goes on in name order.
    return {mSlots.data(), mOrder.data() + at};
}

const std::u16string& XMLAttributes::at(std::u16string_view name) const {
    const std::u16string* value = Find(name);
    if (!value)
        throw std::out_of_range("no such attribute");
    return *value;
}

XMLAttributes::XMLAttributes(const XMLAttributes& other) {
    *this = other;
}

// Only the mSize added slots are copied; the pending and leftover slots are not, so the next
// Pending makes a fresh slot.
XMLAttributes& XMLAttributes::operator=(const XMLAttributes& other) {
    if (this == &other)
        return *this;
    mSlots.clear();
    for (std::size_t i = 0; i < other.mSize; ++i)
        mSlots.push_back(std::make_unique<value_type>(*other.mSlots[i]));
    mOrder.assign(other.mOrder.begin(), other.mOrder.begin() + static_cast<std::ptrdiff_t>(other.mSize));
    mSize = other.mSize;
    return *this;
}

// The source is left with no slots and a size of zero, so it can still be reused.
XMLAttributes::XMLAttributes(XMLAttributes&& other) noexcept
    : mSlots(std::move(other.mSlots)), mOrder(std::move(other.mOrder)), mSize(std::exchange(other.mSize, 0)) {
    other.mSlots.clear();
    other.mOrder.clear();
}

XMLAttributes& XMLAttributes::operator=(XMLAttributes&& other) noexcept {
    if (this != &other) {
        mSlots = std::move(other.mSlots);
        mOrder = std::move(other.mOrder);
        mSize = std::exchange(other.mSize, 0);
        other.mSlots.clear();
        other.mOrder.clear();
    }
    return *this;
}

void XMLAttributes::clear() {
    // Slot 0 becomes the pending one, so only it is emptied here; later slots are emptied as
    // AddPending makes each one pending.
    mSize = 0;
    if (!mSlots.empty()) {
        mSlots[0]->first.clear();
        mSlots[0]->second.clear();
    }
}

XMLAttributes::value_type& XMLAttributes::Pending() {
    // With no leftover slot, a new one is made together with an mOrder entry, so mOrder is always
    // as long as mSlots and the shift in AddPending has room.
    if (mSize == mSlots.size()) {
        mSlots.push_back(std::make_unique<value_type>());
        mOrder.push_back(0);
    }
    return *mSlots[mSize];
}

std::u16string& XMLAttributes::AddPending() {
    value_type& pending = Pending();
    // Elements have few attributes: the place is found from the end, one
    // name at a time, after every name that does not come later.
    std::size_t at = mSize;
    // With "b" and "d" added and "c" pending, at goes from 2 to 1 and stops because "c" is not
    // before "b".
    while (at > 0 && NameBefore(pending.first, mSlots[mOrder[at - 1]]->first))
        --at;
    if (at > 0) {
        value_type& same = *mSlots[mOrder[at - 1]];
        // A repeated name keeps its first slot and takes the new value by swap; the pending slot
        // is emptied and stays pending.
        if (same.first == pending.first) {
            same.second.swap(pending.second);
            pending.first.clear();
            pending.second.clear();
            return same.second;
        }
    }
    // Makes room at at by moving the later slot numbers up by one; the pending slot's number is
    // mSize, because it is the slot at index mSize.
    std::copy_backward(mOrder.begin() + static_cast<std::ptrdiff_t>(at),
                       mOrder.begin() + static_cast<std::ptrdiff_t>(mSize),
                       mOrder.begin() + static_cast<std::ptrdiff_t>(mSize + 1));
    mOrder[at] = static_cast<uint32_t>(mSize);
    ++mSize;
    // The next slot becomes pending and must start empty; with no next slot, Pending makes one.
    if (mSize < mSlots.size()) {
        mSlots[mSize]->first.clear();
        mSlots[mSize]->second.clear();
    }
    return pending.second;
}

// ------------------------------------------------------- XMLAttributeBlock

template <class Iterator, class Views>
void XMLAttributeBlock::Fill(Iterator first, std::size_t count, Views views) {
    mBlock.reset();
    mCount = 0;
    if (count == 0)
        return;
    // The first pass only sums the text length, so one allocation holds both the entries and the
    // text.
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
    // The second pass copies the text behind the entries, so each new view points into this block
    // and not into the source.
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

XMLAttributeBlock::XMLAttributeBlock(XMLAttributeBlock&& other) noexcept
    : mBlock(std::move(other.mBlock)), mCount(std::exchange(other.mCount, 0)) {}

XMLAttributeBlock& XMLAttributeBlock::operator=(XMLAttributeBlock&& other) noexcept {
    if (this != &other) {
        mBlock = std::move(other.mBlock);
        mCount = std::exchange(other.mCount, 0);
    }
    return *this;
}

const std::u16string_view* XMLAttributeBlock::Find(std::u16string_view name) const {
    const Entry* first = begin();
    const Entry* last = end();
    // lower_bound needs the entries in name order, which Fill keeps because both of its sources
    // are already sorted.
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
