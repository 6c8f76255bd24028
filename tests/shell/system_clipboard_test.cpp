/*
 * Exercises the clipboard envelope from both sides: what writeClipboard puts on the system
 * clipboard, and what readClipboard and clipboardHasKind make of bytes found there. Most tests
 * place bytes with putRaw, as another program could, and then compare the cached kind, payload and
 * bytes. The tests share one clipboard and one application object, which must exist before the
 * clipboard is used, so each test sets the content it needs before reading.
 */
#include "system_clipboard.h"

#include "clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

namespace {

using json = zoza::Json;

class ClipboardTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The toolkit allows one application object per process, so an existing one is used. The
        // platform is chosen before the object is made, because it is read during construction.
        if (!QGuiApplication::instance()) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            // The application keeps references to its arguments, so they must live as long as it
            // does.
            static int argc = 1;
            static char name[] = "clipboard_test";
            static char* argv[] = {name, nullptr};
            static QGuiApplication app(argc, argv);
        }
    }

    // Puts raw bytes on the clipboard under our MIME type.
    static void putRaw(const QByteArray& bytes)
    {
        // The clipboard takes ownership of the object, so it is not deleted here.
        auto* data = new QMimeData;
        data->setData(QString::fromLatin1(zoza::clipboardMimeType), bytes);
        QGuiApplication::clipboard()->setMimeData(data);
    }
};

TEST_F(ClipboardTest, WrittenEnvelopeReadsBack)
{
    const json payload = {{"voices", json::array({json::array()})}, {"text", "Grüße"}};
    zoza::writeClipboard("notes", payload);

    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // The envelope is the one format offered, so a program looking for plain text finds none.
    EXPECT_EQ(data->formats(), QStringList{QString::fromLatin1(zoza::clipboardMimeType)});
    // Compact, keys in order, non-ASCII written as UTF-8.
    EXPECT_EQ(data->data(zoza::clipboardMimeType).toStdString(),
              R"({"kind":"notes","payload":{"text":"Grüße","voices":[[]]},"schema":"zoza.clipboard","version":1})");

    const zoza::ClipboardCache& cache = zoza::readClipboard();
    EXPECT_EQ(cache.kind, "notes");
    EXPECT_EQ(cache.payload, payload);
    EXPECT_TRUE(zoza::clipboardHasKind("notes"));
    EXPECT_FALSE(zoza::clipboardHasKind("bars"));
}

TEST_F(ClipboardTest, ForeignTextIsNotThere)
{
    // A valid envelope comes first, so the checks below prove that its cached content is dropped
    // and not just that none was there.
    zoza::writeClipboard("notes", json{{"a", 1}});
    ASSERT_TRUE(zoza::clipboardHasKind("notes"));
    QGuiApplication::clipboard()->setText("plain text from another program");
    const zoza::ClipboardCache& cache = zoza::readClipboard();
    EXPECT_TRUE(cache.bytes.isEmpty());
    EXPECT_EQ(cache.kind, "");
    EXPECT_TRUE(cache.payload.is_null());
    EXPECT_FALSE(zoza::clipboardHasKind("notes"));
}

