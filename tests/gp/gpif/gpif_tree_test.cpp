/*
 * Checks how GPIF XML becomes a tree of nodes and how that tree is queried. Inline XML goes
 * through the local readXml helpers into readGpifElement, and the resulting nodes are compared by
 * text, attributes, children and properties. Failures are compared by exact message, so rewording
 * an error in the reader breaks these tests. Lookups by identifier run on a GpifDocument whose
 * root is assigned first and whose index is built afterwards.
 */
#include "internal/gpif_tree.h"

#include "internal/gpif_stages.h"

#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <limits>

using namespace zoza::gp;

namespace {

GpifNode readXml(const QByteArray& xml, std::uint64_t& counter)
{
    // readGpifElement is entered with the reader already on the root's start tag, so the loop
    // first skips whatever precedes it. Testing atEnd() first also ends the loop on input without
    // any element. The 0 is the root's depth.
    QXmlStreamReader reader(xml);
    while (!reader.atEnd() && reader.readNext() != QXmlStreamReader::StartElement) {
    }
    return readGpifElement(reader, 0, counter);
}

GpifNode readXml(const QByteArray& xml)
{
    // The counter is taken by reference and lowered while reading, so it needs a variable. At the
    // largest value it never runs out, which leaves only the depth and text limits to fail a read.
    std::uint64_t unbounded = std::numeric_limits<std::uint64_t>::max();
    return readXml(xml, unbounded);
}

std::string readError(const QByteArray& xml)
{
    // An empty result means that the read succeeded. An exception that is not a runtime_error
    // passes through and fails the calling test.
    try {
        readXml(xml);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return {};
}

QByteArray nested(int levels)
{
    // Gives one chain of elements, each inside the one before, so the number of levels equals the
    // number of elements: 2 gives <a><a></a></a>.
    QByteArray xml;
    for (int i = 0; i < levels; ++i)
        xml += "<a>";
    for (int i = 0; i < levels; ++i)
        xml += "</a>";
    return xml;
}

} // namespace

TEST(GpifTree, ElementsKeepTextAttributesAndChildrenInOrder)
{
    // The root's own pieces are " 12 " and "<raw>" from the CDATA section. The text of the child b
    // stays with the child, and the comment and processing instruction add nothing.
    const GpifNode root =
        readXml("<Root k=\"v\" x:n=\"w\" xmlns:x=\"urn:x\"> 12 <b>in b</b><!-- c --><?pi x?>"
                "<![CDATA[<raw>]]><b id=\"2\"/></Root>");
    EXPECT_EQ(root.name, "Root");
    // The white space around the text is not kept; between its pieces it is.
    EXPECT_EQ(root.text, "12 <raw>");
    EXPECT_EQ(root.attribute("k"), "v");
    EXPECT_EQ(root.attribute("n"), "w"); // local name
    ASSERT_EQ(root.children.size(), 2u);
    EXPECT_EQ(root.child("b").text, "in b");
    EXPECT_EQ(root.children[1].attribute("id"), "2");
    EXPECT_EQ(root.child("B").name, ""); // letter case counts
    // Compares addresses: a missing child gives the one shared empty node, and asking that node
    // for a child gives it again. Chained lookups therefore need no check at each step.
    EXPECT_EQ(&root.child("missing").child("deeper").child("x"), &emptyGpifNode());

    // Attributes go by local name; of two with the same local name the later wins.
    const GpifNode twice = readXml("<r xmlns:a=\"urn:a\" xmlns:b=\"urn:b\" a:id=\"1\" b:id=\"2\"/>");
    EXPECT_EQ(twice.attribute("id"), "2");
    EXPECT_FALSE(twice.attributes.contains("a:id"));
    EXPECT_EQ(twice.attribute("missing"), "");
}

TEST(GpifTree, TextIsKeptWithoutTheWhiteSpaceAroundIt)
{
    const QByteArray spaces(100000, ' ');
    // The pieces are joined before the ends are trimmed. In the third case " x ", " y " and
    // "\tz\n" join up, so two spaces remain between x and y, one from each side of the comment.
    // White space inside CDATA is trimmed at the ends like any other.
    const std::pair<QByteArray, QString> cases[] = {
        {"<a>" + spaces + "<b/>" + spaces + "<c/>\n\t</a>", ""},
        {"<a>\n  Song " + spaces + "</a>", "Song"},
        {"<a> x <!-- c --> y <b/>\tz\n</a>", "x  y \tz"},
        {"<a>" + spaces + "<![CDATA[  x  ]]>" + spaces + "</a>", "x"},
        {"<a>x<?pi?>" + spaces + "<?pi?>y</a>", "x" + QString(100000, u' ') + "y"},
    };
    for (const auto& [xml, text] : cases)
        EXPECT_EQ(readXml(xml).text, text) << xml.left(40).toStdString();
}

TEST(GpifTree, DepthAndElementLimits)
{
    // The depth limit is inclusive: 64 levels pass and the 65th fails.
    EXPECT_EQ(readError(nested(64)), "");
    EXPECT_EQ(readError(nested(65)), "GPIF XML exceeds its structural limits");

    // The tree takes no more elements and attributes than the markup was
    // counted to hold.
    QByteArray wide = "<r a=\"1\">";
    for (int i = 0; i < 9; ++i)
        wide += "<e/>";
    wide += "</r>";
    // One root, its one attribute and nine e elements make 11, so an exact count must end at 0.
    std::uint64_t left = 11;
    EXPECT_NO_THROW(readXml(wide, left));
    EXPECT_EQ(left, 0u);
    // More than that is markup that reads otherwise than it was counted: the
    // file is at fault, not its size.
    left = 10;
    try {
        readXml(wide, left);
        // Without this line a read that throws nothing would pass unnoticed, since the checks sit
        // in the handler.
        ADD_FAILURE() << "read more than was counted";
    } catch (const zoza::ReadFailure& failure) {
        EXPECT_EQ(failure.kind(), zoza::ReadFailureKind::Damaged);
        EXPECT_STREQ(failure.what(), "The GPIF XML is damaged: it reads as more elements than were counted");
    }

    // No text or attribute value longer than gpifMaxTextLength is kept: a
    // few kilobytes of compressed file could unpack into such a text.
    const QByteArray longest(gpifMaxTextLength, 'x');
    const QByteArray spaces(gpifMaxTextLength, ' ');
    // The limit applies to the trimmed text: padding of full length on both sides of a longest
    // text is accepted. White space between two pieces does count, so x, the spaces and x come to
    // two characters over the limit.
    const std::pair<QByteArray, const char*> texts[] = {
        {"<a>" + longest + "</a>", ""},
        {"<a>" + spaces + longest + spaces + "</a>", ""},
        {"<a>" + longest + "x</a>", "GPIF XML exceeds its structural limits"},
        {"<a>x<!---->" + spaces + "<!---->x</a>", "GPIF XML exceeds its structural limits"},
        {"<a v=\"" + longest + "x\"/>", "GPIF XML exceeds its structural limits"},
    };
    for (const auto& [xml, error] : texts)
        EXPECT_EQ(readError(xml), error) << xml.left(20).toStdString();
}

TEST(GpifTree, Properties)
{
    const GpifNode note = readXml("<Note><Properties>"
                                  "<Property><Float>3</Float></Property>"
                                  "<Property name=\"BendOriginValue\"><Float> 12.5 </Float></Property>"
                                  "<Property name=\"BendMiddleValue\"><Float>1e400</Float></Property>"
                                  "<Property name=\"BendDestinationValue\"><Float>nan</Float></Property>"
                                  "<Other name=\"Fret\"><Fret>3</Fret></Other>"
                                  "</Properties></Note>");
    // The two name parts are joined, here to "BendOriginValue". A number that overflows a double,
    // a nan and a missing property all give the fallback passed last.
    EXPECT_DOUBLE_EQ(note.floatProperty("Bend", "OriginValue", -1), 12.5);
    EXPECT_DOUBLE_EQ(note.floatProperty("Bend", "MiddleValue", -1), -1);
    EXPECT_DOUBLE_EQ(note.floatProperty("Bend", "DestinationValue", -1), -1);
    EXPECT_DOUBLE_EQ(note.floatProperty("Bend", "Missing", 7), 7);
    EXPECT_EQ(note.property("Fret").child("Fret").text, "3"); // element name not examined
    EXPECT_EQ(note.property("").child("Float").text, "3");    // a property without name
    EXPECT_EQ(&GpifNode().property("Fret"), &emptyGpifNode());
    EXPECT_DOUBLE_EQ(GpifNode().floatProperty("Bend", "OriginValue", 4), 4);
}

TEST(GpifTree, Conversions)
{
    // One more than the largest 32-bit int gives the fallback; it neither wraps nor clamps, unlike
    // roundHalfAway below.
    EXPECT_EQ(toIntOr("2147483648", 7), 7);
    EXPECT_EQ(toIntOr("-5", 7), -5);
    EXPECT_EQ(toIntOr("", 7), 7);
    EXPECT_EQ(toIntOr("1.5", 7), 7);
    EXPECT_EQ(splitWhitespace("  1  2\n\t3 "), QStringList({"1", "2", "3"}));
    EXPECT_TRUE(splitWhitespace("").isEmpty());
    EXPECT_EQ(toUtf8String(QStringLiteral("Gr\u00fcn")), "Gr\xc3\xbcn");
    // Halves go away from zero, and values outside the int range clamp to its ends.
    // 0.49999999999999994 is the largest double below 0.5: adding 0.5 to it gives exactly 1.0, so
    // rounding by floor(value + 0.5) would return 1 instead of 0.
    const std::pair<double, int> rounding[] = {{2.5, 3},
                                               {-2.5, -3},
                                               {2.4999, 2},
                                               {0.49999999999999994, 0},
                                               {-0.49999999999999994, 0},
                                               {1e12, 2147483647},
                                               {-1e12, -2147483647 - 1}};
    for (const auto& [value, expected] : rounding)
        EXPECT_EQ(roundHalfAway(value), expected) << value;
}

TEST(GpifTree, IdentifierIndexAndLookup)
{
    GpifDocument document;
    document.root =
        readXml("<GPIF><Bars><Bar id=\"1\"/><Bar id=\" 1\"/><Bar id=\"\"/><Bar/></Bars>"
                "<Beats><Beat id=\"1\"><Inner id=\"9\"/></Beat></Beats><Bars><Bar id=\"2\"/></Bars></GPIF>");
    document.buildIndex();
    // Identifiers are compared untrimmed, so "1" and " 1" are two entries. The Bar with an empty
    // id and the one without an id are left out.
    EXPECT_EQ(document.idIndex.at("Bars").size(), 3u); // "1", " 1" and "2" from both containers
    // The same address is expected, so the lookup must return the node inside the tree and not a
    // copy.
    EXPECT_EQ(&document.lookup("Bars", "2"), &document.root.children[2].children[0]);
    EXPECT_EQ(document.lookup("Beats", "1").name, "Beat");

    auto lookupError = [&](const char* kind, const char* id) -> std::string {
        try {
            document.lookup(kind, id);
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return {};
    };
    // A kind without any container and an unknown identifier within a known kind give different
    // messages; the second repeats the identifier exactly as asked, trailing space included.
    EXPECT_EQ(lookupError("Rhythms", "1"), "Missing GPIF Rhythms");
    EXPECT_EQ(lookupError("Beats", "9"), "Broken GPIF Beats reference: 9"); // deeper elements are not indexed
    EXPECT_EQ(lookupError("Bars", "1 "), "Broken GPIF Bars reference: 1 ");

    GpifDocument duplicate;
    duplicate.root = readXml("<GPIF><Bars><Bar id=\"1\"/></Bars><Bars><Bar id=\"1\"/></Bars></GPIF>");
    // Identifiers must be unique across all containers of one kind, not just within one. The inner
    // handler checks the message and throws again, because EXPECT_THROW would otherwise see no
    // exception.
    EXPECT_THROW(
        {
            try {
                duplicate.buildIndex();
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "Duplicate GPIF identifier");
                throw;
            }
        },
        std::runtime_error);
}
