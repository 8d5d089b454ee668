#pragma once

#include <string>

#include "tools/nvtool/Eeprom.h"

// The operations of nvtool's instructions. Each returns 0 on success and -1
// on failure. `silent` suppresses the tool's messages.

int pwdRead(const std::string& userFile, const std::string& passwordFile);
int pwdSave(const std::string& userFile, const std::string& passwordFile);

int setEnv(const std::string& name, const std::string& value);
int saveEnv(const std::string& file);
// Without a file only the check is made.
int getEnv(bool silent, const std::string* file);
int initEnv(bool silent, const std::string& file);

int storeRecord(const platform::eeprom::StoredRecord& record, const std::string& file);
int recallRecord(const platform::eeprom::StoredRecord& record, const std::string& file);
