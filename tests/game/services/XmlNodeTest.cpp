// The game's XML element tree: what LoadXmlTree keeps of a file, lookups
// by index and name, files in a pak archive, and the files it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/services/XmlNode.h"
#include "resources/PakInterface.h"
#include "resources/PakWriter.h"
#include "tests/support/TempHome.h"
#include "util/GccFalseAlarms.h"

namespace {

using namespace Vorn;

// name(attr=value,...)[children] for a whole tree.
std::string Dump(const XmlNode& node)
{
    // Builds a one-line text form of the whole tree by recursing into each child: attributes are
    // joined by commas and children by spaces, and the brackets are left out when there are no
    // children. For example, <r a="1"><b/></r> gives "r(a=1)[b()]".
    std::string out = node.GetName() + "(";
    for (unsigned int i = 0; i < node.GetAttributeCount(); ++i)
        out += (i ? "," : "") + node.GetAttribute(static_cast<int>(i))->name + "=" +
               node.GetAttribute(static_cast<int>(i))->value;
    out += ")";
    if (node.GetChildCount() > 0) {
        out += "[";
        VORN_STRING_PLUS_FALSE_ALARM_BEGIN
        for (unsigned int i = 0; i < node.GetChildCount(); ++i)
            out += (i ? " " : "") + Dump(*node.GetChild(static_cast<int>(i)));
        VORN_STRING_PLUS_FALSE_ALARM_END
        out += "]";
    }
    return out;
}

class XmlNodeTest : public ::testing::Test {
protected:
    // Every call writes to the same path in the temporary home, so the previous text is
    // overwritten and each load reads only the text just given.
    std::unique_ptr<XmlNode> Load(const std::string& text)
    {
        const std::string path = home.Sub("file.xml");
        VornTest::WriteFile(path, text);
        return LoadXmlTree(path, 0);
    }
    // Every file these tests write goes under this folder through Sub, and it lives as long as the
    // fixture.
    VornTest::TempHome home;
};

TEST_F(XmlNodeTest, KeepsElementsAndAttributesInDocumentOrderOnly)
{
    // The declaration, the comments, the text between elements and the CRLF line endings leave no
    // trace in the expected dump. The Extra element after the root closes is expected as the
    // root's last child, attributes keep their written order (b before a), &amp; becomes & and the
    // byte \xe9 passes through unchanged.
    auto tree = Load(
        "<?xml version=\"1.0\"?>\r\n"
        "<!-- before -->\r\n"
        "<Root_Element b=\"2\" a=\"1\">\r\n"
        "  <!-- a comment first -->\r\n"
        "  <Cell name=\"rak\" x=\"1\">text inside<Inner/></Cell>\r\n"
        "  some text\r\n"
        "  <Cell name=\"yellow\"/>\r\n"
        "  <Other v=\"caf\xe9 &amp; more\"/>\r\n"
        "</Root_Element>\r\n"
        "<Extra k=\"v\"><Deep/></Extra>\r\n"
        "<!-- after -->\r\n");
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(Dump(*tree),
              "Root_Element(b=2,a=1)[Cell(name=rak,x=1)[Inner()] Cell(name=yellow) Other(v=caf\xe9 & more) "
              "Extra(k=v)[Deep()]]");
    // Parent links run upward only: the root has none, and each child points to the node that
    // holds it.
    EXPECT_EQ(tree->GetParent(), nullptr);
    EXPECT_EQ(tree->GetChild(0)->GetParent(), tree.get());
    EXPECT_EQ(tree->GetChild(0)->GetChild(0)->GetParent(), tree->GetChild(0));
}

TEST_F(XmlNodeTest, LookupsByIndexAndName)
{
    // Name and name are two distinct attributes, so every lookup below is case-sensitive.
    auto tree = Load("<r Name=\"x\" name=\"y\"><a i=\"1\"/><B/><a i=\"2\"/></r>");
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->GetChildCount(), 3u);
    // An index outside the range, on either side, gives null rather than failing.
    EXPECT_EQ(tree->GetChild(-1), nullptr);
    EXPECT_EQ(tree->GetChild(3), nullptr);
    EXPECT_EQ(tree->GetChild(2)->FindAttribute("i")->value, "2");
    // FindChild answers with the first match in document order, which is why the result is i=1 and
    // not i=2.
    EXPECT_EQ(tree->FindChild("a")->FindAttribute("i")->value, "1");
    EXPECT_EQ(tree->FindChild("b"), nullptr);
    EXPECT_NE(tree->FindChild("B"), nullptr);
    EXPECT_EQ(tree->FindChild(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(tree->FindAttribute("name")->value, "y");
    EXPECT_EQ(tree->FindAttribute("Name")->value, "x");
    EXPECT_EQ(tree->FindAttribute("NAME"), nullptr);
    EXPECT_EQ(tree->FindAttribute(static_cast<const char*>(nullptr)), nullptr);

    // AddChild appends after the existing children, so the new node lands at index 3 and points
    // back to the tree.
    XmlNode* added = tree->AddChild("new");
    added->AddAttribute("k", "v");
    EXPECT_EQ(tree->GetChild(3), added);
    EXPECT_EQ(added->GetParent(), tree.get());
    // Delete empties the node in place (name, children and attributes) and leaves the object
    // itself usable.
    tree->Delete();
    EXPECT_EQ(tree->GetName(), "");
    EXPECT_EQ(tree->GetChildCount(), 0u);
    EXPECT_EQ(tree->GetAttributeCount(), 0u);
}

TEST_F(XmlNodeTest, FilesWithoutATreeGiveNull)
{
    // Empty text, whitespace, a lone comment, a mismatched close, a repeated attribute and plain
    // text each give no tree.
    for (const char* text : {"", "   ", "<!-- only a comment -->", "<r><unclosed></r>", "<r a=\"1\" a=\"2\">",
                             "not xml at all"}) {
        EXPECT_EQ(Load(text), nullptr) << text;
    }
    EXPECT_EQ(LoadXmlTree(home.Sub("missing.xml")), nullptr);
}

TEST_F(XmlNodeTest, TheReasonForNoTreeFollowsTheFileName)
{
    // One string is reused across the calls, and the last check shows that a successful load
    // resets it to empty, so no message from an earlier failure is left behind.
    std::string problem;
    EXPECT_EQ(LoadXmlTree(home.Sub("missing.xml"), problem), nullptr);
    EXPECT_EQ(problem, "cannot be read");
    VornTest::WriteFile(home.Sub("empty.xml"), "");
    EXPECT_EQ(LoadXmlTree(home.Sub("empty.xml"), problem), nullptr);
    EXPECT_EQ(problem, "is empty");
    VornTest::WriteFile(home.Sub("cut.xml"), "<r>\n<a>\n<b");
    EXPECT_EQ(LoadXmlTree(home.Sub("cut.xml"), problem), nullptr);
    // Only the prefix is fixed; the rest comes from the parser.
    EXPECT_TRUE(problem.starts_with("is damaged: ")) << problem;
    VornTest::WriteFile(home.Sub("comment.xml"), "<!-- no element -->");
    EXPECT_EQ(LoadXmlTree(home.Sub("comment.xml"), problem), nullptr);
    EXPECT_FALSE(problem.empty());
    VornTest::WriteFile(home.Sub("good.xml"), "<r/>");
    EXPECT_NE(LoadXmlTree(home.Sub("good.xml"), problem), nullptr);
    EXPECT_EQ(problem, "");
}

// The parser descends once per level of elements: a file nested deeper than
// the limit is refused before it is parsed (300000 levels overflow the
// stack), however its tags hide in quotes; what comments and CDATA hold is
// no element and does not count.
TEST_F(XmlNodeTest, ElementsNestedTooDeepAreRefusedBeforeTheyAreParsed)
{
    // Gives levels copies of open followed by levels copies of close.
    auto nested = [](int levels, const std::string& open, const std::string& close) {
        std::string text;
        for (int i = 0; i < levels; ++i)
            text += open;
        for (int i = 0; i < levels; ++i)
            text += close;
        return text;
    };
    std::string problem;
    struct Case {
        std::string text;
        bool refused;
    };
    // The third case hides "</a>" and "/>" inside quoted values, and the fourth adds a processing
    // instruction, a DOCTYPE and a self-closed element, none of which may change the depth count.
    // Exactly kMaxXmlDepth levels are accepted, while 1000 self-closed siblings stay one level
    // deep.
    const Case cases[] = {
        {nested(300000, "<a>", "</a>"), true},
        {nested(kMaxXmlDepth + 1, "<a>", "</a>"), true},
        {nested(kMaxXmlDepth + 1, "<a x=\"</a>\" y='/>'>", "</a>"), true},
        {nested(kMaxXmlDepth + 1, "<a><?pi?><!DOCTYPE d><b/>", "</a>"), true},
        {nested(kMaxXmlDepth, "<a>", "</a>"), false},
        {"<r><!--" + nested(1000, "<a>", "") + "--><![CDATA[" + nested(1000, "<a>", "") + "]]></r>", false},
        {"<r>" + nested(1000, "<a/>", "") + "</r>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        const std::string path = home.Sub("deep.xml");
        VornTest::WriteFile(path, c.text);
        const std::unique_ptr<XmlNode> tree = LoadXmlTree(path, problem);
        EXPECT_EQ(tree == nullptr, c.refused);
        // The message is compared as fixed text naming 256, and for accepted files the reset
        // string must differ from it.
        EXPECT_EQ(problem == "nests its elements more than 256 deep", c.refused) << problem;
    }
}

// The archive entry is stored with forward slashes, but both loads name their files with
// backslashes, so the separators are expected to match in either form.
TEST_F(XmlNodeTest, AFileInAnArchiveReadsLikeOneOnDisk)
{
    const std::string text = "<level x_cells_count=\"8\"><CellManagerSettings/></level>";
    PakWriter writer;
    ASSERT_TRUE(writer.Add("data/configs/level_1.xml", text));
    const std::string pakPath = home.Sub("main.pak");
    VornTest::WriteFile(pakPath, writer.Bytes());
    VornTest::WriteFile(home.Sub("disk/level_1.xml"), text);

    // LoadXmlTree is never given pak, yet once AddPakFile succeeds the relative archived name is
    // expected to resolve.
    PakInterface pak;
    ASSERT_TRUE(pak.AddPakFile(pakPath));
    auto fromPak = LoadXmlTree("data\\configs\\level_1.xml");
    auto fromDisk = LoadXmlTree(home.Sub("disk\\level_1.xml"));
    ASSERT_NE(fromPak, nullptr);
    ASSERT_NE(fromDisk, nullptr);
    EXPECT_EQ(Dump(*fromPak), Dump(*fromDisk));
    EXPECT_EQ(Dump(*fromPak), "level(x_cells_count=8)[CellManagerSettings()]");
}

}  // namespace
