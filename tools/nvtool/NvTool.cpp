/*
 * Turns the command line into one call of an instruction. nvtoolMain strips the optional silent
 * switch, looks the first remaining argument up by name in the table from instructions(), and runs
 * the entry only if the number of parameters is one of its listed counts. The entry's result
 * becomes the tool's return value.
 */
#include "tools/nvtool/NvTool.h"

#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "tools/nvtool/Instructions.h"

namespace {

using platform::eeprom::ADMIN_INFO_RECORD;
using platform::eeprom::STORE_RECORD;

const char* const DEFAULT_USER_FILE = "/home/httpd/authuser";
const char* const DEFAULT_PASSWORD_FILE = "/home/httpd/authpw";
// Relative, so the file used depends on the directory the tool is started in.
const char* const DEFAULT_STORE_FILE = "./app.cfg";

using Parameters = std::vector<std::string>;

struct Instruction {
    const char* name;
    // The parameter counts of its forms.
    std::vector<std::size_t> counts;
    // Called only with a parameter count listed in counts, so an entry that does not list 0 may
    // use p[0] unchecked.
    std::function<int(bool silent, const Parameters&)> run;
};

// A parameter, or the default when the form without parameters was used.
std::string orDefault(const Parameters& p, std::size_t i, const char* fallback) {
    return i < p.size() ? p[i] : fallback;
}

const std::vector<Instruction>& instructions() {
    static const std::vector<Instruction> table = {
        {"pwd_read",
         {0, 2},
         [](bool, const Parameters& p) {
             // The counts 0 and 2 mean that both paths are given or both defaults are used; a
             // single path is refused.
             return pwdRead(orDefault(p, 0, DEFAULT_USER_FILE),
                            orDefault(p, 1, DEFAULT_PASSWORD_FILE));
         }},
        {"pwd_save",
         {0, 2},
         [](bool, const Parameters& p) {
             return pwdSave(orDefault(p, 0, DEFAULT_USER_FILE),
                            orDefault(p, 1, DEFAULT_PASSWORD_FILE));
         }},
        {"setenv",
         {1, 2},
         [](bool, const Parameters& p) { return setEnv(p[0], orDefault(p, 1, "")); }},
        {"saveenv", {1}, [](bool, const Parameters& p) { return saveEnv(p[0]); }},
        {"getenv", {1}, [](bool silent, const Parameters& p) { return getEnv(silent, &p[0]); }},
        {"initenv", {1}, [](bool silent, const Parameters& p) { return initEnv(silent, p[0]); }},
        {"adminfo_store",
         {1},
         [](bool, const Parameters& p) { return storeRecord(ADMIN_INFO_RECORD, p[0]); }},
        {"adminfo_recall",
         {1},
         [](bool, const Parameters& p) { return recallRecord(ADMIN_INFO_RECORD, p[0]); }},
        {"store",
         {0, 1},
         [](bool, const Parameters& p) {
             // store and recall share the record and the default file, so without a parameter
             // recall writes to the same path that store reads.
             return storeRecord(STORE_RECORD, orDefault(p, 0, DEFAULT_STORE_FILE));
         }},
        {"recall",
         {0, 1},
         [](bool, const Parameters& p) {
             return recallRecord(STORE_RECORD, orDefault(p, 0, DEFAULT_STORE_FILE));
         }},
    };
    return table;
}

void printUsage(const char* program) {
    std::cout << "Usage: " << program << " [-switch] instruction [parm1] [parm2]\n"
              << "\n"
              << "switch\n"
              << "  s : silent mode\n"
              << "\n"
              << "instructions:\n"
              << "  pwd_read             : read password files from EEPROM to disk\n"
              << "  pwd_save             : save password files to EEPROM\n"
              << "  setenv name value    : store variable 'name' in environment of bootloader\n"
              << "  saveenv file         : write contents of file to boot environment\n"
              << "  getenv file          : write contents of boot environment to file\n"
              << "  initenv file         : write contents of file to boot environment,\n"
              << "                         if boot environment hasn't been initialised, yet\n"
              << "  adminfo_store file   : store contents of file in EEPROM\n"
              << "  adminfo_recall file  : restore file with contents of EEPROM\n"
              << "  store  file          : store contents of file in EEPROM\n"
              << "  recall file          : restore file with contents of EEPROM\n"
              << "\n"
              << std::flush;
}

// Only the first two characters are looked at, so "-silent" is taken as well as "-s".
bool isSilentSwitch(const std::string& arg) {
    return arg.size() >= 2 && arg[0] == '-' && (arg[1] == 's' || arg[1] == 'S');
}

}  // namespace

int nvtoolMain(int argc, char* argv[]) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Help is recognised only as the first argument: after "-s", "--help" is looked up as an
    // instruction and fails.
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        printUsage(argc > 0 ? argv[0] : "nvtool");
        return 0;
    }
    bool silent = isSilentSwitch(args[0]);
    // The switch is removed so that the instruction is at args[0] in either case.
    if (silent) args.erase(args.begin());
    if (args.empty()) return -1;

    const Parameters parameters(args.begin() + 1, args.end());
    for (const Instruction& instruction : instructions()) {
        if (args[0] != instruction.name) continue;
        for (std::size_t count : instruction.counts) {
            if (parameters.size() == count) return instruction.run(silent, parameters);
        }
        // The name matched but no form takes this many parameters: this fails without a message,
        // even when not silent.
        return -1;
    }
    // An unsupported switch also ends here, since it is looked up as an instruction name: "-x
    // getenv f" fails on "-x".
    if (!silent) std::cerr << "NVDATA ERROR: Unknown command!" << std::endl;
    return -1;
}
