#pragma once

#include <cstddef>
#include <cstdint>

// The board's EEPROM behind its node: what each range of its bytes holds. The
// application, the tools and the simulated board all read the layout here.
namespace platform::eeprom {

inline constexpr const char* NODE = "/dev/i2c1a";
inline constexpr std::size_t SIZE = 2048;

// The boot loader's environment, from byte 0: a CRC-32, then its entries.
inline constexpr std::size_t ENVIRONMENT_SIZE = 1024;

// A record kept by the tools: a 4-byte length, a 4-byte CRC-32 of the data and
// at most `limit` data bytes from byte `start`.
struct StoredRecord {
    std::size_t start;
    std::size_t limit;
};
inline constexpr std::size_t STORED_RECORD_HEADER = 8;

inline constexpr StoredRecord WEB_USER_RECORD{1024, 56};
inline constexpr StoredRecord WEB_PASSWORD_RECORD{1088, 56};
inline constexpr StoredRecord ADMIN_INFO_RECORD{1152, 200};
inline constexpr StoredRecord STORE_RECORD{1360, 580};

// The unit's identity record near the end: first the debug switches (a marker
// byte, then one byte for each stored switch id 1 to 29, non-zero when on),
// then the UID, the name and the configuration digits.
inline constexpr int IDENTITY_OFFSET = 1948;
inline constexpr int IDENTITY_SIZE = 73;
inline constexpr int DEBUG_RECORD_SIZE = 30;
inline constexpr std::uint8_t DEBUG_MARKER = 0xEE;
inline constexpr int MAX_STORED_SWITCH = DEBUG_RECORD_SIZE - 1;
inline constexpr int UID_OFFSET = 1978;
inline constexpr int NAME_OFFSET = 1986;
inline constexpr int CONFIG_ID_OFFSET = IDENTITY_OFFSET + 70;

static_assert(ENVIRONMENT_SIZE <= WEB_USER_RECORD.start);
static_assert(STORE_RECORD.start + STORED_RECORD_HEADER + STORE_RECORD.limit <= IDENTITY_OFFSET);
static_assert(IDENTITY_OFFSET + DEBUG_RECORD_SIZE <= UID_OFFSET);
static_assert(static_cast<std::size_t>(IDENTITY_OFFSET + IDENTITY_SIZE) <= SIZE);

}  // namespace platform::eeprom
