#include "gm_device_model.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

namespace {

std::uint32_t message(int status, int data1, int data2 = 0)
{
    return std::uint32_t(status) | std::uint32_t(data1) << 8 | std::uint32_t(data2) << 16;
}

gmdevice::Device fed(std::initializer_list<std::uint32_t> messages)
{
    gmdevice::Device device;
    for (const std::uint32_t m : messages)
        device.receive(m);
    return device;
}

} // namespace

// A bank select alone changes nothing that sounds: the next program change
// takes it in, both its parts, and a bank select after it waits again. So a
// device that got another score's bank and then only the new score's bank,
// without its program, still sounds the old bank.
TEST(GeneralMidiModel, TakesABankSelectInAtTheNextProgramChange)
{
    const std::uint32_t bank8 = message(0xB1, 0, 8), lsb3 = message(0xB1, 32, 3), bank0 = message(0xB1, 0, 0);
    const std::uint32_t program25 = message(0xC1, 25);
    EXPECT_EQ(fed({bank8}).channels[1].bank, 0);
    EXPECT_EQ(fed({bank8, lsb3, program25}).channels[1].bank, 8 << 7 | 3);
    EXPECT_EQ(fed({bank8, program25, bank0}).channels[1].bank, 8 << 7);
    EXPECT_EQ(fed({bank8, program25, bank0, program25}).channels[1].bank, 0);
    // Reset-all-controllers leaves the bank as it is.
    EXPECT_EQ(fed({bank8, program25, message(0xB1, 121)}).channels[1].bank, 8 << 7);

    EXPECT_EQ(gmdevice::differences(fed({bank8, program25, bank0}), fed({bank0, program25})),
              "channel 1: bank 1024, expected 0\n");
    EXPECT_EQ(gmdevice::differences(fed({bank8, program25, bank0, program25}), fed({bank0, program25})), "");
}
