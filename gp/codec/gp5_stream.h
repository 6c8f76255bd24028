#pragma once

// The byte layer of the one Zororo Pro 3/4/5 codec. A stream either reads a
// whole file held in memory or appends to an output buffer. Every primitive is
// symmetric: it takes the value to write and returns a value; writing checks,
// encodes, appends and returns the given value, reading ignores it and returns
// what it decoded. The block functions are therefore written once for both
// directions, so the layout that is written is by construction the layout that
// is read.

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "read_failure.h"
#include "require.h"
#include "zoza_json.h"
#include <QByteArray>

namespace zoza::gp {

using json = zoza::Json;

// The integer reading of a JSON value shared by the codec: null 0, an object
// its "value" (strictly), a boolean 0 or 1, an integer its low 32 bits, a
// floating-point number truncated toward zero; strings and arrays raise the
// JSON library's type error.
int intValue(const json& value);

// The member's intValue, or 0 when the value is not an object or lacks it.
int intAt(const json& object, std::string_view name);

// The JSON library's equality (a == b), walking both trees directly: the
// library compares every value through a dispatch on both kinds, which is
// most of comparing a score with another or a value with its default.
// Values that are not containers are compared where they stand. `depth` is
// how deep the values lie; below 100 levels the library compares.
bool sameValue(const json& a, const json& b, int depth = 0);

// The member when the value is an object that has it, else nullptr.
const json* findMember(const json& object, std::string_view name);

// A (member name, bit mask) pair of a flag byte.
struct FlagBit {
    const char* member;
    int mask;
};
using FlagTable = std::initializer_list<FlagBit>;

// Sets an enumeration object's "value"; a value that is not an object (a plain
// integer in a hand-made document) is replaced by the integer.
void setEnumValue(json& enumObject, int value);
void applyFlagBits(json& object, int flags, FlagTable table);
int flagsFromMembers(const json& object, FlagTable table);
// The member read strictly: null false, a boolean itself, else the JSON
// library's type error.
bool memberFlag(const json& object, std::string_view name);

// GP5 stores only a tuplet's first number and implies its second: 3 gives 2;
// 5, 6 and 7 give 4; 9 to 13 give 8. 0 for a first number it cannot store.
int gp5TupletTimes(int enters);

// The longest chord name the GP5 chord block holds.
inline constexpr int kGp5ChordNameLength = 22;

// A "PitchClass" object; the accidental 100 asks for the spelling of the table
// (black keys as a natural note plus a sharp).
json gp5PitchClass(int number, int accidental, const std::string& intonation);

class Gp5Stream {
public:
    enum class Mode : std::uint8_t { Read = 0, Write = 1 };

    Mode mode;
    std::int32_t major = 5;
    bool isV510 = false;
    bool versionKnown = false; // reading: the version header named a known format
    QByteArray bytes; // the file being read
    std::int64_t position = 0;
    std::uint64_t beatCount = 0;
    std::uint64_t noteCount = 0;
    std::array<std::array<std::int32_t, 8>, 2> lastFrets;
    // Reading: when set, every measure read goes here (track, bar, measure),
    // in file order, instead of into its track, which keeps its measures empty.
    std::function<void(std::size_t, std::size_t, json&&)> measureSink;

    static Gp5Stream reader(const QByteArray& input);
    static Gp5Stream writer();

    bool reading() const { return mode == Mode::Read; }
    bool writing() const { return mode == Mode::Write; }
    // What writing has written so far.
    QByteArray written() const { return QByteArray(out_.data(), static_cast<qsizetype>(out_.size())); }

    // Primitives. Values to write are taken as 64-bit numbers so that callers
    // may pass sums without overflowing; the range test is the field's.
    int integer(std::int64_t value, int width, bool isSigned);
    int int8(std::int64_t value, bool isSigned) { return integer(value, 1, isSigned); }
    int int16(std::int64_t value, bool isSigned) { return integer(value, 2, isSigned); }
    int int32(std::int64_t value, bool isSigned) { return integer(value, 4, isSigned); }
    int count(std::int64_t value, unsigned limit);
    void reserved(std::int64_t n);
    std::string text(const std::string& value, int layout, int fixedSize);
    // Eight bytes of an IEEE 754 double, least significant first; it must be finite.
    double float64(double value);

    // Binders of a primitive to a member of an object. Reading stores what it
    // read in the member. Writing stores the normal form of what it wrote
    // there (the pass's own copy of a header or track is normalised), except
    // inside a beat, which is written in place and left as it is.
    bool boolField(json& object, const char* name);
    std::string textField(json& object, const char* name, int layout, int fixedSize);
    std::string intByteTextField(json& object, const char* name) { return textField(object, name, 0, 0); }
    int int32Field(json& object, const char* name);
    int int8Field(json& object, const char* name, bool isSigned);

    // The member `key` of `object`, for a block to bind. Reading adds it when
    // it is absent (the object is being built). Writing never changes the
    // object: an absent member of an object (or any member of null) is given
    // as a null value of the stream's own, which the block only reads.
    json& slot(json& object, std::string_view key);

    // Reading: when the next bytes are the one empty beat that stands for an
    // empty voice (a default beat of status 0, as writing makes it), passes
    // over them and returns true.
    bool skipEmptyVoiceBeat();

    // Blocks.
    // Reading fills `song` (a copy of the "Song" default object) and returns
    // the score document. Writing reads the document's song `source` in
    // place: `song` is the pass's own copy of the song's members without
    // "measureHeaders" and "tracks"; the headers, tracks and measures are each
    // copied alone (without their measures or voices) while they are written.
    // Beats and notes are written where they stand: in the writing direction
    // the beat, note and effect blocks only read the values they are given
    // (those are the caller's, passed without const), and the few blocks that
    // normalise what they write (chords, mix table changes) get a copy.
    json song(json& song, const json* source = nullptr);
    void track(json& track, std::vector<json>& channels, int index);
    void rseEqualizer(json& equalizer, int bandCount);
    void measureHeader(json& header, const json* previous, int index);
    void mixTableChange(json& change);
    void beat(json& beat, int voice, std::int64_t start, const json& track);
    void beatEffect(json& effect, json& noteEffect);
    void bendEffect(json& bend);
    void graceEffect(json& grace);
    void harmonic(json& harmonic, int pitch);
    void chord(json& chord, int stringCount);

private:
    explicit Gp5Stream(Mode m);
    void note(json& note, const json& track, int voice, int string);
    void noteEffects(json& note, json& effect, const json& track, int string);
    void channelRecords(const json& song, std::vector<json>& channels);

    json absent_; // stays null: what slot() gives for a member a written object lacks
    std::string out_; // written bytes: appended a few at a time, which a QByteArray does slowly
    bool inPlace_ = false; // writing a beat of the caller's: the binders store nothing
};

} // namespace zoza::gp
