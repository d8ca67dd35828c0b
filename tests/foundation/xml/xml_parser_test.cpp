/*
 * Checks an XML parser and a small XML builder from the outside, by loading text or files,
 * querying them and comparing values, markup or log lines. Queries give either text or raw node
 * pointers. The editing tests pass such pointers back to a parser and then write the tree out
 * again, which shows both the effect of an edit and whether the pointer is still usable. Round
 * trips join the two halves: what the builder or an edited parser writes is read by a fresh parser
 * and must give the same value.
 */
#include "foundation/xml/xml_parser.h"

#include <gmock/gmock.h>

#include <memory>

#include "foundation/xml/xml_element.h"
#include "support/recording_logger.h"
#include "support/sandbox.h"

namespace miravel {
namespace {

using FNXUtils::XMLElement;
using FNXUtils::XMLNode;
using FNXUtils::XMLParser;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Pair;
using testing::StartsWith;

// GoogleTest's ASSERT macros return without a value, so a helper that returns a string has to use
// EXPECT. After a failure the caller still goes on with whatever the string holds.
std::string documentOf(const XMLParser& parser) {
  std::string text;
  EXPECT_TRUE(parser.getXMLString(text));
  return text;
}

std::string xmlOf(const XMLParser& parser, XMLNode* node) {
  std::string text;
  EXPECT_TRUE(parser.getXMLStringOfNode(node, text));
  return text;
}

TEST(XMLParser, AnswersEveryFormOfQuery) {
  const XMLParser parser(R"(<a>
      <file><url>one</url></file> <file><url>two</url></file>
      <launch path="/x &amp; y"/>
      <p name="A">1</p> <p name="B">2</p>
      <deep>x<b>y<![CDATA[<z>]]></b></deep>
    </a>)");
  // The last case has no leading slash and still matches from the top of the document. It also
  // shows that an element's value joins the text of its descendants, CDATA included: "x", "y" and
  // "<z>" give "xy<z>". An element without text, such as /a/launch, has an empty value and still
  // counts as found.
  const std::pair<const char*, const char*> cases[] = {
      {"/a/file/url", "one"},     {"//file[2]/url", "two"},   {"/a/launch/@path", "/x & y"}, {"/a/launch", ""},
      {"/a/p[@name = 'B']", "2"}, {"/a/p[@name=\"A\"]", "1"}, {"a/deep", "xy<z>"},
  };
  for (const auto& [query, value] : cases) EXPECT_EQ(parser.text(query), value) << query;

  // These fail for different reasons: no match, bad syntax, no query at all, a valid expression
  // that yields a number instead of nodes, and an unknown function. Callers see the same false for
  // all of them, and the preset shows that a failure leaves the output string alone.
  for (const char* query : {"/a/none", "/a/[", "", "count(/a)", "nofunction()"}) {
    std::string value = "preset";
    EXPECT_FALSE(parser.stringValueForXQuery(query, value)) << query;
    EXPECT_FALSE(parser.nodeExistsXQuery(query)) << query;
    EXPECT_EQ(value, "preset");
  }
}

TEST(XMLParser, ListsAppendAndTellNoMatchFromABadQuery) {
  test::RecordingLogger log;
  XMLParser parser(&log);
  ASSERT_TRUE(parser.initWithXMLString("<a><b>1</b><b>2</b></a>"));
  // The "0" is there to show that results are appended to the list. The count covers just the two
  // new matches, not the three entries that the list then has.
  std::vector<std::string> values{"0"};
  int count = -1;
  EXPECT_TRUE(parser.stringValueListForXQuery("/a/b", values, &count));
  EXPECT_THAT(values, ElementsAre("0", "1", "2"));
  EXPECT_EQ(count, 2);
  // A null list with a count of 0 and a silent log means that the query was good and matched
  // nothing. Null alone therefore does not signal an error.
  EXPECT_EQ(parser.getNodeListForXQuery("/a/c", &count), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(parser.stringValueListForXQuery("/a/c", values));
  EXPECT_THAT(log.take(), IsEmpty());

  EXPECT_FALSE(parser.stringValueListForXQuery("/a/[", values));
  EXPECT_THAT(log.take(), ElementsAre(StartsWith("40 XMLParser: Node count < 0 in getNodeForXQuery for query - /a/[")));

  auto* list = parser.getNodeListForXQuery("/a/b", &count);
  std::string value;
  EXPECT_TRUE(parser.getNodeValueAtIndexFromNodeList(list, 1, value));
  EXPECT_EQ(value, "2");
  // Valid indexes run from 0 to count - 1, so with two nodes both -1 and 2 give null and one log
  // line each.
  EXPECT_EQ(parser.getNodeAtIndexFromNodeList(list, -1), nullptr);
  EXPECT_EQ(parser.getNodeAtIndexFromNodeList(list, count), nullptr);
  EXPECT_THAT(log.take(), ElementsAre(HasSubstr("invalid index - -1 "), HasSubstr("invalid index - 2 ")));
}

TEST(XMLParser, LoadsOnceAndMayTryAgainAfterAFailure) {
  test::RecordingLogger log;
  XMLParser parser(&log);
  // Querying before a load logs twice, first the missing document and then the query that failed
  // because of it.
  EXPECT_FALSE(parser.text("/a"));
  EXPECT_THAT(log.take(), ElementsAre("20 XMLParser: XML Not initialized",
                                      "20 XMLParser: Error in stringValueForXQuery for query - /a"));

  // Parse errors have to reach the logger and must not leak to stderr, so stderr is captured
  // around all the bad inputs. They are empty text, text without markup, an unclosed element, two
  // roots, a bare ampersand and a byte that is not UTF-8.
  testing::internal::CaptureStderr();
  for (const char* text : {"", "words", "<a>", "<a/><b/>", "<a>&</a>", "<a>\xFF</a>"}) {
    EXPECT_FALSE(parser.initWithXMLString(text)) << text;
    EXPECT_THAT(log.take(), ElementsAre(StartsWith("20 XMLParser: Error in initWithXMLString, error description - ")));
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // Failed attempts do not use up the single load, but a successful one does. The second document
  // is refused with a log line and the value stays "1".
  EXPECT_TRUE(parser.initWithXMLString("<a>1</a>"));
  EXPECT_FALSE(parser.initWithXMLString("<a>2</a>"));
  EXPECT_THAT(log.take(), ElementsAre(StartsWith("40 ")));
  EXPECT_EQ(parser.text("/a"), "1");
}

TEST(XMLParser, RepairsAFileWithoutLosingText) {
  XMLParser parser;
  EXPECT_FALSE(parser.initWithXMLPath(test::scratchPath("missing.xml")));
  EXPECT_FALSE(parser.initWithXMLPath(test::writeFile(test::scratchPath("words.xml"), "no markup")));
  // The bare ampersand in "R & D" makes this text malformed, and the string loader refuses the
  // like. Loading from a path repairs it, and the repair must touch that ampersand alone: existing
  // references still decode to "<&A", while "&amp;" inside CDATA stays as five literal characters.
  ASSERT_TRUE(parser.initWithXMLPath(test::writeFile(test::scratchPath("broken.xml"),
                                                     "<a><b>R & D</b><b>&lt;&amp;&#65;</b><b><![CDATA[&amp;]]></b>")));
  EXPECT_THAT(parser.texts("/a/b"), ElementsAre("R & D", "<&A", "&amp;"));
}

TEST(XMLParser, NeverReadsAnExternalEntity) {
  // The file really exists and is readable, so the empty brackets prove that the entity was not
  // followed, rather than that its target was missing. The document itself still loads, from a
  // string and from a path alike.
  const std::string secret = test::writeFile(test::scratchPath("secret"), "secret");
  const std::string text = "<!DOCTYPE a [<!ENTITY e SYSTEM 'file://" + secret + "'>]><a>[&e;]</a>";
  EXPECT_EQ(XMLParser(text).text("/a"), "[]");
  XMLParser file;
  ASSERT_TRUE(file.initWithXMLPath(test::writeFile(test::scratchPath("a.xml"), text)));
  EXPECT_EQ(file.text("/a"), "[]");
}

TEST(XMLParser, RefusesDeclarationsThatMultiplyADocument) {
  // A general entity with inline text, a parameter entity and an attribute with a default value
  // are refused one by one. The external entity of the test above and the #IMPLIED attribute of
  // the test below, which has no default, do load.
  for (const std::string declaration : {"<!ENTITY e 'x'>", "<!ENTITY % e ''>", "<!ATTLIST a xmlns CDATA 'x'>"}) {
    const std::string text = "<!DOCTYPE a [" + declaration + "]><a/>";
    EXPECT_FALSE(XMLParser(text).isInitialized()) << text;
    // The second one is read by way of the repair.
    for (const std::string& file : {text, "<?xml?>" + text}) {
      EXPECT_FALSE(XMLParser().initWithXMLPath(test::writeFile(test::scratchPath("a.xml"), file))) << file;
    }
  }
}

TEST(XMLParser, WritesAnElementThatStandsWithoutItsDocumentType) {
  // The reference to e has no meaning once the element is written without its document type, so it
  // is dropped from the attribute and from the text. The predefined &lt; needs no declaration and
  // stays.
  const XMLParser parser("<!DOCTYPE a SYSTEM 'none' [<!ATTLIST b c (x|y) #IMPLIED>]><a><b c='x&e;'>[&e;&lt;]</b></a>");
  std::string markup;
  ASSERT_TRUE(parser.getXMLStringOfNode(parser.getNodeForXQuery("/a/b"), markup));
  EXPECT_EQ(markup, "<b c=\"x\">[&lt;]</b>");
}

TEST(XMLParser, ValuesSurviveBeingWrittenAndRead) {
  // An XML reader turns a literal CR LF into LF, and line breaks and tabs in an attribute into
  // spaces. Such values come back unchanged only if the writer escapes those characters, and if
  // indenting adds no space inside an element that holds text.
  for (const std::string value : {"", " ", "\n\t ", " padded ", "a\r\nb", "&amp; & <b> ]]> \"'", "Größe 日本 😀"}) {
    XMLParser built("<a><set><old/></set><nest/></a>");
    XMLNode* added = nullptr;
    ASSERT_TRUE(built.addChildToNode("added", value, built.getNodeForXQuery("/a/nest"), added));
    ASSERT_TRUE(built.addAttributeToNode(added, "first", value));
    ASSERT_TRUE(built.addAttributeToNode(added, "second", "old"));
    ASSERT_TRUE(built.setValueForXQuery("//@second", value));
    // The old child element has to go as well: setting a value replaces the whole content of
    // /a/set.
    ASSERT_TRUE(built.setValueForXQuery("/a/set", value));
    const XMLParser read(documentOf(built));
    for (const char* query : {"//added", "//@first", "//@second", "/a/set"})
      EXPECT_EQ(read.text(query), value) << query;

    EXPECT_EQ(XMLParser(XMLElement("a", {{"b", {{"c", value}}}}).toXML()).text("/a/b/c"), value);
  }
}

TEST(XMLParser, ReplacesWhatXmlCannotHold) {
  // The literal is split because "\x01" followed directly by "2" would be read as one longer
  // escape. The length of 10 is given since the zero byte would otherwise end the string. The
  // control character, the stray byte and the zero each become one U+FFFD, and so do the three
  // bytes of U+FFFF together.
  const XMLParser read(XMLElement("a", std::string("1\x01"
                                                   "2\xFF"
                                                   "3\0"
                                                   "4\xEF\xBF\xBF",
                                                   10))
                           .toXML());
  EXPECT_EQ(read.text("/a"), "1\uFFFD2\uFFFD3\uFFFD4\uFFFD");
}

TEST(XMLParser, InspectsChildrenWithoutTheLayoutBetweenThem) {
  const XMLParser parser("<a x='1' y='é'>\n <!--note-->\n <b>1</b>\n <b>2</b>\n <c>&lt;</c> <d> <!--only--> </d></a>");
  XMLNode* root = nullptr;
  ASSERT_TRUE(parser.getRootNode(root));
  int count = 0;
  std::string text;
  auto* children = parser.getChildrenNodeList(root, &count);
  // Four elements are counted, neither the comment nor the white space, so index 2 is c. The next
  // calls differ on this point: getNodeFirstChildString does return the comment, while
  // getNodeXMLString skips it and fails for d, which holds nothing else.
  EXPECT_EQ(count, 4);
  EXPECT_TRUE(parser.getNodeTag(parser.getNodeAtIndexFromNodeList(children, 2), text));
  EXPECT_EQ(text, "c");
  EXPECT_TRUE(parser.getNodeFirstChildString(root, text));
  EXPECT_EQ(text, "<!--note-->");
  EXPECT_TRUE(parser.getNodeXMLString(root, text));
  EXPECT_EQ(text, "<b>1</b>");
  EXPECT_TRUE(parser.getNodeXMLString(parser.getNodeForXQuery("//c"), text));
  EXPECT_EQ(text, "&lt;");
  EXPECT_FALSE(parser.getNodeXMLString(parser.getNodeForXQuery("//d"), text));
  EXPECT_THAT(xmlOf(parser, root), StartsWith("<a x=\"1\" y=\"é\"><!--note--><b>1</b>"));

  // Where a tag repeats, the first one wins: b is "1", not "2".
  EXPECT_THAT(parser.getMapFromNode(root), ElementsAre(Pair("b", "1"), Pair("c", "<"), Pair("d", "")));
  EXPECT_THAT(parser.getAttrsMapOfNode(root), ElementsAre(Pair("x", "1"), Pair("y", "é")));
  EXPECT_THAT(parser.getMapOfNode(parser.getNodeForXQuery("//c")), ElementsAre(Pair("c", "<")));
  EXPECT_THAT(parser.getMapOfNode(parser.getNodeForXQuery("//c/text()")), IsEmpty());
}

TEST(XMLParser, RefusesEditsThatWouldBreakTheDocument) {
  XMLParser parser("<a><b id='1'/></a>");
  XMLNode* root = parser.getNodeForXQuery("/a");
  XMLNode* child = parser.getNodeForXQuery("/a/b");
  EXPECT_FALSE(parser.addMapToNode(root, {}));
  // The call reports failure because of the one bad name, yet the good entries are still added.
  // They arrive in key order, so c stands before z in the final markup although z is listed first.
  EXPECT_FALSE(parser.addMapToNode(root, {{"z", "2"}, {"not a name", "0"}, {"c", "1"}}));
  EXPECT_FALSE(parser.addAttributeToNode(root, "x='1' y", "2"));
  EXPECT_FALSE(parser.addChildToNode("c", "1", nullptr));
  // The first argument is the child and the second its new parent. Here the root would end up
  // beneath its own descendant, and on the next line an attribute would become a child; neither is
  // allowed.
  EXPECT_FALSE(parser.addChildToNode(root, child));
  EXPECT_FALSE(parser.addChildToNode(parser.getNodeForXQuery("//@id"), root));
  EXPECT_FALSE(parser.setValueForXQuery("", "1"));
  EXPECT_FALSE(parser.setValueForXQuery("/a/none", "1"));
  EXPECT_FALSE(parser.deleteNode(nullptr));
  EXPECT_EQ(xmlOf(parser, root), "<a><b id=\"1\"></b><c>1</c><z>2</z></a>");
}

TEST(XMLParser, HandlesOutliveTheirPlaceInTheTree) {
  XMLParser parser("<a><gone>1</gone><set><old>2</old></set><t>x</t><u id='3'>y</u></a>");
  XMLNode* gone = parser.getNodeForXQuery("//gone");
  XMLNode* old = parser.getNodeForXQuery("//old");
  XMLNode* text = parser.getNodeForXQuery("//u/text()");
  XMLNode* attribute = parser.getNodeForXQuery("//@id");
  // Deleting takes a node out of the tree but keeps its pointer valid. The same holds for old,
  // which is removed as a side effect of setting a new value on its parent.
  EXPECT_TRUE(parser.deleteNode(gone));
  EXPECT_TRUE(parser.deleteNode(attribute));
  EXPECT_TRUE(parser.setValueForXQuery("//set", "new"));
  // The moved text lands right behind "x". The document then reads "xy", but the pointer must
  // still stand for "y" alone, so the two texts may not be fused into one node.
  EXPECT_TRUE(parser.addChildToNode(text, parser.getNodeForXQuery("//t")));
  EXPECT_TRUE(parser.addChildToNode(old, gone));

  EXPECT_EQ(xmlOf(parser, gone), "<gone>1<old>2</old></gone>");
  EXPECT_EQ(xmlOf(parser, text), "y");
  EXPECT_THAT(parser.getMapOfNode(attribute), ElementsAre(Pair("id", "3")));
  EXPECT_EQ(documentOf(parser), "<a>\n  <set>new</set>\n  <t>xy</t>\n  <u></u>\n</a>");
}

TEST(XMLParser, AMovedNodeLivesAsLongAsEitherParser) {
  // Nodes travel in both directions before either parser is destroyed, and both orders of
  // destruction are tried. Whichever parser is left must keep the moved node alive and editable.
  for (const bool sourceGoesFirst : {true, false}) {
    auto source = std::make_unique<XMLParser>("<s xmlns:n='urn:n'><n:moved>1</n:moved></s>");
    auto target = std::make_unique<XMLParser>("<t><back/></t>");
    // The prefix n is declared on the parent, so the moved element has to take the declaration
    // along. The expected markup therefore carries xmlns:n on the element itself.
    XMLNode* moved = source->getNodeForXQuery("/s/*");
    ASSERT_TRUE(target->addChildToNode(moved, target->getNodeForXQuery("/t")));
    ASSERT_TRUE(target->addChildToNode(target->getNodeForXQuery("//back"), source->getNodeForXQuery("/s")));
    EXPECT_EQ(target->text("/t"), "1");
    EXPECT_EQ(source->text("/s"), "");

    (sourceGoesFirst ? source : target).reset();
    XMLParser& left = sourceGoesFirst ? *target : *source;
    EXPECT_TRUE(left.addChildToNode("more", "2", moved));
    EXPECT_EQ(xmlOf(left, moved), "<n:moved xmlns:n=\"urn:n\">1<more>2</more></n:moved>");
  }
}

TEST(XMLParser, WritesUtf8WhateverWasDeclared) {
  const std::string declaration = "<?xml version='1.0' encoding='ISO-8859-1'?>";
  const std::string path = test::scratchPath("out.xml");
  XMLParser fromFile;
  // A file is decoded as it declares, so the single byte E9 is read as é. A string is taken as
  // UTF-8 despite the same declaration, and both end up as the same bytes on disk.
  ASSERT_TRUE(fromFile.initWithXMLPath(test::writeFile(test::scratchPath("in.xml"), declaration + "<a>\xE9</a>")));
  XMLParser fromText(declaration + "<a>é</a>");
  for (const XMLParser* parser : {&fromFile, &fromText}) {
    ASSERT_TRUE(parser->writeXMLToFilePathInUTF8(path));
    EXPECT_EQ(test::readFile(path), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>é</a>\n");
  }
  EXPECT_FALSE(fromText.writeXMLToFilePathInUTF8(""));
  EXPECT_FALSE(fromText.writeXMLToFilePathInUTF8(test::scratchPath("missing/out.xml")));
  EXPECT_FALSE(XMLParser().writeXMLToFilePathInUTF8(path));
}

TEST(XMLElement, WritesTypedValuesInOrderAndLeavesOutBadNames) {
  // 1 << 40 is 1099511627776, which does not fit in 32 bits, so the value must keep its full width
  // on the way to text.
  XMLElement output("output", {{"result", "success"}, {"file", {{"size", uint64_t{1} << 40}, {"done", true}}}});
  // The element with the bad name is left out without stopping the chain, as add hands back the
  // same element for the next call.
  output.add("not a name", 1).add(XMLElement("code", -1).addAttribute("id", "<"));
  EXPECT_EQ(output.toXML(), R"(<output>
  <result>success</result>
  <file>
    <size>1099511627776</size>
    <done>true</done>
  </file>
  <code id="&lt;">-1</code>
</output>)");
}

}  // namespace
}  // namespace miravel
