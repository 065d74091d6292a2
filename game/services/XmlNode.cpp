#include "game/services/XmlNode.h"

#include <tinyxml.h>

#include <algorithm>
#include <cctype>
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

bool StartsWith(const std::string& text, size_t at, std::string_view what)
{
    return text.compare(at, what.size(), what) == 0;
}

// Where the run that begins at `from` ends: just past `end`, or the end of
// the text.
size_t Past(const std::string& text, size_t from, std::string_view end)
{
    const size_t at = text.find(end, from);
    return at == std::string::npos ? text.size() : at + end.size();
}

// The deepest nesting of elements in the text, as TinyXML's parser would
// descend into them (it recurses once per level, so a deep enough file
// overflows the stack). Comments, CDATA, declarations and quoted attribute
// values are skipped as it skips them; where the two read a broken file
// differently, TinyXML stops at its error, so it never goes deeper than
// this counts. Counting stops past `limit`.
int ElementDepth(const std::string& text, int limit)
{
    int depth = 0;
    int deepest = 0;
    size_t i = 0;
    while (i < text.size() && deepest <= limit) {
        if (text[i] != '<') {
            ++i;
        } else if (StartsWith(text, i, "<!--")) {
            i = Past(text, i + 4, "-->");
        } else if (StartsWith(text, i, "<![CDATA[")) {
            i = Past(text, i + 9, "]]>");
        } else if (StartsWith(text, i, "</")) {
            depth = std::max(depth - 1, 0);
            i = Past(text, i + 2, ">");
        } else {
            // A name starts with a letter or '_'; TinyXML takes any byte
            // above 126 as a letter. Anything else is read up to its '>'.
            const unsigned char first = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
            const bool element = first == '_' || first > 126 || std::isalpha(first);
            char quote = 0;
            char last = 0;
            for (++i; i < text.size(); ++i) {
                const char c = text[i];
                if (quote != 0) {
                    quote = c == quote ? 0 : quote;
                } else if (element && (c == '"' || c == '\'')) {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
                last = c;
            }
            ++i;
            if (element && last != '/')
                deepest = std::max(deepest, ++depth);
        }
    }
    return deepest;
}

}  // namespace

std::unique_ptr<XmlNode> LoadXmlTree(const std::string& path, int /*unused*/)
{
    std::string problem;
    return LoadXmlTree(path, problem);
}

std::unique_ptr<XmlNode> LoadXmlTree(const std::string& path, std::string& problem)
{
    problem.clear();
    std::string bytes;
    if (!ReadPakFileBytes(path, bytes)) {
        problem = "cannot be read";
        return nullptr;
    }
    if (bytes.empty()) {
        problem = "is empty";
        return nullptr;
    }
    const std::string text = NormaliseLineEnds(bytes);
    if (ElementDepth(text, kMaxXmlDepth) > kMaxXmlDepth) {
        problem = "nests its elements more than " + std::to_string(kMaxXmlDepth) + " deep";
        return nullptr;
    }
    TiXmlDocument document(path.c_str());
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_LEGACY);
    if (document.Error()) {
        problem = std::string("is damaged: ") + document.ErrorDesc() + " on line " +
                  std::to_string(document.ErrorRow());
        return nullptr;
    }
    const TiXmlElement* root = document.RootElement();
    if (!root) {
        problem = "holds no element";
        return nullptr;
    }

    auto tree = std::make_unique<XmlNode>(root->Value());
    CopyAttributes(*root, *tree);
    CopyChildren(*root, *tree);
    for (const TiXmlNode* next = root->NextSibling(); next; next = next->NextSibling())
        if (const TiXmlElement* element = next->ToElement())
            CopyElementInto(*element, *tree);
    return tree;
}

}  // namespace Vorn
