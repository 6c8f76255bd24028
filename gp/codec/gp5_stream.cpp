/*
 * Converts scores between JSON objects and the bytes of a GP5 file. The stream methods serve both
 * directions: in writing mode they append the given value to out_, and in reading mode they ignore
 * it and take bytes at position, so a single sequence of calls can describe a layout for both.
 * Nothing in the data names a field, so calls must follow the file's field order exactly. The
 * field methods connect a JSON member to these primitives, and the free functions above them
 * coerce, compare and look up JSON values. Out-of-range values and truncated input fail instead of
 * being clipped.
 */
#include "gp5_stream.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "default_objects.h"
#include "score_limits.h"

namespace zoza::gp {

// Member keys are passed as views: a member already present is found without
// building a key string.
using namespace std::string_view_literals;

namespace {

// Bounds the encoded size of one string in both directions, so a corrupt length is rejected before
// it is used to reserve memory.
constexpr std::int64_t kMaxTextBytes = 1048576;

// Windows-1252 characters of the bytes 0x80..0x9F; 0 marks the five bytes the
// code page leaves undefined.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Produces at most three bytes, so c must stay below 0x10000. Latin-1 bytes and kCp1252High
// entries do. For example, 0x20AC becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Strict UTF-8 decoding: no overlong forms, no surrogates, nothing above
// U+10FFFF. Returns false on the first malformed sequence.
bool decodeUtf8(const std::string& text, std::u32string& out)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    out.clear();
    out.reserve(n);
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        int extra;
        char32_t c;
        // Smallest code point that needs this many bytes. A lower result is an overlong form: C0
        // 80 decodes to 0, which is below 0x80.
        char32_t minimum;
        if ((b & 0xE0) == 0xC0) {
            extra = 1, c = b & 0x1F, minimum = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2, c = b & 0x0F, minimum = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3, c = b & 0x07, minimum = 0x10000;
        } else {
            // A continuation byte in lead position (0x80..0xBF) or a byte from 0xF8 up ends here.
            return false;
        }
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= n || (p[i + k] & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (p[i + k] & 0x3F);
        }
        // Lead bytes F5..F7 pass the mask test above, so the upper bound must be checked on the
        // finished value.
        if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        out.push_back(c);
        i += extra + 1;
    }
    return true;
}

} // namespace

// Coerces a JSON value to int. Null counts as 0, an object stands for its "value" member (followed
// recursively), and integers keep their low 32 bits, so 4294967295 gives -1. Strings and arrays
// raise the library's error.
int intValue(const json& value)
{
    switch (value.type()) {
    case json::value_t::null:
        return 0;
    case json::value_t::object: {
        const json* inner = findMember(value, "value");
        return intValue(inner ? *inner : value.at("value")); // the library's error when there is none
    }
    case json::value_t::boolean:
        return *value.get_ptr<const json::boolean_t*>() ? 1 : 0;
    case json::value_t::number_integer:
        return static_cast<int>(static_cast<std::uint32_t>(*value.get_ptr<const json::number_integer_t*>()));
    case json::value_t::number_unsigned:
        return static_cast<int>(static_cast<std::uint32_t>(*value.get_ptr<const json::number_unsigned_t*>()));
    case json::value_t::number_float: {
        // Fractions are cut towards zero: 2.9 gives 2 and -2.9 gives -2. NaN and the limits must
        // be handled before the cast, because converting a double outside the int range is
        // undefined.
        const double d = std::trunc(*value.get_ptr<const json::number_float_t*>());
        if (std::isnan(d))
            return 0;
        if (d <= static_cast<double>(std::numeric_limits<int>::min()))
            return std::numeric_limits<int>::min();
        if (d >= static_cast<double>(std::numeric_limits<int>::max()))
            return std::numeric_limits<int>::max();
        return static_cast<int>(d);
    }
    default:
        return value.get<int>(); // the library's type error
    }
}

