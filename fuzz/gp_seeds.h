#pragma once

// Seeds of the targets that read score files: GP3, GP4 and GP5 files made by
// our own byte builder and encoder (the test fixtures).

#include "fuzz_support.h"
#include "gp/api/old_files.h"

inline std::vector<FuzzSeed> gpFileSeeds()
{
    using namespace zoza::test;
    json dense = makeDocument(3, 2, {5, 0, 0});
    dense["song"]["measureHeaders"][1]["direction"] = json{{"$type", "DirectionSign"}, {"name", "Segno"}};
    return {
        {"v300.gp3", gp3File()},
        {"v406.gp4", gp406File()},
        {"v510.gp5", gp510File()},
        {"v500.gp5", zoza::gp::encode(dense)},
    };
}
