#pragma once

#include <string>

namespace sim {

// A fresh, empty board root directory for one test: installed as the board
// root while it lives, removed with everything in it afterwards.
class TempBoardRoot {
public:
    TempBoardRoot();
    TempBoardRoot(const TempBoardRoot&) = delete;
    TempBoardRoot& operator=(const TempBoardRoot&) = delete;
    ~TempBoardRoot();

    const std::string& path() const { return path_; }
    // Writes a file at a board path, creating its directories.
    void writeFile(const std::string& boardPath, const std::string& content, int mode = 0644) const;

private:
    std::string previous_;
    std::string path_;
};

}  // namespace sim
