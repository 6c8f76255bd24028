// The body of the update server's reply (XML, plain text or JSON), as the
// update check reads it: at most its first updateReplyCap bytes.

#include "fuzz_support.h"

#include "update_checker.h"

std::vector<FuzzSeed> zozaFuzzSeeds()
{
    return {
        {"xml", "<versions><mac><version>9.9.9</version></mac><windows><version>v1.5.0</version></windows></versions>"},
        {"text", "1.4.26\n"},
        {"json", R"({"versions":{"windows":{"version":"2.0.1"}},"latest_windows":"x","version":"1.0.0"})"},
        {"json-list", R"({"windows":["1.0.0"],"version":{"version":"1.4.30"}})"},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    parseUpdateReply(zoza::fuzz::bytesOf(data, size).left(updateReplyCap));
    return 0;
}
