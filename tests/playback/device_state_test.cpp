#include "device_state.h"
#include "playback_schedule.h"

#include "gm_device_model.h"
#include "player_test_support.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zoza::midi;
using namespace playertest;

// Wherever settings go to a device that holds bank 8 with program 0 on
// channel 1 (a start or a jump, a loop's return, the last holder's reset
// values), a bank select is followed by its channel's program, which a
// device needs to take the bank in: the program of the settings, or else
// the one the device holds.
TEST(DeviceRecord, EveryBankSelectSentIsFollowedByItsChannelsProgram)
{
    DeviceState device;
    gmdevice::Device model;
    for (const std::uint32_t m : {cc(0, 8, 1), program(0, 1)}) {
        followDevice(device, m);
        model.receive(m);
    }
    const auto settings = [](std::initializer_list<std::uint32_t> messages) {
        ControllerState state;
        for (const std::uint32_t m : messages)
            state[stateKey(m)] = m;
        return state;
    };
    struct Case {
        const char* what;
        std::function<void(const SendFunction&)> sendTo;
        int bank, program;
    };
    const std::vector<Case> cases{
        {"a chase naming both parts of the bank and the program",
         [&](const SendFunction& send) {
             sendChasedState(settings({cc(0, 0, 1), cc(32, 5, 1), program(0, 1)}), {}, device, send);
         },
         5, 0},
        {"a chase naming the bank only",
         [&](const SendFunction& send) { sendChasedState(settings({cc(0, 0, 1)}), {}, device, send); }, 0, 0},
        {"a loop's return to bank 0 and the program held",
         [&](const SendFunction& send) {
             restoreLoopStartState({settings({cc(0, 0, 1), program(0, 1)}), {}}, device, 0xF, send);
         },
         0, 0},
        {"the reset values", [&](const SendFunction& send) { sendResetValues(device, send); }, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gmdevice::Device got = model;
        c.sendTo([&](std::uint32_t m, int source) {
            EXPECT_EQ(source, SourceNone);
            got.receive(m);
        });
        EXPECT_EQ(got.channels[1].bank, c.bank);
        EXPECT_EQ(got.channels[1].program, c.program);
    }

    // A bank select waits for a program: until one comes, the device does
    // not hold the program it had, with the bank it now has.
    EXPECT_TRUE(holds(device, program(0, 1)));
    followDevice(device, cc(0, 0, 1));
    EXPECT_FALSE(holds(device, program(0, 1)));
    followDevice(device, program(0, 1));
    EXPECT_TRUE(holds(device, program(0, 1)));
}
