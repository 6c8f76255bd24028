/*
 * Functions return byte strings that are joined from the inside out: a Track collects events,
 * chunk() puts their measured length in front, and file() writes a header before the chunks.
 * Values go in unchecked, so a test can also build input that the reader has to refuse.
 */
#pragma once

// A small builder of Standard MIDI File bytes for the reader's tests.

#include <QByteArray>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace miditest {

// Bytes above the requested count are dropped: 500000 in 3 bytes gives 07 A1 20.
inline QByteArray bigEndian(uint32_t value, int bytes)
{
    QByteArray out;
    for (int i = bytes - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xFF));
    return out;
}

// Built from the last byte backwards, seven bits at a time; every byte but the last carries bit 7.
// 480 becomes 83 60, and 0 still gives one byte.
inline QByteArray vlq(uint32_t value)
{
    QByteArray out;
    out.prepend(char(value & 0x7F));
    while (value >>= 7)
        out.prepend(char(0x80 | (value & 0x7F)));
    return out;
}

inline QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// The event data of one track chunk.
struct Track {
    QByteArray data;

    // Each call appends and returns the same Track, so calls chain in file order.
    Track& raw(const QByteArray& b) { data += b; return *this; }
    Track& event(uint32_t delta, std::initializer_list<int> b) { data += vlq(delta) + bytes(b); return *this; }
    Track& on(uint32_t delta, int ch, int key, int vel = 100) { return event(delta, {0x90 | ch, key, vel}); }
    Track& off(uint32_t delta, int ch, int key) { return event(delta, {0x80 | ch, key, 0}); }
    Track& program(uint32_t delta, int ch, int p) { return event(delta, {0xC0 | ch, p}); }
    Track& control(uint32_t delta, int ch, int c, int v) { return event(delta, {0xB0 | ch, c, v}); }
    Track& meta(uint32_t delta, int type, const QByteArray& payload)
    {
        data += vlq(delta) + bytes({0xFF, type}) + vlq(uint32_t(payload.size())) + payload;
        return *this;
    }
    Track& name(const QByteArray& text) { return meta(0, 0x03, text); }
    Track& tempo(uint32_t delta, uint32_t micros) { return meta(delta, 0x51, bigEndian(micros, 3)); }
    Track& timeSignature(uint32_t delta, int num, int exponent) { return meta(delta, 0x58, bytes({num, exponent, 24, 8})); }
    // Nothing adds this event implicitly, and bytes can still be appended after it.
    Track& end(uint32_t delta = 0) { return meta(delta, 0x2F, {}); }
};

inline QByteArray chunk(const QByteArray& data)
{
    return QByteArray("MTrk") + bigEndian(uint32_t(data.size()), 4) + data;
}

inline QByteArray header(int format, int trackCount, int division)
{
    return QByteArray("MThd") + bigEndian(6, 4) + bigEndian(uint32_t(format), 2)
        + bigEndian(uint32_t(trackCount), 2) + bigEndian(uint32_t(division), 2);
}

inline QByteArray file(int format, int division, const std::vector<Track>& tracks)
{
    QByteArray out = header(format, int(tracks.size()), division);
    for (const Track& t : tracks)
        out += chunk(t.data);
    return out;
}

} // namespace miditest
