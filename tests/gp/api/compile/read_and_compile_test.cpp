// Documents read from every supported version are accepted by compilation.

#include <gtest/gtest.h>

#include "compile_score.h"
#include "library.h"
#include "gp/api/old_files.h"
#include "gp/codec/test_support.h"

using namespace zoza;
using namespace zoza::test;

// Decodes one file per format version and compiles the result; errorOf turns the outcome into
// text, so a refusal shows its message beside the version label.
TEST(ReadAndCompile, EveryVersionCompiles)
{
    // The last entry is encoded on the spot: its {5, 0, 0} tuple makes encode write a v5.00 header
    // rather than v5.10.
    const std::pair<const char*, QByteArray> files[] = {
        {"v3.00", gp3File()},
        {"v4.06", gp406File()},
        {"v5.10", gp510File()},
        {"v5.00", gp::encode(makeDocument(2, 3, {5, 0, 0}))},
    };
    for (const auto& [name, bytes] : files) {
        json doc = gp::decode(bytes);
        EXPECT_EQ(errorOf([&] { compileScore(json(doc)); }), "<no error>") << name;
    }
}