namespace {

#if defined(_MSC_VER)
__forceinline
#else
inline __attribute__((always_inline))
#endif
bool sameChild(const json& a, const json& b, int depth)
{
    using value_t = json::value_t;
    if (a.type() != b.type())
        return a == b; // numbers of different kinds compare by value
    switch (a.type()) {
    case value_t::object:
    case value_t::array:
        // Containers go back through sameValue, which applies the depth limit; scalars are settled
        // here without another call.
        return sameValue(a, b, depth);
    case value_t::string:
        return *a.get_ptr<const json::string_t*>() == *b.get_ptr<const json::string_t*>();
    case value_t::boolean:
        return *a.get_ptr<const json::boolean_t*>() == *b.get_ptr<const json::boolean_t*>();
    case value_t::number_integer:
        return *a.get_ptr<const json::number_integer_t*>() == *b.get_ptr<const json::number_integer_t*>();
    case value_t::null:
        return true;
    default:
        return a == b;
    }
}

} // namespace

// Deep equality with a shortcut for each common type. depth counts the containers already entered
// and grows by one per level.
bool sameValue(const json& a, const json& b, int depth)
{
    // Very deep input is left to the library.
    if (a.type() != b.type() || depth > 100)
        return a == b;
    if (a.is_object()) {
        const json::object_t& x = *a.get_ptr<const json::object_t*>();
        const json::object_t& y = *b.get_ptr<const json::object_t*>();
        if (x.size() != y.size())
            return false;
        // Members are paired by position, so both maps must iterate in the same key order. The
        // size check above keeps j inside y.
        for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) {
            if (!(i->first == j->first) || !sameChild(i->second, j->second, depth + 1))
                return false;
        }
        return true;
    }
    if (a.is_array()) {
        const json::array_t& x = *a.get_ptr<const json::array_t*>();
        const json::array_t& y = *b.get_ptr<const json::array_t*>();
        if (x.size() != y.size())
            return false;
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (!sameChild(x[i], y[i], depth + 1))
                return false;
        }
        return true;
    }
    // Only scalars arrive here, so sameChild cannot call back into this function with the same
    // depth.
    return sameChild(a, b, depth);
}

// Returns a pointer into object, or nullptr when object is not an object or lacks the name. A
// member holding JSON null still gives a valid pointer. The pointer must not outlive the member.
const json* findMember(const json& object, std::string_view name)
{
    if (!object.is_object())
        return nullptr;
    // The member map itself: the library's iterators cost more than the look-up.
    const json::object_t& members = object.get_ref<const json::object_t&>();
    const auto it = members.find(name);
    return it == members.end() ? nullptr : &it->second;
}

// A missing member and a null one both give 0, but a member that is an object without "value"
// still throws.
int intAt(const json& object, std::string_view name)
{
    const json* member = findMember(object, name);
    return member ? intValue(*member) : 0;
}

// Counterpart of intValue: an object keeps its other members and only "value" changes, while
// anything else, null included, is replaced by the plain number.
void setEnumValue(json& enumObject, int value)
{
    if (enumObject.is_object())
        enumObject["value"sv] = value;
    else
        enumObject = value;
}

// Unlike intAt, this treats a missing member as an error. Null reads as false, and numbers are not
// accepted as flags.
bool memberFlag(const json& object, std::string_view name)
{
    const json* found = findMember(object, name);
    const json& member = found ? *found : object.at(name); // the library's error when there is none
    if (member.is_boolean())
        return *member.get_ptr<const json::boolean_t*>();
    if (member.is_null())
        return false;
    return member.get<bool>(); // the library's type error
}

// Writes every member of the table, so cleared bits become an explicit false. flagsFromMembers
// depends on that, since it throws on a missing member. Bits of flags outside the table leave no
// trace in the object.
void applyFlagBits(json& object, int flags, FlagTable table)
{
    for (const FlagBit& bit : table)
        object[std::string_view(bit.member)] = (flags & bit.mask) != 0;
}

int flagsFromMembers(const json& object, FlagTable table)
{
    int flags = 0;
    for (const FlagBit& bit : table) {
        if (memberFlag(object, bit.member))
            flags |= bit.mask;
    }
    return flags;
}

