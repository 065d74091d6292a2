#pragma once
// An element's attributes, in two forms:
//   - XMLAttributes, what the parser fills: looked up and walked in name
//     order, as a std::map of the names would be, but held in slots that are
//     kept from one element to the next, so that reading an element reuses
//     the room of the strings of the one before;
//   - XMLAttributeBlock, a finished element's attributes kept for later:
//     every name and value in one block of memory.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Vorn {

class XMLAttributes {
public:
    using value_type = std::pair<std::u16string, std::u16string>;

    // Walks the attributes in name order.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = XMLAttributes::value_type;
        using difference_type = std::ptrdiff_t;
        using pointer = const value_type*;
        using reference = const value_type&;

        const_iterator() = default;
        reference operator*() const { return *mSlots[*mAt]; }
        pointer operator->() const { return mSlots[*mAt].get(); }
        const_iterator& operator++() {
            ++mAt;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator was = *this;
            ++mAt;
            return was;
        }
        bool operator==(const const_iterator& other) const { return mAt == other.mAt; }

    private:
        friend class XMLAttributes;
        const_iterator(const std::unique_ptr<value_type>* slots, const uint32_t* at) : mSlots(slots), mAt(at) {}
        const std::unique_ptr<value_type>* mSlots = nullptr;
        const uint32_t* mAt = nullptr;
    };
    using iterator = const_iterator;

    XMLAttributes() = default;
    XMLAttributes(const XMLAttributes& other);
    XMLAttributes& operator=(const XMLAttributes& other);
    XMLAttributes(XMLAttributes&& other) noexcept;
    XMLAttributes& operator=(XMLAttributes&& other) noexcept;

    const_iterator begin() const { return {mSlots.data(), mOrder.data()}; }
    const_iterator end() const { return {mSlots.data(), mOrder.data() + mSize}; }
    std::size_t size() const { return mSize; }
    bool empty() const { return mSize == 0; }

    const_iterator find(std::u16string_view name) const;
    std::size_t count(std::u16string_view name) const { return Find(name) ? 1 : 0; }
    // Throws std::out_of_range for a name that is not there.
    const std::u16string& at(std::u16string_view name) const;
    // The value of the name; null when it is not there.
    const std::u16string* Find(std::u16string_view name) const;

    // Forgets the attributes; the slots keep their room.
    void clear();
    // The attribute being read, in the slot after the added ones: empty when
    // it becomes the pending one (at clear and AddPending), then filled by
    // the reader. Its strings stay where they are until it is added or the
    // attributes cleared.
    value_type& Pending();
    // Adds the pending attribute (a name already there takes its value); the
    // value as stored, which stays where it is until the attributes are
    // cleared.
    std::u16string& AddPending();

private:
    // Where the name is or would go in mOrder.
    std::size_t LowerBound(std::u16string_view name) const;

    // Slots in the order their names first came, each in memory of its own
    // so that it stays in place as more are made; those from mSize on are
    // left over from elements read before, the first of them pending.
    std::vector<std::unique_ptr<value_type>> mSlots;
    // The first mSize slot numbers in name order.
    std::vector<uint32_t> mOrder;
    std::size_t mSize = 0;
};

class XMLAttributeBlock {
public:
    struct Entry {
        std::u16string_view name;
        std::u16string_view value;
    };

    XMLAttributeBlock() = default;
    explicit XMLAttributeBlock(const XMLAttributes& attributes);
    XMLAttributeBlock(const XMLAttributeBlock& other);
    XMLAttributeBlock& operator=(const XMLAttributeBlock& other);
    XMLAttributeBlock(XMLAttributeBlock&& other) noexcept;
    XMLAttributeBlock& operator=(XMLAttributeBlock&& other) noexcept;

    // In name order.
    const Entry* begin() const { return Entries(); }
    const Entry* end() const { return Entries() + mCount; }
    std::size_t size() const { return mCount; }
    bool empty() const { return mCount == 0; }

    // The value of the name; null when it is not there.
    const std::u16string_view* Find(std::u16string_view name) const;
    std::size_t count(std::u16string_view name) const { return Find(name) ? 1 : 0; }
    // Throws std::out_of_range for a name that is not there.
    std::u16string_view at(std::u16string_view name) const;

private:
    // Copies count entries, already in name order, with their text; views
    // gives the name and value of what an iterator points at.
    template <class Iterator, class Views>
    void Fill(Iterator first, std::size_t count, Views views);
    Entry* Entries() const { return static_cast<Entry*>(mBlock.get()); }

    struct Free {
        void operator()(void* block) const { ::operator delete(block); }
    };
    // The entries, then the text their views point into.
    std::unique_ptr<void, Free> mBlock;
    std::size_t mCount = 0;
};

}  // namespace Vorn
