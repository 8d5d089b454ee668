/*
 * Unpacks the uploaded archive into a fresh private folder and records which upgrade files it
 * held. untarAndVerifyUpdateFiles clears the old result, empties the folder, has the archive's
 * headers checked, and lets tar extract only the members named for the three files. The bits it
 * stores in pending_.cipfiles go into the running request at the next startUpdate and choose the
 * files to be sent.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "diag/DebugLog.h"
#include "platform/Platform.h"
#include "platform/ProgramRunner.h"
#include "platform/UniqueFd.h"
#include "upgrade/ArchiveMembers.h"
#include "upgrade/CipUpdate.h"

namespace {

constexpr auto TAR_LIMIT = std::chrono::seconds(60);
// The order counts: the checks after unpacking take index 0 as the application, 1 as the boot
// loader and 2 as the FPGA image.
const char* const FILES[] = {"cipapp", "cipboot", "cipfpga"};

struct CloseFolder {
    void operator()(DIR* folder) const { closedir(folder); }
};

// The names in a folder, apart from "." and ".."; nothing when it cannot be
// read. The 64-bit entries take any directory offset, also on a 32-bit
// system over a file system with large ones.
std::optional<std::vector<std::string>> folderEntries(const std::string& path) {
    const std::unique_ptr<DIR, CloseFolder> folder(platform::opendir(path.c_str()));
    if (!folder) return std::nullopt;
    std::vector<std::string> entries;
    for (;;) {
        // readdir64 returns null both at the end and on an error. Only errno tells them apart, so
        // it must be zero before each call.
        errno = 0;
        const dirent64* entry = readdir64(folder.get());
        if (entry == nullptr) break;
        const std::string name = entry->d_name;
        if (name != "." && name != "..") entries.push_back(name);
    }
    if (errno != 0) return std::nullopt;
    return entries;
}

// Removes a board path and everything below it; true when nothing is left.
bool removeTree(const std::string& path) {
    struct stat st {};
    // A path that does not exist counts as removed, so a board without the private folder passes
    // too.
    if (platform::stat(path.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) return platform::unlink(path.c_str()) == 0;
    // The names are collected and the folder is closed before anything in it is removed, so the
    // removals do not disturb the reading.
    const std::optional<std::vector<std::string>> entries = folderEntries(path);
    if (!entries) return false;
    for (const std::string& entry : *entries) {
        if (!removeTree(path + "/" + entry)) return false;
    }
    return platform::rmdir(path.c_str()) == 0;
}

bool readWhole(const char* path, std::vector<std::uint8_t>& bytes) {
    const platform::UniqueFd fd(platform::open(path, O_RDONLY));
    if (!fd.valid()) return false;
    std::uint8_t chunk[4096];
    for (;;) {
        const ssize_t count = platform::read(fd.get(), chunk, sizeof chunk);
        if (count < 0) return false;
        if (count == 0) return true;
        bytes.insert(bytes.end(), chunk, chunk + count);
    }
}

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return platform::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

int CipUpdate::untarAndVerifyUpdateFiles() {
    if (isUpdating()) {
        DebugLog(DebugLog::ALWAYS) << "CipUpdate::untarAndVerifyUpdateFiles() - an upgrade is "
                                   << "running; its files stay as they are";
        return 0;
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        // A failure from here on leaves 0, a set of files with which the update thread exits at
        // once.
        pending_.cipfiles = 0;
    }
    if (!removeTree(PRIVATE_FOLDER) || platform::mkdir(PRIVATE_FOLDER, 0700) != 0) {
        DebugLog(DebugLog::ALWAYS) << "CipUpdate::untarAndVerifyUpdateFiles() - cannot make "
                                   << "a fresh " << PRIVATE_FOLDER << ": " << std::strerror(errno);
        return 0;
    }
    std::vector<std::uint8_t> archive;
    if (!readWhole(ARCHIVE, archive)) {
        DebugLog(DebugLog::ALWAYS)
            << "CipUpdate::untarAndVerifyUpdateFiles() - cannot read " << ARCHIVE;
        return 0;
    }
    const ArchiveListing listing = listArchiveMembers(archive);
    if (!listing.accepted()) {
        DebugLog(DebugLog::ALWAYS)
            << "CipUpdate::untarAndVerifyUpdateFiles() - archive refused: " << listing.refusal;
        return 0;
    }
    // tar is a separate program, so it is given the paths that boardPath makes; the platform calls
    // take the board paths themselves.
    std::vector<std::string> command = {TAR, "-xf", platform::boardPath(ARCHIVE), "-C",
                                        platform::boardPath(PRIVATE_FOLDER)};
    const std::size_t fixed = command.size();
    for (const ArchiveMember& member : listing.members) {
        if (member.directory) continue;
        for (const char* file : FILES) {
            // The name goes to tar as stored, "cipapp" or "./cipapp", because tar finds members by
            // their stored spelling.
            if (namesTopLevelFile(member.name, file)) command.push_back(member.name);
        }
    }
    // Without member names tar would extract the whole archive, so it runs only when at least one
    // was added.
    if (command.size() > fixed) {
        const platform::ProgramResult result = platform::runProgram(command, TAR_LIMIT);
        if (!result.succeeded()) {
            DebugLog(DebugLog::ALWAYS) << "CipUpdate::untarAndVerifyUpdateFiles() - " << TAR << " "
                                       << platform::describeOutcome(result, TAR_LIMIT);
            return 0;
        }
    }
    const std::string folder = std::string(PRIVATE_FOLDER) + "/";
    // An archive without cipapp ends here, also when tar did not run: the folder is then still
    // empty.
    if (!isRegularFile(folder + FILES[0])) return 0;
    int cipfiles = APP_FILE;
    // For example, cipapp with cipfpga gives 1 | 4 = 5, which is APP_AND_FPGA.
    if (isRegularFile(folder + FILES[1])) cipfiles |= BOOT_FILE;
    if (isRegularFile(folder + FILES[2])) cipfiles |= FPGA_FILE;
    {
        std::lock_guard<std::mutex> guard(lock_);
        pending_.cipfiles = cipfiles;
    }
    DebugLog(Debug::UPGRADES) << "CipUpdate::  -  untarAndVerifyUpdateFiles() - cipfiles = "
                              << std::hex << cipfiles;
    return 1;
}
