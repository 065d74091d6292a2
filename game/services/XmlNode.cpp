#include "game/services/XmlNode.h"

#include <tinyxml.h>

#include <utility>

#include "game/services/PakFileBytes.h"

namespace Vorn {

XmlNode::XmlNode(std::string name, XmlNode* parent) : mName(std::move(name)), mParent(parent) {}

XmlNode::~XmlNode()
{
    Delete();
}

XmlNode* XmlNode::GetChild(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= mChildren.size())
        return nullptr;
    return mChildren[static_cast<size_t>(index)].get();
}

XmlNode* XmlNode::FindChild(const char* name) const
{
    return name ? FindChild(std::string_view(name)) : nullptr;
}

XmlNode* XmlNode::FindChild(std::string_view name) const
{
    for (const auto& child : mChildren)
        if (child->mName == name)
            return child.get();
    return nullptr;
}

XmlAttribute* XmlNode::GetAttribute(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= mAttributes.size())
        return nullptr;
    return mAttributes[static_cast<size_t>(index)].get();
}

XmlAttribute* XmlNode::FindAttribute(const char* name) const
{
    return name ? FindAttribute(std::string_view(name)) : nullptr;
}

XmlAttribute* XmlNode::FindAttribute(std::string_view name) const
{
    for (const auto& attribute : mAttributes)
        if (attribute->name == name)
            return attribute.get();
    return nullptr;
}

XmlNode* XmlNode::AddChild(std::string_view name)
{
    mChildren.push_back(std::make_unique<XmlNode>(std::string(name), this));
    return mChildren.back().get();
}

XmlAttribute* XmlNode::AddAttribute(std::string_view name, std::string_view value)
{
    mAttributes.push_back(std::make_unique<XmlAttribute>(XmlAttribute{std::string(name), std::string(value)}));
    return mAttributes.back().get();
}

void XmlNode::Delete()
{
    mAttributes.clear();
    mChildren.clear();
    mName.clear();
}

namespace {

void CopyAttributes(const TiXmlElement& element, XmlNode& node)
{
    for (const TiXmlAttribute* a = element.FirstAttribute(); a; a = a->Next())
        node.AddAttribute(a->Name(), a->Value());
}

void CopyChildren(const TiXmlElement& element, XmlNode& node);

// The element and its child elements, depth first, as a child of parent.
void CopyElementInto(const TiXmlElement& element, XmlNode& parent)
{
    XmlNode* added = parent.AddChild(element.Value());
    CopyAttributes(element, *added);
    CopyChildren(element, *added);
}

// Text, comments and the other non-element nodes are skipped.
void CopyChildren(const TiXmlElement& element, XmlNode& node)
{
    for (const TiXmlNode* child = element.FirstChild(); child; child = child->NextSibling())
        if (const TiXmlElement* childElement = child->ToElement())
            CopyElementInto(*childElement, node);
}

// Line ends as TinyXML's own file loading leaves them: CR LF and a lone CR
// become LF.
std::string NormaliseLineEnds(const std::string& bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            out += '\n';
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            out += bytes[i];
        }
    }
    return out;
}

}  // namespace

std::unique_ptr<XmlNode> LoadXmlTree(const std::string& path, int /*unused*/)
{
    std::string bytes;
    if (!ReadPakFileBytes(path, bytes))
        return nullptr;
    const std::string text = NormaliseLineEnds(bytes);
    TiXmlDocument document(path.c_str());
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_LEGACY);
    if (document.Error())
        return nullptr;
    const TiXmlElement* root = document.RootElement();
    if (!root)
        return nullptr;

    auto tree = std::make_unique<XmlNode>(root->Value());
    CopyAttributes(*root, *tree);
    CopyChildren(*root, *tree);
    for (const TiXmlNode* next = root->NextSibling(); next; next = next->NextSibling())
        if (const TiXmlElement* element = next->ToElement())
            CopyElementInto(*element, *tree);
    return tree;
}

}  // namespace Vorn
