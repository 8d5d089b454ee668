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
