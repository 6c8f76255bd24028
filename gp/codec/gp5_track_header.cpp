// Track, RSE equalizer, measure header and mix table change blocks.

#include <string_view>

#include "internal/codec_helpers.h"
#include "gp5_stream.h"
#include "default_objects.h"

namespace zoza::gp {

// Member keys are passed as views: a member already present is found without
// building a key string.
using namespace std::string_view_literals;

using namespace detail;

namespace {

// Writing takes the flag byte from all eight entries and reading a GP5 file applies all eight. For
// older files only the three bits of the next table are applied, so the other members keep what
// the track object already holds.
constexpr FlagTable kTrackFlagsAll = {
    {"isPercussionTrack", 0x01}, {"is12StringedZororoTrack", 0x02}, {"isBanjoTrack", 0x04},
    {"isVisible", 0x08},         {"isSolo", 0x10},                  {"isMute", 0x20},
    {"useRSE", 0x40},            {"indicateTuning", 0x80},
};
constexpr FlagTable kTrackFlagsOld = {
    {"isPercussionTrack", 0x01}, {"is12StringedZororoTrack", 0x02}, {"isBanjoTrack", 0x04},
};
// Bit 0x100 has no entry here, so reading drops it and writing leaves it clear. The highest mask
// is 0x800, which is why the signed 16-bit field below never runs into its sign bit.
constexpr FlagTable kTrackSettings = {
    {"tablature", 0x001},      {"notation", 0x002},        {"diagramsAreBelow", 0x004},
    {"showRhythm", 0x008},     {"forceHorizontal", 0x010}, {"forceChannels", 0x020},
    {"diagramList", 0x040},    {"diagramsInScore", 0x080}, {"autoLetRing", 0x200},
    {"autoBrush", 0x400},      {"extendRhythmic", 0x800},
};

// The order is part of the format: values and durations are stored in it, and the index is also
// the bit number in the all-tracks byte, from volume 0x01 to tremolo 0x20.
constexpr const char* kMixParameters[6] = {"volume", "balance", "chorus", "reverb", "phaser", "tremolo"};

// The clef transposition a null member stands for: an octave for low-tuned
// (bass) instruments, none otherwise.
int defaultClefTranspose(const json& track)
{
    // Only the last string of the list decides: a value of 28 gives 12, a value of 40 gives 0.
    // Without a usable string list the answer is 0.
    const json* strings = findMember(track, "strings");
    if (!strings || !strings->is_array() || strings->empty())
        return 0;
    return intAt(strings->back(), "value") <= 34 ? 12 : 0;
}

int clefTransposeToWrite(const json& track, const char* name)
{
    // An absent member and a null one are treated alike, while a stored 0 is a real choice and is
    // written as 0 even for a low-tuned instrument.
    const json* member = findMember(track, name);
    if (!member || member->is_null())
        return defaultClefTranspose(track);
    return intValue(*member);
}

// The "value" of a mix-table item, -1 for a parameter that does not change.
std::int64_t itemValue(const json& change, const char* name)
{
    const json* item = findMember(change, name);
    if (!item || item->is_null())
        return -1;
    return intAt(*item, "value");
}

// The duration and the all-tracks flag come from the template at first; mixTableChange fills them
// in later, because the file stores them after all the values.
json mixItem(int value)
{
    json item = templateFor("MixTableItem");
    item["value"sv] = value;
    return item;
}

} // namespace

// Each band is one signed byte holding tenths with the sign reversed: 1.5 is stored as -15 and
// read back as 1.5. The byte therefore covers -12.7 to 12.8, and the knobs come before the gain.
void Gp5Stream::rseEqualizer(json& equalizer, int bandCount)
{
    auto band = [&](const json& value) -> double {
        return writing() ? value.get<double>() : 0.0;
    };
    // A missing "knobs" or "gain" reads as null, so that a missing band fails
    // like a knob of the wrong kind, with the library's type error.
    static const json kNull;
    for (int k = 0; k < bandCount; ++k) {
        std::int64_t stored = 0;
        if (writing()) {
            const json* knobs = findMember(equalizer, "knobs");
            const json& knob = (knobs && knobs->is_array() && std::size_t(k) < knobs->size()) ? (*knobs)[k] : kNull;
            stored = roundToInt(-band(knob) * 10.0);
        }
        const int byte = int8(stored, true);
        // The integer is negated before the division, so a stored 0 comes back as 0.0 and not as a
        // negative zero.
        if (reading())
            equalizer["knobs"sv][k] = -byte / 10.0;
    }
    std::int64_t stored = 0;
    if (writing()) {
        const json* gain = findMember(equalizer, "gain");
        stored = roundToInt(-band(gain ? *gain : kNull) * 10.0);
    }
    const int byte = int8(stored, true);
    if (reading())
        equalizer["gain"sv] = -byte / 10.0;
}

// `channels` is shared by all tracks of a song: reading a track takes its channel entry from there
// and also updates it, so tracks have to be read in file order. `index` counts from zero and
// decides both the leading filler byte and the track number.
void Gp5Stream::track(json& track, std::vector<json>& channels, int index)
{
    const bool gp5 = major == 5;
    // Version 5.10 has this byte before the first track only; other GP5 files have it before each
    // track.
    if (gp5 && (!isV510 || index == 0))
        reserved(1);

    const int flags = int8(writing() ? flagsFromMembers(track, kTrackFlagsAll) : 0, false);
    if (reading())
        applyFlagBits(track, flags, gp5 ? kTrackFlagsAll : kTrackFlagsOld);
    textField(track, "name", 1, 40);

    int stringCount = 0;
    if (writing()) {
        const json* strings = findMember(track, "strings");
        // The cap keeps the cast to int in range for a huge list, yet lies far above 7, so count()
        // still sees such a list as too long.
        stringCount = static_cast<int>(std::min<std::size_t>((strings && !strings->is_null()) ? strings->size() : 0, 1000));
    }
    stringCount = count(stringCount, 7);
    require(stringCount != 0, "Track has no strings");
    json strings = json::array();
    // Seven tunings are stored whatever the string count. A six-string track writes 0 in the
    // seventh slot, and reading must still consume that slot before dropping it, or every later
    // field would be shifted.
    for (int slot = 1; slot <= 7; ++slot) {
        int tuning = 0;
        if (writing()) {
            const json& list = track.at("strings");
            if (list.is_array() && std::size_t(slot - 1) < list.size())
                tuning = intAt(list[slot - 1], "value");
        }
        tuning = int32(tuning, true);
        if (reading() && slot <= stringCount) {
            json string = templateFor("ZororoString");
            string["number"sv] = slot;
            string["value"sv] = tuning;
            strings.push_back(std::move(string));
        }
    }
    if (reading())
        track["strings"sv] = std::move(strings);

    int32Field(track, "port");
    const json* channelObject = findMember(track, "channel");
    // Channels count from 0 in the document and from 1 in the file, so channel 0 is stored as 1,
    // which is also what a track without a channel object gets. The sum is made in 64 bits so that
    // the largest int does not overflow.
    const std::int64_t channelToWrite = channelObject ? std::int64_t(intAt(*channelObject, "channel")) + 1 : 1;
    const std::int64_t effectToWrite = channelObject ? std::int64_t(intAt(*channelObject, "effectChannel")) + 1 : 1;
    // Tested here so that nothing of a bad channel is written. The same test after the fields
    // serves reading, where the number is not known earlier, and it keeps the index `c` within 0
    // to 63.
    if (writing())
        require(channelToWrite >= 1 && channelToWrite <= 64, "Invalid MIDI channel");
    const int channel = int32(channelToWrite, true);
    const int effectChannel = int32(effectToWrite, true);
    require(channel >= 1 && channel <= 64, "Invalid MIDI channel");
    const int c = channel - 1;
    if (reading()) {
        // This refers to the shared table, so the corrected instrument and effect channel are seen
        // by later tracks on the same channel. The track's own channel member is taken only after
        // both corrections.
        json& entry = channels.at(static_cast<std::size_t>(c));
        if (intValue(entry["instrument"sv]) < 0)
            entry["instrument"sv] = 0;
        // Indexes 9, 25, 41 and 57, the tenth channel of each group of 16, keep the effect channel
        // already in the table.
        if (c % 16 != 9)
            entry["effectChannel"sv] = effectChannel - 1;
        track["channel"sv] = entry;
        if (c == 9)
            track["isPercussionTrack"sv] = true;
    }

    int32Field(track, "fretCount");
    int32Field(track, "offset");
    json& color = track["color"sv];
    int8Field(color, "r", false);
    int8Field(color, "g", false);
    int8Field(color, "b", false);
    reserved(1);

    if (gp5) {
        json& settings = track["settings"sv];
        // Sixteen bits are needed because the masks reach 0x800; a single byte would lose the last
        // three settings.
        const int word = int16(writing() ? flagsFromMembers(settings, kTrackSettings) : 0, true);
        if (reading())
            applyFlagBits(settings, word, kTrackSettings);
        json& rse = track["rse"sv];
        setEnumValue(rse["autoAccentuation"sv],
                     int8(writing() ? intValue(rse.at("autoAccentuation")) : 0, false));
        json& channelMember = track["channel"sv];
        const int bank = int8(writing() ? intValue(channelMember.at("bank")) : 0, false);
        // Stored in both directions. Reading also puts it into the shared table below, because the
        // track took its channel from there before the bank was known.
        channelMember["bank"sv] = bank;
        if (reading())
            channels.at(static_cast<std::size_t>(c))["bank"sv] = bank;
        int8Field(track["rse"sv], "humanize", false); // `rse` may have moved with the channel
        // When writing, a null or absent transposition is replaced in the track by the number
        // actually stored, so the pass's copy matches what reading the file would give.
        for (const char* name : {"clefTranspose", "clefTransposeSecondary"})
            track[std::string_view(name)] = int32(writing() ? clefTransposeToWrite(track, name) : 0, true);
        // Writing puts the constant 100 here and reading discards what it finds; the call is
        // needed in both directions to keep the position right.
        int32(100, true);
        reserved(12);
        // Taken again: a clef transposition the track lacked moved its members.
        json& trackRse = track["rse"sv];
        json& instrument = trackRse["instrument"sv];
        int32Field(instrument, "instrument");
        int32Field(instrument, "unknown");
        int32Field(instrument, "soundBank");
        // The effect number takes four bytes in 5.10. Otherwise it takes two bytes plus one filler
        // byte, so the two layouts differ in length as well as in width.
        if (isV510) {
            int32Field(instrument, "effectNumber");
        } else {
            instrument["effectNumber"sv] =
                int16(writing() ? intValue(instrument.at("effectNumber")) : 0, true);
            reserved(1);
        }
        if (isV510) {
            rseEqualizer(trackRse["equalizer"sv], 3);
            // Taken again: an equalizer the settings lacked moved `instrument`.
            json& named = trackRse["instrument"sv];
            intByteTextField(named, "effect");
            intByteTextField(named, "effectCategory");
        }
    } else if (reading()) {
        // Older files have no clef transposition. A null member would be
        // written as a number and read back as one, so an edited score could
        // never be saved; 0 is what a null member means to the rest of the
        // program, so the notation stays as it was.
        track["clefTranspose"sv] = 0;
        track["clefTransposeSecondary"sv] = 0;
    }
    // The number follows from the position in the file and replaces whatever the member held, in
    // both directions.
    track["number"sv] = index + 1;
}

// A header is stored as its difference from `previous`, which is null for the first bar. Writing
// sets a flag bit for each part that differs, and reading copies the parts without a bit from
// `previous`. That header must therefore be complete before this one is handled.
void Gp5Stream::measureHeader(json& header, const json* previous, int index)
{
    const bool gp5 = major == 5;
    if (gp5 && index > 0)
        reserved(1);

    int flags = 0;
    if (writing()) {
        const json& ts = header.at("timeSignature");
        const bool first = previous == nullptr;
        bool beamsDiffer = false;
        const json* prevTs = nullptr;
        if (!first) {
            prevTs = &previous->at("timeSignature");
            // Beams have no flag bit of their own; they are stored when either time signature bit
            // is set. A change of beams alone therefore raises both bits, while going from 3/4 to
            // 4/4 with equal beams raises only 0x01.
            beamsDiffer = ts.at("beams") != prevTs->at("beams");
        }
        if (first || beamsDiffer || ts.at("numerator") != prevTs->at("numerator"))
            flags |= 0x01;
        if (first || beamsDiffer || ts.at("denominator") != prevTs->at("denominator"))
            flags |= 0x02;
        if (memberFlag(header, "isRepeatOpen"))
            flags |= 0x04;
        // A repeat count of -1 means that the bar closes no repeat; 0 and above sets the bit and
        // stores the count.
        if (intAt(header, "repeatClose") >= 0)
            flags |= 0x08;
        if (intAt(header, "repeatAlternative") != 0)
            flags |= 0x10;
        if (!isNullOrAbsent(header, "marker"))
            flags |= 0x20;
        if (first || header.at("keySignature") != previous->at("keySignature"))
            flags |= 0x40;
        if (memberFlag(header, "hasDoubleBar"))
            flags |= 0x80;
    }
    flags = int8(flags, false);
    // The first bar has no earlier bar to inherit from, so without both bits its time signature
    // would be left incomplete.
    if (reading() && index == 0)
        require((flags & 0x03) == 0x03, "First bar needs a time signature");

    json& ts = header["timeSignature"sv];
    if (flags & 0x01)
        ts["numerator"sv] = int8(writing() ? intValue(ts.at("numerator")) : 0, true);
    else if (reading() && previous)
        ts["numerator"sv] = previous->at("timeSignature").at("numerator");
    if (flags & 0x02) {
        json& denominator = ts["denominator"sv];
        denominator["value"sv] = int8(writing() ? intValue(denominator.at("value")) : 0, true);
    } else if (reading() && previous) {
        ts["denominator"sv] = previous->at("timeSignature").at("denominator");
    }
    header["isRepeatOpen"sv] = (flags & 0x04) != 0;
    header["hasDoubleBar"sv] = (flags & 0x80) != 0;

    if (flags & 0x08) {
        // GP5 stores the count plus one: 1 is written as 2 and read back as 2 - 1 = 1. Older files
        // hold the count unshifted.
        int close = gp5 ? int8(writing() ? std::int64_t(intAt(header, "repeatClose")) + 1 : 0, true) - 1
                        : int8(0, true);
        // A negative count (only in a damaged file) closes no repeat, which
        // is also what writing it again would say.
        if (close < 0)
            close = -1;
        header["repeatClose"sv] = close;
    }
    // Older files give a number of endings at this point, which becomes a mask with that many low
    // bits: 2 gives 3, and 8 gives 255, the most a byte holds. GP5 stores the mask itself, and
    // only after the key signature.
    if (!gp5 && (flags & 0x10)) {
        const int endings = int8(0, false);
        require(endings <= 8, "Invalid repeat alternative");
        header["repeatAlternative"sv] = (1 << endings) - 1;
    }
    if (flags & 0x20) {
        if (reading())
            header["marker"sv] = templateFor("Marker");
        json& marker = header["marker"sv];
        intByteTextField(marker, "title");
        json& color = marker["color"sv];
        int8Field(color, "r", false);
        int8Field(color, "g", false);
        int8Field(color, "b", false);
        reserved(1);
    }
    if (flags & 0x40) {
        json& key = header["keySignature"sv];
        // `stored` points into `key`, so both numbers are taken from it before `key` may be
        // replaced by a new object below. A missing pair is written as 0, 0.
        const json* stored = findMember(key, "value");
        const int keyToWrite = stored ? intElement(*stored, 0) : 0;
        const int modeToWrite = stored ? intElement(*stored, 1) : 0;
        const int k = int8(keyToWrite, true);
        const int m = int8(modeToWrite, true);
        if (!key.is_object())
            key = enumObject("KeySignature", 0);
        key["value"sv] = json::array({k, m});
    } else if (reading() && previous) {
        header["keySignature"sv] = previous->at("keySignature");
    }

    if (gp5) {
        if (flags & 0x10)
            header["repeatAlternative"sv] = int8(writing() ? intAt(header, "repeatAlternative") : 0, false);
        if (flags & 0x03) {
            // Through the header again: members added to it since `ts` was
            // taken may have moved it.
            json& beams = header["timeSignature"sv]["beams"sv];
            // The four beams are collected in a new array because writing still reads the old one
            // element by element; it is replaced only once all four are done.
            json written = json::array();
            for (std::size_t k = 0; k < 4; ++k)
                written.push_back(int8(writing() ? intElement(beams, k) : 0, false));
            beams = std::move(written);
        } else if (reading() && previous) {
            header["timeSignature"sv]["beams"sv] = previous->at("timeSignature").at("beams");
        }
        // A header without a repeat alternative has a filler byte instead, but at a different
        // place: the alternative comes before the beams, the filler after them.
        if (!(flags & 0x10))
            reserved(1);
        json& feel = header["tripletFeel"sv];
        setEnumValue(feel, int8(writing() ? intValue(header.at("tripletFeel")) : 0, false));
    }
    header["number"sv] = index + 1;
}

// The values of all parameters come first, then the durations of those that changed, then one byte
// of flags for all of them. `changed` and `tempoChanged` carry the result of the first step into
// the later ones; reading and writing must agree on them, or the bytes after the values would be
// misread.
void Gp5Stream::mixTableChange(json& change)
{
    const bool gp5 = major == 5;
    if (reading())
        change = templateFor("MixTableChange");

    const int instrument = int8(writing() ? itemValue(change, "instrument") : 0, true);
    if (gp5) {
        // The instrument numbers are in the file even when the instrument does not change. Reading
        // therefore collects them in a separate object and keeps them only when the instrument is
        // 0 or more; writing takes them from the change itself, which must have an "rse" member.
        json numbers = reading() ? templateFor("RSEInstrument") : json();
        json& rse = reading() ? numbers : change.at("rse");
        int32Field(rse, "instrument");
        int32Field(rse, "unknown");
        int32Field(rse, "soundBank");
        if (isV510) {
            int32Field(rse, "effectNumber");
        } else {
            // Two bytes and two filler bytes fill the same four bytes as the 5.10 field.
            rse["effectNumber"sv] = int16(writing() ? intValue(rse.at("effectNumber")) : 0, true);
            reserved(1);
            reserved(1);
        }
        if (reading() && instrument >= 0)
            change["rse"sv] = std::move(numbers);
    }
    if (reading() && instrument >= 0)
        change["instrument"sv] = mixItem(instrument);

    bool changed[6];
    for (int i = 0; i < 6; ++i) {
        const int value = int8(writing() ? itemValue(change, kMixParameters[i]) : 0, true);
        // A parameter is changed when its byte is 0 or more, in both directions:
        // a present item of value -1 is stored as "no change", without the
        // duration byte that reading would not expect.
        changed[i] = value >= 0;
        if (reading() && value >= 0)
            change[kMixParameters[i]] = mixItem(value);
    }

    // The name precedes the tempo in the file, so it is held here until the tempo shows whether it
    // applies; with a tempo of -1 reading drops it.
    std::string tempoName;
    if (gp5)
        tempoName = text(writing() ? change.at("tempoName").get<std::string>() : std::string(), 0, 0);
    const int tempo = int32(writing() ? itemValue(change, "tempo") : 0, true);
    const bool tempoChanged = tempo >= 0;
    if (reading() && tempoChanged) {
        change["tempo"sv] = mixItem(tempo);
        change["tempoName"sv] = tempoName;
    }

    // Only parameters with a value of 0 or more have a duration byte. If just volume and reverb
    // change, two bytes follow here, in the order of the parameter table, and then the tempo's if
    // it changed.
    for (int i = 0; i < 6; ++i) {
        if (!changed[i])
            continue;
        json& item = change[kMixParameters[i]];
        item["duration"sv] = int8(writing() ? intValue(item.at("duration")) : 0, true);
    }
    if (tempoChanged) {
        json& item = change["tempo"sv];
        item["duration"sv] = int8(writing() ? intValue(item.at("duration")) : 0, true);
        if (isV510)
            boolField(change, "hideTempo");
        else if (reading())
            change["hideTempo"sv] = false;
    }

    // GP3 has no such byte, so its items keep the all-tracks flag of their template.
    if (major >= 4) {
        int allTracks = 0;
        if (writing()) {
            // Bit i belongs to parameter i: volume and reverb on all tracks give 0x01 + 0x08 =
            // 0x09. The two bits left over carry the RSE flag and the wah display flag. The tempo
            // has no bit.
            for (int i = 0; i < 6; ++i) {
                if (changed[i] && memberFlag(change.at(kMixParameters[i]), "allTracks"))
                    allTracks |= 1 << i;
            }
            if (memberFlag(change, "useRSE"))
                allTracks |= 0x40;
            if (!isNullOrAbsent(change, "wah") && memberFlag(change.at("wah"), "display"))
                allTracks |= 0x80;
        }
        allTracks = int8(allTracks, false);
        if (reading()) {
            for (int i = 0; i < 6; ++i) {
                if (changed[i])
                    change[kMixParameters[i]]["allTracks"sv] = (allTracks & (1 << i)) != 0;
            }
        }
        if (gp5) {
            // The wah value follows the flag byte, so its object is built only here, from this
            // value and bit 0x80 read just before.
            const int wah = int8(writing() ? itemValue(change, "wah") : 0, true);
            if (reading()) {
                change["useRSE"sv] = (allTracks & 0x40) != 0;
                json effect = templateFor("WahEffect");
                effect["value"sv] = wah;
                effect["display"sv] = (allTracks & 0x80) != 0;
                change["wah"sv] = std::move(effect);
            }
        }
    }
    if (!gp5 && reading()) {
        // Older files have no wah byte; a GP5 file stores "pedal unused" for
        // them, which reads back as this object.
        change["wah"sv] = templateFor("WahEffect");
    }
    if (isV510) {
        // These texts are stored whether or not the instrument changed. Fetched anew from the
        // change, because reading may have moved the collected numbers into it above.
        json& rse = change["rse"sv];
        intByteTextField(rse, "effect");
        intByteTextField(rse, "effectCategory");
    }
}

} // namespace zoza::gp
