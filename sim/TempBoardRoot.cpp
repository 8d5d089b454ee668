/*
 * Creates a uniquely named directory under the system's temporary path and makes it the board
 * root, keeping the root set before so that the destructor can put it back. Nested instances
 * therefore have to be destroyed in reverse order of creation.
 */
#include "sim/TempBoardRoot.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <vector>

#include "platform/host/SimulatedBoard.h"

namespace sim {

namespace fs = std::filesystem;

TempBoardRoot::TempBoardRoot() : previous_(platform::host::boardRoot()) {
    std::string pattern = (fs::temp_directory_path() / "kel-board-XXXXXX").string();
    // mkdtemp fills in the X characters in place, so it needs a writable, zero-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("TempBoardRoot: mkdtemp failed");
    path_ = name.data();
    platform::host::setBoardRoot(path_);
}

TempBoardRoot::~TempBoardRoot() {
    platform::host::setBoardRoot(previous_);
    std::error_code ec;
    fs::remove_all(path_, ec);
    if (ec) std::cout << "TempBoardRoot: cannot remove " << path_ << ": " << ec.message() << std::endl;
}

void TempBoardRoot::writeFile(const std::string& boardPath, const std::string& content,
                              int mode) const {
    // Joining an absolute path would replace path_ altogether, so the leading slash goes: /etc/a
    // becomes path_/etc/a.
    fs::path file = fs::path(path_) / fs::path(boardPath).relative_path();
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
    fs::permissions(file, static_cast<fs::perms>(mode));
}

}  // namespace sim
