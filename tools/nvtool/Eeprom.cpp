/*
 * Moves bytes between memory and the EEPROM node, and on top of that reads and writes records made
 * of a length word, a CRC word and the data. A record's limit counts the data alone, without the
 * header, and the CRC covers only the data.
 */
#include "tools/nvtool/Eeprom.h"

#include "platform/Platform.h"
#include "tools/nvtool/BigEndian.h"
#include "tools/nvtool/Crc32.h"

namespace {

constexpr std::size_t HEADER = platform::eeprom::STORED_RECORD_HEADER;

}  // namespace

Eeprom::Eeprom(int flags) : fd_(platform::open(platform::eeprom::NODE, flags)) {}

bool Eeprom::readAt(std::size_t offset, std::uint8_t* data, std::size_t length) {
    if (platform::lseek(fd_.get(), static_cast<off_t>(offset), SEEK_SET) < 0) return false;
    // A short transfer counts as failure and is not continued.
    return platform::read(fd_.get(), data, length) == static_cast<ssize_t>(length);
}

bool Eeprom::writeAt(std::size_t offset, const std::uint8_t* data, std::size_t length) {
    if (platform::lseek(fd_.get(), static_cast<off_t>(offset), SEEK_SET) < 0) return false;
    return platform::write(fd_.get(), data, length) == static_cast<ssize_t>(length);
}

bool readRecord(Eeprom& eeprom, const platform::eeprom::StoredRecord& record,
                std::vector<std::uint8_t>* data) {
    std::uint8_t header[HEADER];
    if (!eeprom.readAt(record.start, header, HEADER)) return false;
    std::uint32_t length = readWord(header);
    // The stored length is checked before it sizes the buffer, so a garbage length cannot cause an
    // allocation or a read beyond the limit.
    if (length > record.limit) return false;
    data->assign(length, 0);
    if (length > 0 && !eeprom.readAt(record.start + HEADER, data->data(), length)) return false;
    // On a mismatch data already holds the bytes read, so callers must use it only after true.
    return crc32(data->data(), length) == readWord(header + 4);
}

bool writeRecord(Eeprom& eeprom, const platform::eeprom::StoredRecord& record,
                 const std::vector<std::uint8_t>& data) {
    if (data.size() > record.limit) return false;
    std::vector<std::uint8_t> bytes(HEADER + data.size());
    writeWord(bytes.data(), static_cast<std::uint32_t>(data.size()));
    writeWord(bytes.data() + 4, crc32(data.data(), data.size()));
    std::copy(data.begin(), data.end(), bytes.begin() + HEADER);
    return eeprom.writeAt(record.start, bytes.data(), bytes.size());
}
