#pragma once

// A small model of what a General MIDI device holds per channel after the
// messages it received: bank and other controllers, program, pitch bend, the
// registered parameter selection and the values data entry set through it
// (the pitch-bend range is parameter 0), and what reset-all-controllers
// resets. A bank select (controllers 0 and 32) is taken in only at the next
// program change, as devices do. Notes are not modelled. Tests feed it what a
// device got and what a sequence holds, and compare the two.

#include <array>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <utility>

namespace gmdevice {

struct Channel {
    int program = 0;
    int bank = 0; // the bank the program sounds from: 0 << 7 | 32 at the last program change
    int pitchBend = 8192;
    std::array<int, 128> controllers{};
    // Registered parameter (101 << 7 | 100) -> data entry {coarse, fine}.
    std::map<int, std::pair<int, int>> parameters{{0, {2, 0}}}; // a range of 2 semitones at power-on

    Channel()
    {
        controllers[7] = 100;
        controllers[10] = 64;
        resetAll();
    }

    // Reset-all-controllers as General MIDI devices apply it.
    void resetAll()
    {
        controllers[1] = 0;
        controllers[11] = 127;
        for (int c = 64; c <= 67; ++c)
            controllers[std::size_t(c)] = 0;
        for (int c = 98; c <= 101; ++c)
            controllers[std::size_t(c)] = 127;
        pitchBend = 8192;
    }

    int selected() const { return controllers[101] << 7 | controllers[100]; }

    void control(int controller, int value)
    {
        if (controller == 121) {
            resetAll();
            return;
        }
        controllers[std::size_t(controller)] = value;
        const bool none = controllers[101] == 127 && controllers[100] == 127;
        if (controller == 6 && !none)
            parameters[selected()].first = value;
        else if (controller == 38 && !none)
            parameters[selected()].second = value;
    }

    int pitchBendRange() const
    {
        const auto it = parameters.find(0);
        return it == parameters.end() ? 2 : it->second.first;
    }
};

struct Device {
    std::array<Channel, 16> channels;

    // A device reset, as the output layer makes it: every note off and the
    // sustain pedal released on every channel.
    void reset()
    {
        for (Channel& c : channels)
            c.controllers[64] = 0;
    }

    // The three bytes of a short message (anything above them is ignored).
    void receive(std::uint32_t m)
    {
        Channel& c = channels[m & 0x0F];
        const int d1 = int((m >> 8) & 0x7F), d2 = int((m >> 16) & 0x7F);
        switch (m & 0xF0) {
        case 0xB0:
            c.control(d1, d2);
            break;
        case 0xC0:
            c.program = d1;
            c.bank = c.controllers[0] << 7 | c.controllers[32];
            break;
        case 0xE0:
            c.pitchBend = d2 << 7 | d1;
            break;
        default:
            break;
        }
    }
};

// What differs between two devices on the given channels (bit n = channel
// n; all by default), one line per difference; empty when they hold the
// same. The data entry controllers themselves are left out: what they set is
// compared as the parameters' values.
inline std::string differences(const Device& got, const Device& expected, unsigned channels = 0xFFFF)
{
    std::ostringstream out;
    for (int ch = 0; ch < 16; ++ch) {
        if (!((channels >> ch) & 1))
            continue;
        const Channel& a = got.channels[std::size_t(ch)];
        const Channel& b = expected.channels[std::size_t(ch)];
        const std::string at = "channel " + std::to_string(ch) + ": ";
        if (a.program != b.program)
            out << at << "program " << a.program << ", expected " << b.program << '\n';
        if (a.bank != b.bank)
            out << at << "bank " << a.bank << ", expected " << b.bank << '\n';
        if (a.pitchBend != b.pitchBend)
            out << at << "pitch bend " << a.pitchBend << ", expected " << b.pitchBend << '\n';
        for (int c = 0; c < 128; ++c)
            if (c != 6 && c != 38 && a.controllers[std::size_t(c)] != b.controllers[std::size_t(c)])
                out << at << "controller " << c << " = " << a.controllers[std::size_t(c)] << ", expected "
                    << b.controllers[std::size_t(c)] << '\n';
        if (a.parameters != b.parameters)
            out << at << "pitch-bend range " << a.pitchBendRange() << ", expected " << b.pitchBendRange()
                << " (parameters differ)\n";
    }
    return out.str();
}

} // namespace gmdevice
