// libFuzzer entry: the input is a variables file. The environment saveenv
// makes of it, written out as getenv writes it and read in again, is the same
// image: what is parsed writes back the same.
#include <cstdlib>
#include <string>

#include "sim/fixtures/TempBoardRoot.h"
#include "tools/nvtool/VariablesFile.h"

namespace {

const char* const FILE_PATH = "/vars";

bool environmentOf(const sim::TempBoardRoot& root, const std::string& text,
                   BootEnvironment* environment) {
    root.writeFile(FILE_PATH, text);
    return readVariables(FILE_PATH, environment);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const sim::TempBoardRoot root;
    BootEnvironment first;
    if (!environmentOf(root, std::string(reinterpret_cast<const char*>(data), size), &first)) {
        return 0;
    }
    BootEnvironment second;
    if (!environmentOf(root, variablesText(first), &second)) std::abort();
    if (first.image() != second.image()) std::abort();
    return 0;
}
