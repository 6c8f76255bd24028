#pragma once

// A small builder of little-endian file bytes for hand-made codec inputs.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include <QByteArray>

namespace zoza::test {

struct Bytes {
    QByteArray data;

    Bytes& u8(int v)
    {
        data.append(static_cast<char>(v & 0xFF));
        return *this;
    }
    Bytes& bytes(std::initializer_list<int> values)
    {
        for (int v : values)
            u8(v);
        return *this;
    }
    Bytes& i16(int v) { return u8(v).u8(v >> 8); }
    Bytes& i32(std::int64_t v)
    {
        const auto u = static_cast<std::uint32_t>(v);
        return u8(u).u8(u >> 8).u8(u >> 16).u8(u >> 24);
    }
    Bytes& f64(double v)
    {
        std::uint64_t u;
        std::memcpy(&u, &v, 8);
        for (int i = 0; i < 8; ++i)
            u8(static_cast<int>(u >> (8 * i)));
        return *this;
    }
    Bytes& zeros(int n)
    {
        data.append(n, '\0');
        return *this;
    }
    // Text layout 0: int32 (length + 1), a length byte, the bytes (Windows-1252).
    Bytes& text0(const std::string& s)
    {
        i32(static_cast<std::int64_t>(s.size()) + 1).u8(static_cast<int>(s.size()));
        data.append(s.data(), static_cast<qsizetype>(s.size()));
        return *this;
    }
    // Text layout 1: a length byte, then exactly size bytes.
    Bytes& text1(const std::string& s, int size)
    {
        u8(static_cast<int>(s.size()));
        data.append(s.data(), static_cast<qsizetype>(s.size()));
        return zeros(size - static_cast<int>(s.size()));
    }
    // Text layout 2: int32 length, the bytes.
    Bytes& text2(const std::string& s)
    {
        i32(static_cast<std::int64_t>(s.size()));
        data.append(s.data(), static_cast<qsizetype>(s.size()));
        return *this;
    }
    Bytes& append(const QByteArray& more)
    {
        data.append(more);
        return *this;
    }
};

inline QByteArray hex(std::initializer_list<int> values)
{
    Bytes b;
    b.bytes(values);
    return b.data;
}

} // namespace zoza::test
