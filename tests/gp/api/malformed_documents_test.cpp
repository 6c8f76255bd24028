// Writing documents that are malformed in arbitrary places: every refusal
// must be an exception, never a crash or undefined behaviour.

#include <random>

#include <gtest/gtest.h>

#include "library.h"
#include "old_files.h"

using namespace zoza;
using namespace zoza::test;

namespace {

// Every value of the tree, by pointer, in document order.
void collect(json& value, std::vector<json*>& out)
{
    out.push_back(&value);
    if (value.is_structured()) {
        for (json& child : value)
            collect(child, out);
    }
}

json replacement(std::mt19937& random)
{
    switch (random() % 9) {
    case 0: return nullptr;
    case 1: return -1;
    case 2: return 1 << 30;
    case 3: return -2147483648LL;
    case 4: return 3.7e12;
    case 5: return "x\xC3";
    case 6: return json::array({1, 2});
    case 7: return json::object();
    default: return true;
    }
}

} // namespace

TEST(MalformedDocuments, EncodeRefusesByExceptionOnly)
{
    std::mt19937 random(20261214);
    int refused = 0;
    for (int round = 0; round < 450; ++round) {
        static const json bases[] = {gp::decode(gp3File()), gp::decode(gp406File()), gp::decode(gp510File())};
        json doc = bases[round % 3];
        for (int k = 0; k < 3; ++k) {
            std::vector<json*> nodes;
            collect(doc["song"], nodes);
            *nodes[random() % nodes.size()] = replacement(random);
        }
        try {
            gp::encode(doc);
        } catch (const std::exception&) {
            ++refused;
        }
    }
    EXPECT_GT(refused, 0);
}
