#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Big-endian fields of SFTP packets, for the requests the handle lays down on
// the channel itself (pipelined writes, batches of whole files).
namespace SftpWire {

inline void putUint32(char* at, uint32_t value)
{
    at[0] = char(value >> 24);
    at[1] = char(value >> 16);
    at[2] = char(value >> 8);
    at[3] = char(value);
}

inline void putUint64(char* at, uint64_t value)
{
    putUint32(at, uint32_t(value >> 32));
    putUint32(at + 4, uint32_t(value));
}

inline uint32_t getUint32(const char* at)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(at);
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
}

inline void appendUint32(std::string& out, uint32_t value)
{
    char bytes[4];
    putUint32(bytes, value);
    out.append(bytes, 4);
}

inline void appendUint64(std::string& out, uint64_t value)
{
    char bytes[8];
    putUint64(bytes, value);
    out.append(bytes, 8);
}

inline void appendString(std::string& out, const char* data, size_t length)
{
    appendUint32(out, uint32_t(length));
    out.append(data, length);
}

} // namespace SftpWire