// An accidental of 100 asks for the spelling to be derived from number: 10 is a black key, so it
// becomes natural 9 with accidental 1 and value 10. With any other accidental, number is already
// the natural: 9 with 1 also gives value 10.
json gp5PitchClass(int number, int accidental, const std::string& intonation)
{
    static constexpr int kBlackKeys[12] = {0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0};
    // The second modulo folds negative numbers too: -1 becomes 11.
    const int n = ((number % 12) + 12) % 12;
    int natural = n;
    if (accidental == 100) {
        accidental = kBlackKeys[n];
        natural = ((n - accidental) % 12 + 12) % 12;
    }
    json pitch = templateFor("PitchClass");
    pitch["just"sv] = natural;
    pitch["accidental"sv] = accidental;
    // Not folded back into 0..11: natural 0 with accidental -1 gives -1.
    pitch["value"sv] = static_cast<std::int64_t>(natural) + accidental;
    pitch["intonation"sv] = !intonation.empty() ? intonation : (accidental == -1 ? "flat" : "sharp");
    return pitch;
}

Gp5Stream::Gp5Stream(Mode m) : mode(m)
{
    for (auto& voice : lastFrets)
        voice.fill(-1);
}

Gp5Stream Gp5Stream::reader(const QByteArray& input)
{
    Gp5Stream stream(Mode::Read);
    // QByteArray shares its data implicitly, so this assignment copies no bytes.
    stream.bytes = input;
    return stream;
}

Gp5Stream Gp5Stream::writer()
{
    Gp5Stream stream(Mode::Write);
    stream.out_.reserve(std::size_t(1) << 16);
    return stream;
}

// Moves one little-endian integer of 1, 2 or 4 bytes. Writing 258 with width 4 gives 02 01 00 00.
int Gp5Stream::integer(std::int64_t value, int width, bool isSigned)
{
    require(width == 1 || width == 2 || width == 4, "Invalid integer width");
    const int bits = 8 * width;
    if (writing()) {
        std::int64_t low;
        std::int64_t high;
        if (width == 4) {
            low = isSigned ? std::numeric_limits<std::int32_t>::min() : 0;
            // The unsigned case stops at the int32 maximum as well, so the returned int always
            // holds the value written.
            high = std::numeric_limits<std::int32_t>::max();
        } else if (isSigned) {
            low = -(std::int64_t(1) << (bits - 1));
            high = (std::int64_t(1) << (bits - 1)) - 1;
        } else {
            low = 0;
            high = (std::int64_t(1) << bits) - 1;
        }
        require(value >= low && value <= high, "GP5 integer is outside the format range");
        // The unsigned conversion yields the two's complement pattern, so -2 with width 1 is
        // written as FE.
        const auto pattern = static_cast<std::uint64_t>(value);
        char out[4] = {};
        for (int i = 0; i < width; ++i)
            out[i] = static_cast<char>((pattern >> (8 * i)) & 0xFF);
        out_.append(out, static_cast<std::size_t>(width));
        return static_cast<int>(value);
    }
    // The full width is checked before anything is consumed, so a failed read leaves position
    // where it was.
    if (position + width > bytes.size())
        fail(bytes.isEmpty() ? ReadFailureKind::Empty : ReadFailureKind::CutShort,
             "Truncated Zororo Pro file at byte " + std::to_string(position));
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + position;
    std::uint32_t pattern = 0;
    for (int i = 0; i < width; ++i)
        pattern |= std::uint32_t(p[i]) << (8 * i);
    position += width;
    // Four bytes are always read as signed, whatever isSigned says. Returning here also keeps the
    // shift by bits below from reaching 32, which would be undefined.
    if (width == 4)
        return static_cast<std::int32_t>(pattern);
    // Sign extension by subtraction: FE with width 1 is 254 - 256 = -2.
    if (isSigned && (pattern & (1u << (bits - 1))))
        return static_cast<int>(pattern) - (1 << bits);
    return static_cast<int>(pattern);
}

int Gp5Stream::count(std::int64_t value, unsigned limit)
{
    const int result = int32(value, true);
    // The cast turns a negative count into a huge one, so a single comparison rejects both -1 and
    // values above limit.
    require(static_cast<std::uint32_t>(result) <= limit, "Zororo Pro count exceeds limit");
    return result;
}

