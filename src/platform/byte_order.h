// Little-endian 16- and 32-bit numbers in stored bytes (record fields,
// position blocks, creation layouts, the window-save file): the one place
// that knows their byte order. Header only, so that the record manager,
// which stands below the module, uses it too.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

inline std::uint16_t getUint16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::int16_t getInt16(const unsigned char* p) { return static_cast<std::int16_t>(getUint16(p)); }

inline std::uint32_t getUint32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::int32_t getInt32(const unsigned char* p) { return static_cast<std::int32_t>(getUint32(p)); }

inline void putUint16(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v & 0xFF);
    p[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}

inline void putUint32(unsigned char* p, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) p[k] = static_cast<unsigned char>((v >> (8 * k)) & 0xFF);
}

// The same on the bytes of a string: at must leave room for the number.
inline std::uint16_t getUint16(const std::string& s, std::size_t at) {
    return getUint16(reinterpret_cast<const unsigned char*>(s.data() + at));
}
inline std::uint32_t getUint32(const std::string& s, std::size_t at) {
    return getUint32(reinterpret_cast<const unsigned char*>(s.data() + at));
}
inline void putUint16(std::string& s, std::size_t at, std::uint32_t v) {
    putUint16(reinterpret_cast<unsigned char*>(s.data() + at), v);
}
inline void putUint32(std::string& s, std::size_t at, std::uint32_t v) {
    putUint32(reinterpret_cast<unsigned char*>(s.data() + at), v);
}

// Appended to a string.
inline void appendUint16(std::string& s, std::uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
inline void appendUint32(std::string& s, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) s += static_cast<char>((v >> (8 * k)) & 0xFF);
}
