/*
 * Checks that score.gpif is found and cut out of a GPX sector container, plain (BCFS) or packed
 * (BCFZ). The fixture builds images from entry and data sectors, packs them or writes single bit
 * fields, and the results go to unpackContainer, which returns the image without its four magic
 * bytes, or to extractScoreGpif, which also reads the file entries. Sector numbers in the
 * hand-made images count from 1, since sector 0 is the zero sector that bcfsImage puts in front.
 * Faults are told apart by their exact messages.
 */
#include "gpif_fixture.h"

#include "internal/gpx_container.h"

#include <gtest/gtest.h>

using namespace fixture;
namespace gpx = zoza::gp::gpx;

namespace {

// Runs the whole path, so it reports faults of unpacking as well as of the file entries. An empty
// string means that nothing was thrown.
std::string errorOf(const QByteArray& input)
{
    try {
        gpx::extractScoreGpif(input);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return {};
}

// Stops after unpacking, so an error seen here cannot come from the search for the score.
std::string unpackError(const QByteArray& input)
{
    try {
        gpx::unpackContainer(input);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return {};
}

QByteArray sampleScore(int size)
{
    // The numbers 0 to 96 with their spaces repeat every 281 bytes, which gives the packer
    // material for back-references. As 4,096 is no multiple of 281, neighbouring sectors differ
    // and a swapped or repeated one would show. The last number may overshoot the size, hence the
    // final cut.
    QByteArray data;
    for (int i = 0; data.size() < size; ++i)
        data.append(QByteArray::number(i % 97)).append(' ');
    return data.left(size);
}

} // namespace

TEST(GpxContainer, PlainContainerGivesTheScoreAcrossSectors)
{
    const QByteArray score = sampleScore(9000); // three sectors, the last partly used
    const QByteArray other = sampleScore(100);
    const QByteArray file = bcfsWithFiles({{"misc.xml", other}, {"score.gpif", score}});
    EXPECT_EQ(gpx::unpackContainer(file), file.mid(4));
    EXPECT_EQ(gpx::extractScoreGpif(file), score);
}

TEST(GpxContainer, PackedContainerRoundTripsThroughLiteralsAndReferences)
{
    const QByteArray score = sampleScore(6000);
    const QByteArray image = bcfsWithFiles({{"score.gpif", score}});
    const QByteArray packed = bcfzPack(image);
    // A literal run of three bytes takes 27 bits for 24 bits of data, so literals alone could
    // never make the image smaller.
    ASSERT_LT(packed.size(), image.size() / 2); // the references really ran
    EXPECT_EQ(gpx::unpackContainer(packed), image.mid(4));
    EXPECT_EQ(gpx::extractScoreGpif(packed), score);
}

TEST(GpxContainer, NameWithFolderBackslashAndCapitalsIsTheScore)
{
    const QByteArray score = sampleScore(10);
    // Only the last part of the path is compared, with a backslash as separator and letter case
    // ignored. The next check shows that the whole name must match, not just its beginning.
    EXPECT_EQ(gpx::extractScoreGpif(bcfsWithFiles({{"Content\\SCORE.GPIF", score}})), score);
    EXPECT_EQ(errorOf(bcfsWithFiles({{"score.gpifx", score}})), "This GPX file does not contain score.gpif");
}

TEST(GpxContainer, DeclaredSizeLimits)
{
    // The declared size includes the four magic bytes, so 3 is too small. The upper case is one
    // byte over 128 MB, and both are refused with no stream behind the header. The five-byte input
    // ends inside the header's size field.
    EXPECT_EQ(unpackError(bcfzHeader(3)), "Invalid GPX decompressed size");
    EXPECT_EQ(unpackError(bcfzHeader(134217729)), "Invalid GPX decompressed size");
    EXPECT_EQ(unpackError(QByteArray("BCFZ\x04", 5)), "Truncated GPX filesystem");
    EXPECT_EQ(unpackError("PK\x03\x04 nothing"), "Unsupported GPX container");

    // Declared size 4 decodes just the magic: an empty image without a score.
    BitWriter bits;
    bits.literal("BCF");
    bits.literal("S");
    EXPECT_EQ(gpx::unpackContainer(bcfzHeader(4) + bits.bytes()), QByteArray());
    EXPECT_EQ(errorOf(bcfzHeader(4) + bits.bytes()), "This GPX file does not contain score.gpif");
}

TEST(GpxContainer, HandMadeStreams)
{
    {
        // An empty literal run is valid; offset 3 with length 10 copies 3 bytes.
        BitWriter bits;
        bits.literal("");
        bits.literal("BCF");
        bits.literal("S");
        bits.literal("abc");
        // The length 10 needs a word size of 4 bits, as three bits reach only 7. Offset 3 points
        // at "abc", and the copy stops at the end of what was already written, so the output is 4
        // + 3 + 3 = 10 bytes, just as declared.
        bits.reference(4, 3, 10);
        EXPECT_EQ(gpx::unpackContainer(bcfzHeader(10) + bits.bytes()), QByteArray("abcabc"));
    }
    struct Case
    {
        const char* name;
        void (*write)(BitWriter&);
        std::uint32_t declared;
        const char* message;
    };
    // In the second case three bytes are out and offset 4 would start one byte before them. In the
    // last, three of eight declared bytes arrive before the bits run out.
    const Case cases[] = {
        {"word size 0", [](BitWriter& b) { b.literal("BCF"); b.reference(0, 0, 0); }, 8,
         "Invalid GPX compressed back-reference"},
        {"reaches before the start", [](BitWriter& b) { b.literal("BCF"); b.reference(3, 4, 1); }, 8,
         "Invalid GPX compressed back-reference"},
        {"not a file system", [](BitWriter& b) { b.literal("BCF"); b.literal("X"); }, 4,
         "Invalid decompressed GPX filesystem"},
        {"bits end early", [](BitWriter& b) { b.literal("BCF"); }, 8, "Truncated GPX compressed data"},
    };
    for (const Case& c : cases) {
        BitWriter bits;
        c.write(bits);
        EXPECT_EQ(unpackError(bcfzHeader(c.declared) + bits.bytes()), c.message) << c.name;
    }
}

TEST(GpxContainer, LastItemPastTheDeclaredSizeIsCutThere)
{
    // Packed by a writer that runs one byte past the image in its last literal run.
    const QByteArray score = sampleScore(700);
    const QByteArray image = bcfsWithFiles({{"score.gpif", score}});
    EXPECT_EQ(gpx::extractScoreGpif(bcfzPack(image, 1)), score);

    struct Case
    {
        const char* name;
        void (*write)(BitWriter&);
        std::uint32_t declared;
        const char* image;
    };
    // Output stops at the declared size even in the middle of an item. In the back-reference case
    // "BCFS" is copied after itself, but a size of 6 keeps only "BC" of the copy.
    const Case cases[] = {
        {"literal run two bytes past", [](BitWriter& b) { b.literal("BCF"); b.literal("SAB"); }, 5, "A"},
        {"back-reference past", [](BitWriter& b) { b.literal("BCF"); b.literal("S"); b.reference(3, 4, 4); }, 6,
         "BC"},
        {"bits end inside the byte past",
         [](BitWriter& b) {
             b.literal("BCF");
             b.literal("S");
             b.bit(0);
             // The run announces two bytes but just one is written. The first completes the
             // declared five bytes, so the missing second one must not count as truncation.
             b.lowFirst(2, 2);
             b.highFirst('A', 8); // 49 bits: the stream's seven bytes end inside the second byte
         },
         5, "A"},
    };
    for (const Case& c : cases) {
        BitWriter bits;
        c.write(bits);
        EXPECT_EQ(gpx::unpackContainer(bcfzHeader(c.declared) + bits.bytes()), QByteArray(c.image)) << c.name;
    }
}

TEST(GpxContainer, MissingFinalByteOfWholeSectorsIsAZero)
{
    const QByteArray image = bcfsWithFiles({{"score.gpif", sampleScore(50)}});
    // These two conditions make the missing byte recoverable: the size is a whole number of
    // sectors after the magic, and the byte lost is a zero, so the unpacked image can equal the
    // original.
    ASSERT_EQ((image.size() - 4) % 4096, 0);
    ASSERT_EQ(image.back(), '\0');
    EXPECT_EQ(gpx::unpackContainer(bcfzPack(image, -1)), image.mid(4));

    // Two bytes short, or one byte short of a size that is no whole number of sectors.
    QByteArray twoShort = bcfzPack(image.left(image.size() - 1), -1);
    // The packer declared one byte less than the image and stopped one byte before that. Writing
    // the full size into the header makes the stream two bytes short.
    twoShort.replace(4, 4, bcfzHeader(std::uint32_t(image.size())).mid(4));
    EXPECT_EQ(unpackError(twoShort), "Truncated GPX compressed data");
    const QByteArray odd = image.left(image.size() - 10);
    EXPECT_EQ(unpackError(bcfzPack(odd, -1)), "Truncated GPX compressed data");
}

TEST(GpxContainer, FileEntryChecks)
{
    const QByteArray data = dataSector("<GPIF/>");
    struct Case
    {
        const char* name;
        QByteArray image;
        const char* message;
    };
    // The data "<GPIF/>" is 7 bytes long and sits in sector 2, after the entry in sector 1. A size
    // of 5,000 needs two sectors, but its entry lists one. The broken x.bin shows that entries of
    // other files are checked too, even when the score itself is sound. An image shorter than one
    // sector is not an error of its own; it just holds no score.
    const Case cases[] = {
        {"missing sector", bcfsImage({entrySector("score.gpif", 7, {9})}), "GPX file references a missing sector"},
        {"too big", bcfsImage({entrySector("score.gpif", 134217729, {2}), data}),
         "GPX embedded file exceeds 128 MB limit"},
        {"no terminating zero", bcfsImage({entrySector("score.gpif", 7, {2}, false), data}),
         "Incomplete GPX file sector table"},
        {"too few sectors", bcfsImage({entrySector("score.gpif", 5000, {2}), data}),
         "Incomplete GPX file sector table"},
        {"empty score", bcfsImage({entrySector("score.gpif", 0, {})}), "Empty GPX score.gpif"},
        {"two scores", bcfsImage({entrySector("score.gpif", 7, {2}), data, entrySector("a/score.gpif", 7, {2})}),
         "Multiple score.gpif files in GPX container"},
        {"broken other file", bcfsImage({entrySector("score.gpif", 7, {2}), data, entrySector("x.bin", 7, {40})}),
         "GPX file references a missing sector"},
        {"truncated entry", bcfsImage({}) + entrySector("score.gpif", 7, {1}).left(200),
         "Truncated GPX file entry"},
        {"short image", QByteArray("BCFS") + QByteArray(4095, '\0'), "This GPX file does not contain score.gpif"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf(c.image), c.message) << c.name;
}

TEST(GpxContainer, SectorListEndsWithAZeroInItsLastSlot)
{
    // 986 data sectors leave only the entry's final slot for the ending zero.
    const QByteArray score(986 * 4096, 'x');
    // The score fills its last sector completely, so a reader that dropped the last listed sector
    // would come up short.
    EXPECT_EQ(gpx::extractScoreGpif(bcfsWithFiles({{"score.gpif", score}})), score);
}

TEST(GpxContainer, DataSectorsAfterTheEntryAreNeverEntries)
{
    // The score's data sector begins with the value 2 and a plausible name;
    // read as an entry it would be a second score.
    QByteArray payload = entrySector("score.gpif", 7, {2}).left(4096);
    const QByteArray image = bcfsImage({entrySector("score.gpif", 4096, {2}), payload});
    // If the scan read sector 2 as an entry, the result would be the error for multiple scores
    // instead of the payload.
    EXPECT_EQ(gpx::extractScoreGpif(image), payload);

    // Data sectors before the entry do not move the scan back.
    const QByteArray before = bcfsImage({dataSector("<GPIF/>"), entrySector("score.gpif", 7, {1})});
    EXPECT_EQ(gpx::extractScoreGpif(before), QByteArray("<GPIF/>"));
}

TEST(GpxContainer, InputOverTheLimitIsRefused)
{
    QByteArray big("BCFS");
    // One byte over the limit, with valid magic so that the container type is not what fails.
    // resize() leaves the added bytes uninitialised, so the outcome must not depend on them.
    big.resize(134217729);
    EXPECT_EQ(unpackError(big), "GPX file exceeds 128 MB limit");
}