void Gp5Stream::reserved(std::int64_t n)
{
    // Reserved bytes lie inside the file, which is at most maxScoreFileBytes long.
    require(n >= 0 && n <= maxScoreFileBytes, "Invalid reserved length");
    if (writing()) {
        out_.append(static_cast<std::size_t>(n), '\0');
        return;
    }
    // The skipped bytes are not examined, and writing emits zeros, so nonzero content here does
    // not survive reading and writing again.
    require(position + n <= bytes.size(), ReadFailureKind::CutShort, "Truncated reserved data");
    position += n;
}

// Layout 0 stores an int32 of length + 1, a length byte and the characters; layout 1 a length byte
// and a field padded to fixedSize; layout 2 an int32 length and the characters. "Am" in layout 0
// is 03 00 00 00 02 41 6D. JSON holds UTF-8 and the file Windows-1252, so lengths count encoded
// bytes. fixedSize matters only to layout 1.
std::string Gp5Stream::text(const std::string& value, int layout, int fixedSize)
{
    if (writing()) {
        std::u32string chars;
        require(decodeUtf8(value, chars), "Invalid UTF-8 score text");
        std::string encoded;
        encoded.reserve(chars.size());
        for (const char32_t c : chars) {
            // These code points equal their Windows-1252 bytes. U+0080..U+009F are left out
            // because the code page uses those bytes for other characters, so they end in the
            // error below.
            if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
                encoded.push_back(static_cast<char>(c));
                continue;
            }
            int found = -1;
            if (c > 0xFF && c <= 0xFFFF) {
                for (int i = 0; i < 32; ++i) {
                    if (kCp1252High[i] != 0 && kCp1252High[i] == c) {
                        // The table index gives the byte: 0x20AC stands at index 0 and is written
                        // as 0x80.
                        found = 0x80 + i;
                        break;
                    }
                }
            }
            require(found >= 0, "GP5 text cannot represent this character (Windows-1252)");
            encoded.push_back(static_cast<char>(found));
        }
        const auto length = static_cast<std::int64_t>(encoded.size());
        require(length <= kMaxTextBytes, "Score string exceeds limit");
        if (layout == 2) {
            int32(length, true);
            out_.append(encoded.data(), static_cast<std::size_t>(length));
        } else if (layout == 1) {
            require(length <= fixedSize, "GP5 string would be truncated");
            int8(length, false);
            out_.append(encoded.data(), static_cast<std::size_t>(length));
            reserved(fixedSize - length);
        } else {
            require(length <= 255, "GP5 string would be truncated");
            int32(length + 1, true);
            int8(length, false);
            out_.append(encoded.data(), static_cast<std::size_t>(length));
        }
        return value;
    }

    std::int64_t fieldSize;
    if (layout == 0)
        fieldSize = static_cast<std::int64_t>(int32(0, true)) - 1;
    else if (layout == 2)
        fieldSize = int32(0, true);
    else
        fieldSize = fixedSize;
    require(fieldSize >= 0 && fieldSize <= kMaxTextBytes, "Invalid score string length");
    std::int64_t length = fieldSize;
    if (layout != 2) {
        length = int8(0, false);
        require(length <= fieldSize, "Invalid packed string length");
    }
    // The whole field must be present, not just the characters in use.
    require(position + fieldSize <= bytes.size(), ReadFailureKind::CutShort, "Truncated score string");
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + position;
    std::string result;
    result.reserve(static_cast<std::size_t>(length));
    for (std::int64_t i = 0; i < length; ++i) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            result.push_back(static_cast<char>(b));
        } else if (b >= 0xA0) {
            appendUtf8(result, b);
        } else {
            const char16_t c = kCp1252High[b - 0x80];
            require(c != 0, "Invalid Windows-1252 text in score");
            appendUtf8(result, c);
        }
    }
    // Advances by the field size, not the text length, to skip the padding: a 3-character text in
    // a 30-byte field still consumes all 30.
    position += fieldSize;
    return result;
}