TEST_F(ClipboardTest, EnvelopeAcceptance)
{
    struct Case {
        const char* text;
        bool accepted;
        const char* kind;
        json payload;
    };
    // The number 1.0 counts as version 1, the text "1" does not. A missing kind is accepted as
    // empty but a kind of another type is refused. A missing payload is refused, while an explicit
    // null is accepted.
    const Case cases[] = {
        {R"({"schema":"zoza.clipboard","version":1,"kind":"bars","payload":[1]})", true, "bars", json::array({1})},
        {R"({"schema":"zoza.clipboard","version":2,"kind":"bars","payload":[1]})", false, "", nullptr},
        {R"({"schema":"other","version":1,"kind":"bars","payload":[1]})", false, "", nullptr},
        {R"({"schema":"zoza.clipboard","version":1,"kind":"bars"})", false, "", nullptr},
        {R"({"schema":"zoza.clipboard","version":1,"kind":"bars","payload":null})", true, "bars", nullptr},
        {R"({"schema":"zoza.clipboard","version":1,"payload":{"x":1}})", true, "", json{{"x", 1}}},
        {R"({"schema":"zoza.clipboard","version":1.0,"kind":"piano","payload":3})", true, "piano", 3},
        {R"({"schema":"zoza.clipboard","version":"1","kind":"piano","payload":3})", false, "", nullptr},
        {R"({"schema":"zoza.clipboard","version":1,"kind":7,"payload":3})", false, "", nullptr},
        {R"({"schema":"zoza.clipboard","version":1,"kind":"notes","payload":)", false, "", nullptr},
        {R"([1,2,3])", false, "", nullptr},
        {R"(/* c */ {"schema":"zoza.clipboard","version":1,"kind":"notes","payload":1})", false, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        putRaw(QByteArray(c.text));
        const zoza::ClipboardCache& cache = zoza::readClipboard();
        // Accepted or not, the bytes are remembered so they are not parsed again.
        EXPECT_EQ(cache.bytes, QByteArray(c.text));
        EXPECT_EQ(cache.kind, c.kind);
        EXPECT_EQ(cache.payload, c.payload);
        // An accepted null payload keeps its kind but does not count as present: for "bars" with
        // null the expected value is true && false, so false.
        EXPECT_EQ(zoza::clipboardHasKind(c.kind), c.accepted && !c.payload.is_null());
        // A second read without a clipboard change gives the same answer.
        EXPECT_EQ(zoza::readClipboard().kind, c.kind);
    }
}

TEST_F(ClipboardTest, SizeLimit)
{
    const QByteArray head(R"({"schema":"zoza.clipboard","version":1,"kind":"notes","payload":1})");
    QByteArray exact = head;
    // Spaces after the closing brace are valid JSON, so the envelope fills up to exactly the limit
    // without changing its meaning.
    exact.append(QByteArray(zoza::clipboardMaxBytes - head.size(), ' '));
    ASSERT_EQ(exact.size(), 16777216);
    putRaw(exact);
    EXPECT_TRUE(zoza::clipboardHasKind("notes"));

    QByteArray tooLarge = exact;
    tooLarge.append(' ');
    putRaw(tooLarge);
    const zoza::ClipboardCache& cache = zoza::readClipboard();
    // Unlike a refused envelope within the limit, content that is too large does not leave its
    // bytes in the cache.
    EXPECT_TRUE(cache.bytes.isEmpty());
    EXPECT_EQ(cache.kind, "");
    EXPECT_TRUE(cache.payload.is_null());
}

} // namespace

TEST_F(ClipboardTest, DeeplyNestedContentIsNotThere)
{
    // Valid JSON from another program whose payload nests far deeper than any
    // of ours: refused, so that no later copy of it can exhaust the stack.
    const int depth = 200000;
    QByteArray deep = R"({"schema":"zoza.clipboard","version":1,"kind":"notes","payload":)";
    // The brackets add 400000 bytes, far below the size limit, so the depth alone is the ground
    // for refusing it.
    deep += QByteArray(depth, '[') + QByteArray(depth, ']') + "}";
    putRaw(deep);
    EXPECT_FALSE(zoza::clipboardHasKind("notes"));
    EXPECT_TRUE(zoza::readClipboard().payload.is_null());

    // A payload of ordinary depth is still read.
    QByteArray nested = R"({"schema":"zoza.clipboard","version":1,"kind":"notes","payload":)";
    // With 20 levels the same form of envelope is accepted, which shows that the depth is what
    // made the difference.
    nested += QByteArray(20, '[') + QByteArray(20, ']') + "}";
    putRaw(nested);
    EXPECT_TRUE(zoza::clipboardHasKind("notes"));
    // Copies the payload out of the cache, the step that nesting without a limit would make
    // dangerous for the stack.
    const json copy = zoza::readClipboard().payload;
    EXPECT_TRUE(copy.is_array());
}
