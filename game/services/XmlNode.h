#pragma once
// The small element tree that the game's data readers walk (level files,
// the image list, the menu background, help texts, the level map): element
// names, attributes in document order and child elements, nothing else.
// LoadXmlTree parses a file with TinyXML and copies its elements into it.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/services/XmlAttribute.h"

namespace Vorn {

class XmlNode {
public:
    explicit XmlNode(std::string name = std::string(), XmlNode* parent = nullptr);
    // Deletes the whole subtree.
    ~XmlNode();
    XmlNode(const XmlNode&) = delete;
    XmlNode& operator=(const XmlNode&) = delete;

    const std::string& GetName() const { return mName; }
    XmlNode* GetParent() const { return mParent; }

    unsigned int GetChildCount() const { return static_cast<unsigned int>(mChildren.size()); }
    // Null when the index is negative or not below the count.
    XmlNode* GetChild(int index) const;
    // The first child of exactly that name (case-sensitive); null when there
    // is none or the name is null.
    XmlNode* FindChild(const char* name) const;
    XmlNode* FindChild(std::string_view name) const;

    unsigned int GetAttributeCount() const { return static_cast<unsigned int>(mAttributes.size()); }
    XmlAttribute* GetAttribute(int index) const;
    // The first attribute of exactly that name; null when none (or a null name).
    XmlAttribute* FindAttribute(const char* name) const;
    XmlAttribute* FindAttribute(std::string_view name) const;

    // Appended; the node owns what it answers.
    XmlNode* AddChild(std::string_view name);
    XmlAttribute* AddAttribute(std::string_view name, std::string_view value);

    // Deletes every attribute and child (recursively) and clears the name.
    void Delete();

private:
    std::string mName;
    XmlNode* mParent;
    std::vector<std::unique_ptr<XmlAttribute>> mAttributes;
    std::vector<std::unique_ptr<XmlNode>> mChildren;
};

// The tree of an XML file read through the pak layer (so a file in an
// archive and one on disk read alike; '\' in paths works), parsed by
// TinyXML as 8-bit text without conversion. Elements that follow the root
// element at the top level become further children of the root. Null when
// the file cannot be opened or parsed, or has no root element. The int is
// not used (callers pass 0).
std::unique_ptr<XmlNode> LoadXmlTree(const std::string& path, int unused = 0);
// The same, with the reason when there is no tree ("cannot be read", "is
// empty", "is damaged: ..." and so on, to follow the file's name); empty
// when there is one. Elements nested deeper than kMaxXmlDepth are refused
// before they are parsed: the parser descends once per level.
std::unique_ptr<XmlNode> LoadXmlTree(const std::string& path, std::string& problem);
constexpr int kMaxXmlDepth = 256;

}  // namespace Vorn