// Moves the bit pattern of the double, lowest byte first, so 1.0 is six zero bytes, then F0 3F.
// NaN and infinities are refused in both directions.
double Gp5Stream::float64(double value)
{
    if (writing()) {
        require(std::isfinite(value), "Invalid floating point value");
        std::uint64_t pattern;
        std::memcpy(&pattern, &value, sizeof pattern);
        for (int i = 0; i < 8; ++i)
            int8((pattern >> (8 * i)) & 0xFF, false);
        return value;
    }
    std::uint64_t pattern = 0;
    for (int i = 0; i < 8; ++i)
        pattern |= std::uint64_t(static_cast<unsigned>(int8(0, false))) << (8 * i);
    double result;
    std::memcpy(&result, &pattern, sizeof result);
    require(std::isfinite(result), "Invalid floating point value");
    return result;
}

// Reading creates a missing member so the caller can fill it. Writing must not add members, so a
// missing one, or a null object, yields the shared absent_ instead.
json& Gp5Stream::slot(json& object, std::string_view key)
{
    if (reading() || !(object.is_object() || object.is_null()))
        return object[key]; // writing: the library's type error for other values
    if (object.is_object()) {
        json::object_t& members = object.get_ref<json::object_t&>();
        const auto it = members.find(key);
        if (it != members.end())
            return it->second;
    }
    // Reset on each miss, because a caller may have assigned through the reference. An earlier
    // reference to absent_ therefore sees null again after this.
    absent_ = nullptr;
    return absent_;
}

// Consumes the beat only on an exact match; otherwise position stays put and the caller can parse
// the same bytes normally. When writing it does nothing and returns false.
bool Gp5Stream::skipEmptyVoiceBeat()
{
    // Flags with only the status, status 0, a quarter, no notes, and from
    // version 5 on a display word of 0.
    static constexpr unsigned char kEmptyBeat[6] = {0x40, 0, 0, 0, 0, 0};
    const qsizetype length = major == 5 ? 6 : 4;
    if (!reading() || position + length > bytes.size()
        || std::memcmp(bytes.constData() + position, kEmptyBeat, static_cast<std::size_t>(length)) != 0)
        return false;
    position += length;
    return true;
}

// Any nonzero byte reads as true. When writing, null counts as false, but a missing member throws.
bool Gp5Stream::boolField(json& object, const char* name)
{
    int byte = 0;
    if (writing()) {
        const json& member = object.at(name);
        byte = !member.is_null() && member.get<bool>() ? 1 : 0;
    }
    const bool result = int8(byte, false) != 0;
    // With inPlace_ set, writing leaves the object untouched. Without it the result is stored
    // back, which turns a null member into false.
    if (reading() || !inPlace_)
        object[std::string_view(name)] = result;
    return result;
}

std::string Gp5Stream::textField(json& object, const char* name, int layout, int fixedSize)
{
    // Returns before the store at the end, so the object stays unchanged. Unlike boolField, a null
    // member is an error here, because it cannot be converted to a string.
    if (writing() && inPlace_)
        return text(object.at(name).get<std::string>(), layout, fixedSize);
    std::string value;
    if (writing())
        value = object.at(name).get<std::string>();
    std::string result = text(value, layout, fixedSize);
    object[std::string_view(name)] = result;
    return result;
}

// intValue also accepts wrapped enums when writing. Unless inPlace_ is set, the store then
// replaces the wrapper: {"value": 3} becomes plain 3.
int Gp5Stream::int32Field(json& object, const char* name)
{
    const int result = int32(writing() ? intValue(object.at(name)) : 0, true);
    if (reading() || !inPlace_)
        object[std::string_view(name)] = result;
    return result;
}

// isSigned sets both the range accepted in writing and the meaning in reading: the byte FF is -1
// when signed and 255 otherwise.
int Gp5Stream::int8Field(json& object, const char* name, bool isSigned)
{
    const int result = int8(writing() ? intValue(object.at(name)) : 0, isSigned);
    if (reading() || !inPlace_)
        object[std::string_view(name)] = result;
    return result;
}

} // namespace zoza::gp
