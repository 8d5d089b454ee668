/*
 * Puts upgrade files into the upload folder under a board root, either built in memory or written
 * by a separate program, and asks for upgrades through a UnitRun's client. The folder must exist
 * before the two place functions run, because opening a file for writing does not create its
 * directories.
 */
#include "UpgradeFiles.h"

#include <fstream>

#include "sim/fixtures/DovImage.h"
#include "sim/fixtures/TarBuilder.h"

namespace sim::run::test {

namespace {

std::filesystem::path uploadFolder(const std::filesystem::path& boardRoot) {
    return boardRoot / "home" / "adminupgrade_user";
}

}  // namespace

void placeDovImage(const std::filesystem::path& boardRoot, std::size_t size) {
    const sim::DovImage image(KEL_DOV_LOGO, KEL_DOV_PREFIX, size);
    std::ofstream(uploadFolder(boardRoot) / "DOV.IMG", std::ios::binary) << image.text();
}

void placeCipArchive(const std::filesystem::path& boardRoot) {
    const std::vector<unsigned char> archive =
        sim::TarBuilder().file("cipapp", std::string(300, 'A')).bytes();
    std::ofstream(uploadFolder(boardRoot) / "cipupdate.tar", std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.data()),
               static_cast<std::streamsize>(archive.size()));
}

RunResult writeSampleUpgradeFiles(const std::filesystem::path& boardRoot) {
    std::vector<std::string> argv = builtProgram(KEL_UPGRADE_FILES);
    // The folder goes last, after any emulator words and the program itself, so it reaches the
    // program as its argument.
    argv.push_back(uploadFolder(boardRoot).string());
    return runToEnd(argv, {}, std::chrono::seconds(30));
}

RunResult upgradeOnceKnown(const UnitRun& run, const std::vector<std::string>& args,
                           const std::string& target, std::chrono::seconds limit,
                           std::chrono::seconds within) {
    std::vector<std::string> argv = args;
    argv.push_back("upgrade");
    argv.push_back(target);
    const auto deadline = std::chrono::steady_clock::now() + within;
    RunResult done;
    // Only the INVALID DEVICE answer is asked again; any other result, a failure included, returns
    // at once. The deadline is checked between runs, so the last may overrun by `limit`.
    do {
        done = run.clientAsTyped(argv, limit);
    } while (printed(done, "Purpose[INVALID DEVICE]") &&
             std::chrono::steady_clock::now() < deadline);
    return done;
}

}  // namespace sim::run::test
