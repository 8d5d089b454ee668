#include <fcntl.h>

#include <algorithm>
#include <vector>

#include "platform/Platform.h"
#include "tools/nvtool/Files.h"
#include "tools/nvtool/Instructions.h"

namespace {

using platform::eeprom::WEB_PASSWORD_RECORD;
using platform::eeprom::WEB_USER_RECORD;

// The web server must read these files; nobody else may change them.
constexpr mode_t WEB_FILE_MODE = 0644;

}  // namespace

int pwdRead(const std::string& userFile, const std::string& passwordFile) {
    std::vector<std::uint8_t> user;
    std::vector<std::uint8_t> password;
    {
        Eeprom eeprom(O_RDONLY);
        if (!eeprom.isOpen() || !readRecord(eeprom, WEB_USER_RECORD, &user) ||
            !readRecord(eeprom, WEB_PASSWORD_RECORD, &password)) {
            return -1;
        }
    }
    if (!writeFile(userFile, user) || !writeFile(passwordFile, password)) return -1;
    if (platform::chmod(userFile.c_str(), WEB_FILE_MODE) != 0 ||
        platform::chmod(passwordFile.c_str(), WEB_FILE_MODE) != 0) {
        return -1;
    }
    return 0;
}

int pwdSave(const std::string& userFile, const std::string& passwordFile) {
    std::vector<std::uint8_t> user;
    std::vector<std::uint8_t> password;
    if (!readSmallFile(userFile, WEB_USER_RECORD.limit, &user) ||
        !readSmallFile(passwordFile, WEB_PASSWORD_RECORD.limit, &password)) {
        return -1;
    }
    // The password is kept as text: up to its first NUL, and one NUL after it.
    password.erase(std::find(password.begin(), password.end(), 0), password.end());
    password.push_back(0);
    if (password.size() > WEB_PASSWORD_RECORD.limit) return -1;

    Eeprom eeprom(O_WRONLY);
    if (!eeprom.isOpen() || !writeRecord(eeprom, WEB_USER_RECORD, user) ||
        !writeRecord(eeprom, WEB_PASSWORD_RECORD, password)) {
        return -1;
    }
    return 0;
}

int storeRecord(const platform::eeprom::StoredRecord& record, const std::string& file) {
    Eeprom eeprom(O_WRONLY);
    if (!eeprom.isOpen()) return -1;
    std::vector<std::uint8_t> data;
    if (!readSmallFile(file, record.limit, &data)) return -1;
    return writeRecord(eeprom, record, data) ? 0 : -1;
}

int recallRecord(const platform::eeprom::StoredRecord& record, const std::string& file) {
    std::vector<std::uint8_t> data;
    {
        Eeprom eeprom(O_RDONLY);
        if (!eeprom.isOpen() || !readRecord(eeprom, record, &data)) return -1;
    }
    // The record is whole and checked before the target is opened: a bad one
    // leaves the target as it was. Written in place, the target stays what it
    // is (a link, its permissions) and no other file is touched.
    return writeFile(file, data) ? 0 : -1;
}
