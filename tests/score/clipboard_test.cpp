#include "clipboard.h"

#include <gtest/gtest.h>

using json = zoza::Json;

// The envelope is the score model's own: made and read without any GUI.
TEST(ClipboardEnvelope, MadeAndReadWithoutTheSystemClipboard)
{
    const json payload = {{"voices", json::array({json::array()})}, {"text", "Grüße"}};
    const QByteArray bytes = zoza::clipboardEnvelope("notes", payload);
    EXPECT_EQ(bytes.toStdString(),
              R"({"kind":"notes","payload":{"text":"Grüße","voices":[[]]},"schema":"zoza.clipboard","version":1})");

    std::string kind = "unchanged";
    json read = "unchanged";
    ASSERT_TRUE(zoza::readClipboardEnvelope(bytes, kind, read));
    EXPECT_EQ(kind, "notes");
    EXPECT_EQ(read, payload);

    kind = "unchanged";
    read = "unchanged";
    // A number no integer field can take would make the paste's integer
    // reads undefined: such content is not ours either.
    for (const char* foreign :
         {"plain text", R"({"schema":"other","version":1,"payload":1})", "",
          R"({"schema":"zoza.clipboard","version":1,"kind":"notes","payload":)"
          R"({"length":1920,"voices":[[{"start":9.6e126}]]}})",
          R"({"schema":"zoza.clipboard","version":1,"kind":"notes","payload":{"length":-3e9}})",
          R"({"schema":"zoza.clipboard","version":7.7e76,"kind":"notes","payload":{}})"}) {
        EXPECT_FALSE(zoza::readClipboardEnvelope(QByteArray(foreign), kind, read)) << foreign;
        EXPECT_EQ(kind, "unchanged");
        EXPECT_EQ(read, "unchanged");
    }
    const QByteArray fractions =
        R"({"schema":"zoza.clipboard","version":1,"kind":"notes","payload":{"bend":[0.5,-2147483648.0]}})";
    ASSERT_TRUE(zoza::readClipboardEnvelope(fractions, kind, read));
    EXPECT_EQ(read["bend"][0], 0.5);
}
