#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Whole-file transfers through the platform for the stored records.

// Reads the file whole when its size is at most `limit`; false otherwise.
bool readSmallFile(const std::string& path, std::size_t limit, std::vector<std::uint8_t>* data);

// Creates (or empties) the file with mode 0666 less the creation mask and
// writes the data.
bool writeFile(const std::string& path, const std::vector<std::uint8_t>& data);

// Writes the data to a new file beside the target and renames it into place,
// so the target holds either its old contents or all of the new ones; an
// existing target's permissions are kept.
bool replaceFile(const std::string& path, const std::vector<std::uint8_t>& data);
