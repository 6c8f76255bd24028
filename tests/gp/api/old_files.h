#pragma once

// Hand-built GP3 and GP4 files that exercise the read-only paths of the
// older versions, and a GP5.10 file from our encoder.

#include "fixtures.h"
#include "library.h"

namespace zoza::test {

// A GP3 new-layout chord: C minor, one barre.
inline Bytes gp3Chord()
{
    Bytes b;
    b.bytes({1, 1, 0, 0, 0}).i32(0).i32(1).i32(2).i32(0).i32(0).u8(0).text1("Cm", 22).i32(0).i32(0).i32(0).i32(1);
    for (int fret : {1, 1, 2, 3, 3, 1})
        b.i32(fret);
    b.i32(1).i32(1).i32(0).i32(1).i32(0).i32(6).i32(0).bytes({1, 1, 1, 1, 1, 1, 1}).u8(0);
    return b;
}

// Three bars (repeat open, first ending, second ending), a guitar and a drum
// track on channel 10; a chord, a mix-table change, an artificial harmonic, a
// dead grace note, a tied note, beats to merge and a rest.
inline QByteArray gp3File()
{
    Bytes b = oldPrelude(3, "FICHIER ZORORO PRO v3.00", 1);
    b.i32(3).i32(2);
    b.bytes({0x07, 4, 4}).bytes({0x18, 1, 1}).bytes({0x10, 2});
    b.append(oldTrack("Guitar", 1).data).append(oldTrack("Drums", 10).data);
    // Bar 1, guitar.
    b.i32(2);
    b.bytes({0x1A, 0}).append(gp3Chord().data).u8(0x08);
    b.bytes({30, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}).i32(100).u8(0);
    b.bytes({0x40, 0x28, 1, 5, 0x10, 0xFF, 6, 1, 0});
    b.bytes({0x00, 0, 0x40, 0x20, 2, 0});
    // Bar 1, drums.
    b.i32(1).bytes({0x00, 0, 0x40, 0x20, 1, 36});
    // Bar 2: an empty beat followed by one at the same time; no drums.
    b.i32(2).bytes({0x40, 0, 0, 0x10, 0x20, 1, 7}).bytes({0x00, 0, 0x40, 0x20, 1, 3});
    b.i32(0);
    // Bar 3: a rest.
    b.i32(1).bytes({0x40, 2, 0, 0});
    b.i32(0);
    return b.data;
}

// One 3/4 bar: a stroke with pick stroke, a slide and a harmonic of type 15, a
// mix-table change with the all-tracks byte, a triplet.
inline QByteArray gp406File()
{
    Bytes b = oldPrelude(4, "FICHIER ZORORO PRO v4.06");
    b.i32(1).i32(1);
    b.bytes({0x03, 3, 4});
    b.append(oldTrack("Lead", 1, 0xF0).data);
    b.i32(3);
    b.bytes({0x08, 0, 0x40, 0x02, 0, 4, 1, 0x60});
    b.bytes({0x28, 1, 2, 0x00, 0x18, 2, 15});
    b.bytes({0x20, 1, 12});
    b.bytes({0x10, 0, 0xFF, 8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}).i32(-1).bytes({2, 0x01, 0x00});
    b.bytes({0x20, 1}).i32(3).bytes({0x40, 0x20, 1, 0});
    return b.data;
}

inline QByteArray gp510File()
{
    return gp::encode(makeDocument(3, 2));
}

} // namespace zoza::test
