// upgrade_files FOLDER: writes sample upgrade files that this build's unit
// takes into FOLDER, the upload folder of a board of `make run`: a user
// station's image, a pod's archive, and the kernel and ramdisk that the
// board's flash programmer programs for the unit itself.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "sim/fixtures/DovImage.h"
#include "sim/fixtures/TarBuilder.h"
#include "sim/run/UploadFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace sim::run;

// 128 sectors of the station's update: a few seconds over its link.
constexpr std::size_t DOV_IMAGE_SIZE = 16 * 1024;

// The pod application: plain text, so that no block needs escaping on the link.
std::string podApplication() {
    std::string text;
    for (int line = 1; line <= 40; ++line)
        text += "sample pod application, line " + std::to_string(line) + "\n";
    return text;
}

bool write(const fs::path& file, const std::string& bytes, const std::string& what) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    if (!out) {
        std::cerr << "upgrade_files: cannot write " << file.string() << '\n';
        return false;
    }
    std::cout << "wrote " << file.string() << ": " << what << ", " << bytes.size() << " bytes\n";
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: upgrade_files FOLDER (the upload folder of a board, e.g. "
                     "build/run/board/home/adminupgrade_user)\n";
        return 2;
    }
    const fs::path folder = argv[1];
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        std::cerr << "upgrade_files: cannot make " << folder.string() << ": " << ec.message()
                  << '\n';
        return 1;
    }
    const sim::DovImage image(KEL_DOV_LOGO, KEL_DOV_PREFIX, DOV_IMAGE_SIZE);
    const std::vector<unsigned char> archive =
        sim::TarBuilder().file("cipapp", podApplication()).bytes();
    const bool written =
        write(folder / upload::DOV_IMAGE, image.text(),
              std::string("a user station's image (logo ") + KEL_DOV_LOGO + ", device type " +
                  image.deviceTypeField + ", its CRC at the end)") &&
        write(folder / upload::CIP_ARCHIVE, std::string(archive.begin(), archive.end()),
              "a pod's archive (its application, cipapp)") &&
        write(folder / upload::KERNEL, std::string(4096, '\x4B'),
              "the unit's kernel, for its flash programmer") &&
        write(folder / upload::RAMDISK, std::string(4096, '\x52'),
              "the unit's ramdisk, for its flash programmer");
    return written ? 0 : 1;
}
