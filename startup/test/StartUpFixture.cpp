/*
 * Provides the bench on which the start-up sequence runs under test, and takes down what a run
 * leaves. The constructor stores an identity record and the system information file and pulls the
 * cables. A run then takes place on a thread of its own, which claims the clock before the
 * sequence begins. At the end a running unit must first notice that its devices are gone, since it
 * can no longer do so once it has been discarded.
 */
#include "StartUpFixture.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>

#include "app/KelApp.h"
#include "comms/Port.h"
#include "core/CoreLock.h"
#include "core/DynamicDB.h"
#include "core/PortScanner.h"
#include "dezedu/Link.h"
#include "diag/Debug.h"
#include "sim/nodes/EepromNode.h"
#include "startup/Unit.h"

namespace startuptest {

const char* const UNIT_NAME = "KEL-ONE";
// The information block carries these values on: port 9737, for one, is 0x2609 and stands there as
// the bytes 0x26, 0x09.
const char* const SYS_INFO =
    "FLASH_SIZE=8\nRAM_SIZE=32\nFLASH_SCALE=2\nRAM_SCALE=2\n"
    "APPLICATION_MAJOR_VERSION=2\nAPPLICATION_MINOR_VERSION=13\n"
    "APPLICATION_DEVELOPMENT_VERSION=5\nAPPLICATION_BUILD_RELEASE_VERSION=4\n"
    "BOOT_MAJOR_VERSION=1\nBOOT_MINOR_VERSION=6\nBOOT_DEVELOPMENT_VERSION=0\nBOOT_BUILD_RELEASE_"
    "VERSION=9\n"
    "IDENTITY_SCHEMA_CODE=1\nNUMBER_IP_PORTS=2\nIP_PORT_NUM_1=9737\nIP_PORT_NUM_2=9734\n";

sim::NodeRequest kel(unsigned long request) {
    return {"/dev/kel", request};
}

std::string print(const std::vector<sim::NodeRequest>& requests) {
    std::ostringstream text;
    for (const sim::NodeRequest& r : requests) {
        text << r.node << " 0x" << std::hex << r.request << std::dec << " " << r.index << " "
             << r.status << "\n";
    }
    return text.str();
}

namespace {

// Where the identity record begins in the EEPROM image of 2048 bytes, which leaves it the last
// 100.
constexpr int RECORD_OFFSET = 1948;
// How long the unit may take to forget the devices once their cables are out.
constexpr auto FORGET = std::chrono::seconds(20);

// What the start-up thread is given.
struct Start {
    ::StartUp& startUp;
    StartUpRun& run;
};

void* startUpThread(void* argument) {
    auto* start = static_cast<Start*>(argument);
    // When a stop ends the thread inside run, this assignment does not happen and the outcome
    // stays empty.
    start->run.outcome = start->startUp.run();
    return nullptr;
}

std::vector<int> allPorts() {
    std::vector<int> ports;
    for (int i = 0; i < DOV_PORTS; ++i) ports.push_back(Port::dovSide(i).number());
    for (int i = 0; i < CIP_PORTS; ++i) ports.push_back(Port::cipSide(i).number());
    return ports;
}

bool deviceRecorded() {
    const CoreLockHolder core;
    for (int port : allPorts()) {
        // A port may have no link, and a link no device; both count as nothing recorded.
        const Link* link = DynamicDB::instance().getLink(port);
        if (link != nullptr && link->getDevice() != nullptr) return true;
    }
    return false;
}

}  // namespace

sim::NetworkSandbox& network() {
    // Never destroyed: a unit's stop ends the process through exit while it
    // is in use. Its thread never takes a stop signal meant for the unit.
    static sim::NetworkSandbox* const sandbox = [] {
        sigset_t stop;
        sigemptyset(&stop);
        sigaddset(&stop, SIGINT);
        sigaddset(&stop, SIGTERM);
        sigset_t before;
        // A new thread inherits the signal mask of the one that creates it, so the two signals are
        // blocked just while the sandbox is made, and the caller's mask is put back afterwards.
        pthread_sigmask(SIG_BLOCK, &stop, &before);
        auto* made = new sim::NetworkSandbox;
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        return made;
    }();
    return *sandbox;
}

GatedStartUp::GatedStartUp(StartUpClock& clock) : ::StartUp(KelApp::instance()), clock_(clock) {}

::StartUp::Outcome GatedStartUp::run() {
    // Has to happen on this thread and before the first pause, or the LED test would take real
    // time.
    clock_.claimCallingThread();
    const Outcome outcome = ::StartUp::run();
    ended_.store(true);
    return outcome;
}

Bench::Bench() {
    writeIdentity(UNIT_UID_BYTES);
    root.writeFile("/etc/SysInfo.txt", SYS_INFO);
    for (int port : allPorts()) board.cable(port).setPresent(false);
}

Bench::~Bench() {
    // After a failed or stopped start-up there may be no scanner running to notice the cables, and
    // the wait could last until its deadline.
    if (running_) unplugAll();
    Unit::discard();
    Debug::instance().clearSwitches();
}

void Bench::unplugAll() {
    for (int port : allPorts()) board.cable(port).setPresent(false);
    const auto deadline = std::chrono::steady_clock::now() + FORGET;
    // The scanner's ports and the links' devices need not be cleared at the same moment, so both
    // are waited for.
    while (!PortScanner::instance().connectedPorts().empty() || deviceRecorded()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // Records the failure without throwing, so the destructor still goes on to discard the
            // unit.
            ADD_FAILURE() << "the unit still holds devices after their cables went out";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void Bench::writeIdentity(const std::array<std::uint8_t, 8>& uid) const {
    // The fields have fixed places: 0xEE at 1948, the switches 1 to 29 at 1949 to 1977, the UID at
    // 1978 to 1985, the name at 1986 to 2015 and the configuration digits at 2018 to 2020. Bytes
    // not written stay 0xFF.
    std::string image(2048, '\xFF');
    image[RECORD_OFFSET] = static_cast<char>(0xEE);
    for (int id = 1; id <= 29; ++id) image[RECORD_OFFSET + id] = 0;
    for (int id : {Debug::CRITICAL_ERRORS, Debug::STATIC_DATABASE, Debug::DISCOVERY})
        image[RECORD_OFFSET + id] = 1;
    image.replace(1978, uid.size(), reinterpret_cast<const char*>(uid.data()), uid.size());
    std::string name(30, '\0');
    // Two bytes a character, the high one first: 'K' is stored as 0x00 0x4B. KEL-ONE takes 14 of
    // the 30 bytes and the rest stay zero; there is room for 15 characters.
    for (std::size_t i = 0; UNIT_NAME[i] != '\0'; ++i) name[2 * i + 1] = UNIT_NAME[i];
    image.replace(1986, name.size(), name);
    image.replace(2018, CONFIG_DIGITS.size(), reinterpret_cast<const char*>(CONFIG_DIGITS.data()),
                  CONFIG_DIGITS.size());
    root.writeFile(sim::kernel::EEPROM_IMAGE, image);
}

StartUpRun Bench::runStartUp(bool capture) {
    StartUpRun run;
    if (capture) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
    }
    pthread_t thread{};
    Start start{startUp_, run};
    const int error = pthread_create(&thread, nullptr, &startUpThread, &start);
    // The thread works on start and run, which live on this stack, so it must have ended before
    // they go. Joining here also gets all its output into the capture.
    if (error == 0) pthread_join(thread, nullptr);
    if (capture) {
        run.out = testing::internal::GetCapturedStdout();
        run.err = testing::internal::GetCapturedStderr();
    }
    // Checked after the capture has ended, so that a failure's message is not captured with the
    // rest.
    EXPECT_EQ(0, error) << "no thread for start-up";
    running_ = run.outcome == ::StartUp::Outcome::RUNNING;
    return run;
}

std::vector<long> Bench::longPauses() const {
    std::vector<long> seconds;
    for (platform::Clock::Duration pause : clock.pauses()) {
        if (pause >= std::chrono::seconds(1)) {
            seconds.push_back(
                static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(pause).count()));
        }
    }
    return seconds;
}

std::size_t Bench::pausesOf(platform::Clock::Duration length) const {
    // Kept in one local list, so that begin and end belong to the same container.
    const std::vector<platform::Clock::Duration> pauses = clock.pauses();
    return static_cast<std::size_t>(std::count(pauses.begin(), pauses.end(), length));
}

}  // namespace startuptest
