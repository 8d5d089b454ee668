/*
 * Runs one CIP upgrade as a state machine on the update thread, from reporting the CIP off to
 * answering the requester. Each state does one step and gives the next state. Within a file the
 * loop waits for a block request, reads that block and sends it, until a read at the end of the
 * file leads to the next file or the end. Settings come from running_, requests from
 * receiveQueue_, and the outcome is kept in returnFlag_. Every path leaves through exitState,
 * which puts the CIP back in service, and then finished.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "core/CoreLock.h"
#include "core/DeviceDiscovery.h"
#include "dezedu/DezeduHandlerKel.h"
#include "diag/DebugLog.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "upgrade/CipUpdate.h"

namespace {

constexpr auto PREPARE_PAUSE = std::chrono::seconds(6);
constexpr auto POLL_PAUSE = std::chrono::milliseconds(150);
constexpr auto END_PAUSE = std::chrono::seconds(25);
constexpr int MOST_EMPTY_POLLS = 99;
constexpr int MOST_REPEATS = 8;
constexpr int TRANSFER_TYPE = 1;
constexpr std::uint8_t BLOCK_LENGTH_VALUE = 0x83;
constexpr std::uint8_t END_SUB_TYPE = 0x14;

const char* const CIPAPP = "cipapp";
const char* const CIPBOOT = "cipboot";
const char* const CIPFPGA = "cipfpga";
const char* const INVALID = "invalid";

const char* const STARS = " *********************************************************** ";

// The system's text for the error of a failed call, in the form perror gives.
std::string errorText(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

}  // namespace

void CipUpdate::cipUpdateDaemon() {
    // An exit that sets no code of its own replies UNKNOWN_ERROR, as when the file set is unknown
    // or the scan cannot be disabled.
    returnFlag_ = UNKNOWN_ERROR;
    // These members outlive a run, so what an earlier upgrade left in them must be cleared before
    // the first state.
    currentSectorRequest_ = -1;
    lastNumberedBlock_ = -1;
    repeatCount_ = 0;
    prepareRetries_ = 0;
    blockLength_ = 0;
    fileOffset_ = 0;
    blockStart_ = 0;
    emptyPolls_ = 0;
    fileName_ = INVALID;
    DebugLog(Debug::UPGRADES) << "CipUpdate::cipUpdateDaemon() - Set Begin State";
    State state = SET_BEGIN;
    while (state != EXIT) {
        switch (state) {
            case SET_BEGIN:
                state = setBeginState();
                break;
            case PREPARE_FOR_UPGRADE:
                state = prepareForUpgrade();
                break;
            case WAIT_FOR_DATALINK_RETURN:
                DebugLog(Debug::UPGRADES) << "cipUpdateDaemon() - WaitForDatalinkReturn State";
                state = SET_UP_TRANSFER;
                break;
            case SET_UP_TRANSFER:
                state = setUpTransfer();
                break;
            case WAIT_FOR_REPLY:
                state = waitForReply();
                break;
            case REPLY_RECEIVED:
                state = replyReceived();
                break;
            case TRANSFER_NEXT_BLOCK:
                state = transferNextBlock();
                break;
            case DETERMINE_NEXT_STATE:
                state = closeFileAndDetermineNextState();
                break;
            case END:
                state = endState();
                break;
            case EXIT:
                break;
        }
    }
    // The reply goes out in exitState before finished clears updating_, so no second upgrade can
    // start before the first is answered.
    exitState();
    finished();
}

CipUpdate::State CipUpdate::setBeginState() {
    DebugLog(Debug::UPGRADES) << "CipUpdate::cipUpdateDaemon() - cipfiles = " << std::hex
                              << running_.cipfiles;
    DebugLog(Debug::UPGRADES) << "CipUpdate::cipUpdateDaemon() - filename = " << fileName_;
    DebugLog(Debug::UPGRADES) << "CipUpdate() - Target PortNum - before scan disable = 0x"
                              << std::hex << running_.targetPort;
    // These sub-types serve both cipboot and cipapp. Only toFpgaImage changes them, so they must
    // be set back for each upgrade.
    startSubType_ = 0x11;
    dataSubType_ = 0x12;
    switch (running_.cipfiles) {
        case APP_ONLY:
        case APP_AND_FPGA:
            fileName_ = CIPAPP;
            break;
        case APP_AND_BOOT:
        case ALL_FILES:
            fileName_ = CIPBOOT;
            break;
        default:
            DebugLog(Debug::UPGRADES) << "CipUpdate::cipUpdateDaemon  -  Hit default on "
                                      << "switch( cipfiles )CANNOT PROCEED";
            return EXIT;
    }
    DebugLog(Debug::UPGRADES) << "CipUpdate::cipUpdateDaemon() - cipfiles = " << std::hex
                              << running_.cipfiles;
    DebugLog(Debug::UPGRADES) << "CipUpdate::cipUpdateDaemon() - filename = " << fileName_;
    DebugLog(Debug::UPGRADES) << "CipUpdate::cipUpdateDaemon() - Device Event CIP off ";
    // The device is reported off before its scan is stopped. exitState takes both back, also when
    // the disabling fails.
    informUpstream(0);
    if (scan_.disableScanOnPort(running_.targetPort) == 0) return EXIT;
    return PREPARE_FOR_UPGRADE;
}

CipUpdate::State CipUpdate::prepareForUpgrade() {
    // Also reached again when the CIP stays silent after the start message; setUpTransfer then
    // opens the file anew and repeats the start.
    DezeduHandlerKel::instance().sendUpgradeFirmware(running_.targetPort, running_.targetUid);
    platform::clock().sleepFor(PREPARE_PAUSE);
    return WAIT_FOR_DATALINK_RETURN;
}

CipUpdate::State CipUpdate::setUpTransfer() {
    DebugLog(Debug::UPGRADES) << "cipUpdateDaemon() - SetUptransferState";
    if (openUpdateFile() == 0) {
        returnFlag_ = FAILED_TO_OPEN_UPDATE_FILE;
        return EXIT;
    }
    DebugLog(Debug::UPGRADES) << "cipUpdateDaemon() - Initialising the Rx Queue";
    // Emptied before the start message, so that requests left over from the file before are not
    // taken for requests of this one.
    receiveQueue_.reset();
    // Each file starts afresh: its first request may name any block.
    lastNumberedBlock_ = -1;
    repeatCount_ = 0;
    fileOffset_ = 0;
    blockStart_ = 0;
    sendStartMessage();
    return WAIT_FOR_REPLY;
}

CipUpdate::State CipUpdate::waitForReply() {
    DebugLog(Debug::UPGRADES) << "cipUpdateDaemon() - WaitForReply State";
    platform::clock().sleepFor(POLL_PAUSE);
    if (receiveQueue_.hasData() != 0) {
        // Each request renews the time limit, so the limit is on silence and not on the whole
        // transfer.
        emptyPolls_ = 0;
        prepareRetries_ = 0;
        retrieveCurrentSectorRequest();
        return REPLY_RECEIVED;
    }
    DebugLog(Debug::UPGRADES) << "cipUpdateDaemon() - no Data received in Q";
    // The first 100 empty polls raise the count from 0 to 100 and the 101st goes on below: 101
    // pauses of 150 ms make about 15 seconds of silence.
    if (emptyPolls_ <= MOST_EMPTY_POLLS) {
        ++emptyPolls_;
        return WAIT_FOR_REPLY;
    }
    // -1 means that no block number is known, as before the first request. The preparation is then
    // repeated once; a second silence, or one after a numbered request, ends the upgrade.
    if (currentSectorRequest_ == -1 && prepareRetries_ == 0) {
        DebugLog(DebugLog::ALWAYS) << "CipUpdate::cipUpdateDaemon - Retry PrepareForUpgrade on "
                                   << "TargetPortNum 0x " << std::hex << running_.targetPort;
        DebugLog(DebugLog::ALWAYS) << "Target CIP UID " << running_.targetUid;
        ++prepareRetries_;
        emptyPolls_ = 0;
        return PREPARE_FOR_UPGRADE;
    }
    if (currentSectorRequest_ != -1) {
        DebugLog(Debug::UPGRADES) << "returnFlag = SWUpgrade_NO_RESPONSE_FROM_CIP";
    }
    returnFlag_ = NO_RESPONSE_FROM_CIP;
    return EXIT;
}

CipUpdate::State CipUpdate::replyReceived() {
    DebugLog(Debug::UPGRADES) << "cipUpdateDaemon() - ReplyReceived State";
    // The count is of answers already sent without moving the file on. A new block sets it to 0,
    // nine repeats raise it to 9, and the next request then ends the upgrade, whatever it asks
    // for.
    if (repeatCount_ > MOST_REPEATS) {
        DebugLog(Debug::UPGRADES) << "CipUpdate::updateCip() - Upgrade Failed";
        DebugLog(Debug::UPGRADES) << "returnFlag = SWUpgrade_CIP_UPDATE_FAILED";
        returnFlag_ = CIP_UPDATE_FAILED;
        return EXIT;
    }
    const int asked = currentSectorRequest_;
    // Once a numbered block is out, the CIP may ask for it again or for the one after: after block
    // 5 only 5 and 6 pass. Negative values skip the check, as they mean a request without a number
    // or no numbered block sent yet.
    if (asked >= 0 && lastNumberedBlock_ >= 0 && asked != lastNumberedBlock_ &&
        asked != lastNumberedBlock_ + 1) {
        DebugLog(DebugLog::ALWAYS) << "CipUpdate::cipUpdateDaemon - the CIP asked for block # "
                                   << asked << " after block # " << lastNumberedBlock_
                                   << "; returnFlag = SWUpgrade_CIP_UPDATE_FAILED";
        returnFlag_ = CIP_UPDATE_FAILED;
        return EXIT;
    }
    // Only a request for a new block moves the file on. A repeat reads the
    // last numbered block again; a request that names no block (answered
    // under 0x00FF) gets the bytes after it, which the next numbered block
    // then carries. So no block goes out under a number whose bytes it does
    // not hold, and answers that leave the file where it was count as repeats.
    const bool movesOn = asked >= 0 && asked != lastNumberedBlock_;
    // With full blocks of 128 bytes, block 0 is read from 0 and leaves blockStart_ at 0 and
    // fileOffset_ at 128. Block 1 is read from 128 and leaves 128 and 256, so a repeat of block 1
    // starts at 128 again.
    const int from = asked >= 0 && asked == lastNumberedBlock_ ? blockStart_ : fileOffset_;
    repeatCount_ = movesOn ? 0 : repeatCount_ + 1;
    block_[0] = BLOCK_LENGTH_VALUE;
    block_[1] = dataSubType_;
    // The number goes out high byte first: block 0x0123 as 01 23. Without a number, the -1 gives
    // 00 in this byte and FF in the next.
    block_[2] = static_cast<std::uint8_t>(asked < 0 ? 0 : asked >> 8);
    block_[3] = static_cast<std::uint8_t>(asked);
    const int count = readBytesFromUpdateFile(from);
    if (count < 0) {
        DebugLog(DebugLog::ALWAYS) << "CipUpdate::cipUpdateDaemon - " << fileName_
                                   << " cannot be read; returnFlag = SWUpgrade_CIP_UPDATE_FAILED";
        returnFlag_ = CIP_UPDATE_FAILED;
        return EXIT;
    }
    // The end is seen only when the CIP asks past the last block: a 300-byte file goes out as 128,
    // 128 and 44 bytes, and the request for a fourth block reads nothing and ends the file.
    if (count == 0) {
        DebugLog(Debug::UPGRADES) << "CipUpdate::updateCip() - reached EOF";
        DebugLog(Debug::UPGRADES) << "CIPUPGRADE_EOF_SUCCESS";
        fileOffset_ = 0;
        return DETERMINE_NEXT_STATE;
    }
    // fileOffset_ moves by the bytes read and not by a full block, so a short last block leaves it
    // at the end of the file.
    if (movesOn) {
        blockStart_ = from;
        fileOffset_ = from + count;
    }
    return TRANSFER_NEXT_BLOCK;
}

CipUpdate::State CipUpdate::transferNextBlock() {
    DebugLog(Debug::UPGRADES) << "cipUpdateDaemon() - Transfer Next Block State";
    DebugLog(Debug::UPGRADES) << "cipUpdateDaemon() - About to send block # " << std::dec
                              << currentSectorRequest_ << " to CIP";
    DezeduHandlerKel::instance().sendTransferSend(running_.targetPort, TRANSFER_TYPE, 0,
                                                  blockLength_, block_);
    // A request without a number leaves lastNumberedBlock_ as it was, so the next numbered request
    // is still held to the numbered block sent before.
    if (currentSectorRequest_ >= 0) lastNumberedBlock_ = currentSectorRequest_;
    return WAIT_FOR_REPLY;
}

CipUpdate::State CipUpdate::closeFileAndDetermineNextState() {
    DebugLog(Debug::UPGRADES) << STARS;
    DebugLog(Debug::UPGRADES) << "DetermineNextState - cipfiles = " << std::hex
                              << running_.cipfiles;
    DebugLog(Debug::UPGRADES) << "cipUpdateDaemon() - DetermineNextState";
    DebugLog(Debug::UPGRADES) << STARS;
    closeUpdateFile();
    return DetermineNextState();
}

CipUpdate::State CipUpdate::DetermineNextState() {
    // fileName_ still names the file just sent. With the file set it gives the place in the order
    // cipboot, cipapp, cipfpga, leaving out what the set lacks. With ALL_FILES, cipboot leads to
    // cipapp, cipapp to cipfpga, and cipfpga to the end.
    const std::string file = fileName_;
    auto kindLines = [this](const char* kind) {
        DebugLog(Debug::UPGRADES) << kind << " - cipfiles = " << std::hex << running_.cipfiles;
        DebugLog(Debug::UPGRADES) << kind << " - filename = " << fileName_;
    };
    switch (running_.cipfiles) {
        case APP_ONLY:
            kindLines("CipUpdate_APP_ONLY");
            return allFilesSent();
        case APP_AND_BOOT:
            kindLines("CipUpdate_APP_AND_BOOT");
            if (file == CIPBOOT)
                return afterBootLoader("DetermineNextState : - Sleeping before App load.");
            if (file == CIPAPP) return allFilesSent();
            DebugLog(DebugLog::ALWAYS)
                << "CipUpdateDaemon() - CipUpdate_APP_AND_BOOT - invalid Filename";
            returnFlag_ = INVALID_UPDATE_FILE;
            return EXIT;
        case APP_AND_FPGA:
            kindLines("CipUpdate_APP_AND_FPGA");
            if (file == CIPAPP) return toFpgaImage();
            if (file == CIPFPGA) return allFilesSent();
            DebugLog(DebugLog::ALWAYS)
                << "CipUpdateDaemon() - CipUpdate_APP_AND_FPGA - invalid Filename";
            returnFlag_ = INVALID_UPDATE_FILE;
            return EXIT;
        case ALL_FILES:
            kindLines("CipUpdate_ALL_FILES");
            if (file == CIPBOOT) {
                return afterBootLoader(" DetermineNextState : - Sleeping before App load. ***");
            }
            if (file == CIPAPP) return toFpgaImage();
            if (file == CIPFPGA) return allFilesSent();
            DebugLog(Debug::UPGRADES)
                << "cipUpdateDaemon() - CipUpdate_ALL_FILES - Invalid Filename";
            returnFlag_ = UNKNOWN_ERROR;
            return EXIT;
        default:
            DebugLog(Debug::UPGRADES) << "cipUpdateDaemon() - Unable to determine upgrade type";
            returnFlag_ = CIP_UPDATE_FAILED;
            return END;
    }
}

// The boot loader is in: its end, and time for the CIP to take it, before the application.
CipUpdate::State CipUpdate::afterBootLoader(const char* sleepingLine) {
    fileName_ = CIPAPP;
    // Only the boot loader gets an end message of its own between files; the application and the
    // FPGA image share the one from endState.
    sendEndMessage();
    DebugLog(Debug::UPGRADES) << sleepingLine;
    platform::clock().sleepFor(END_PAUSE);
    return SET_UP_TRANSFER;
}

// The FPGA image follows the application at once, with its own sub-types.
CipUpdate::State CipUpdate::toFpgaImage() {
    selectFile(CIPFPGA, 0x1A, 0x1B);
    return SET_UP_TRANSFER;
}

CipUpdate::State CipUpdate::allFilesSent() {
    returnFlag_ = SUCCESS;
    return END;
}

CipUpdate::State CipUpdate::endState() {
    sendEndMessage();
    platform::clock().sleepFor(END_PAUSE);
    return EXIT;
}

void CipUpdate::exitState() {
    // fileName_ is still "invalid" only when setBeginState refused the file set, before it
    // reported the device off.
    if (std::string(fileName_) != INVALID) {
        DebugLog(Debug::UPGRADES) << "CipUpdate::cipUpdateDaemon() - Device Event CIP on ";
        informUpstream(1);
    }
    // The scan is enabled on every exit, also after a failure, since the port would otherwise stay
    // unscanned. If that fails, its code replaces the earlier one, success included.
    if (scan_.enableScanOnPort(running_.targetPort) == 0) {
        DebugLog(Debug::UPGRADES) << "returnFlag = SWUpgrade_CIP_DATALINK_DOWN";
        returnFlag_ = CIP_DATALINK_DOWN;
    }
    DebugLog(Debug::UPGRADES) << "cipUpdateDaemon() - Upgrade Exited ";
    DezeduHandlerKel::instance().replySoftwareUpgradeEnded(
        running_.replyPort, running_.requesterUid, running_.targetUid, returnFlag_);
    // An exit in the middle of a file leaves it open, and it is closed here.
    closeUpdateFile();
}

void CipUpdate::selectFile(const char* name, std::uint8_t startSubType, std::uint8_t dataSubType) {
    fileName_ = name;
    startSubType_ = startSubType;
    dataSubType_ = dataSubType;
}

// Discovery runs under the core lock; the update thread holds no other lock here.
void CipUpdate::informUpstream(int present) {
    const CoreLockHolder core;
    DeviceDiscovery::instance().informUpstream(running_.targetUid, running_.cipName, present);
}

void CipUpdate::sendStartMessage() {
    const std::uint8_t start[] = {1, startSubType_};
    DezeduHandlerKel::instance().sendTransferSend(running_.targetPort, TRANSFER_TYPE, 0, 2, start);
}

void CipUpdate::sendEndMessage() {
    const std::uint8_t end[] = {1, END_SUB_TYPE};
    DezeduHandlerKel::instance().sendTransferSend(running_.targetPort, TRANSFER_TYPE, 0, 2, end);
}

int CipUpdate::openUpdateFile() {
    const std::string path = std::string(PRIVATE_FOLDER) + "/" + fileName_;
    DebugLog(Debug::UPGRADES) << "CipUpdate::openUpdateFile() - update file = " << path;
    file_.reset(platform::open(path.c_str(), O_RDONLY));
    if (!file_.valid()) {
        DebugLog(Debug::UPGRADES) << errorText("CipUpdate::openUpdateFile() - Unable to open file",
                                               errno);
        return 0;
    }
    return 1;
}

void CipUpdate::closeUpdateFile() {
    file_.reset();
}

int CipUpdate::readBytesFromUpdateFile(int offset) {
    // Each read is placed by its offset and not by where the last one ended, so that a repeat can
    // go back.
    if (platform::lseek(file_.get(), offset, SEEK_SET) != offset) {
        DebugLog(Debug::UPGRADES) << errorText("CipUpdate::readBytesFromUpdateFile - lseek error",
                                               errno);
        return -1;
    }
    const ssize_t count = platform::read(file_.get(), block_ + BLOCK_HEADER, BLOCK_DATA);
    if (count < 0) {
        DebugLog(Debug::UPGRADES) << errorText("CipUpdate::readBytesFromUpdateFile - read error",
                                               errno);
        return -1;
    }
    // The data lies behind the four header bytes that replyReceived has filled. The length counts
    // both, so 44 bytes read give 48 to send.
    blockLength_ = BLOCK_HEADER + static_cast<int>(count);
    DebugLog(Debug::UPGRADES) << " CipUpdate::readBytesFromUpdateFile - 0x" << std::hex << count
                              << " bytes read ";
    return static_cast<int>(count);
}

void CipUpdate::retrieveCurrentSectorRequest() {
    std::uint8_t request[SLOT_SIZE] = {};
    if (receiveQueue_.popBuffer(request) == SLOT_SIZE) {
        // Bytes 9 and 10 hold the block number, high byte first: 01 23 is block 0x0123. A number
        // read here is thus between 0 and 65535 and never the -1 set below.
        currentSectorRequest_ = request[9] << 8 | request[10];
        DebugLog(Debug::UPGRADES)
            << "CipUpdate::retrieveCurrentSectorRequest() - currentSectorRequest = 0x" << std::hex
            << currentSectorRequest_;
        DebugLog(Debug::UPGRADES) << " CipUpdate - CIP has requested block # 0x" << std::hex
                                  << currentSectorRequest_;
        return;
    }
    currentSectorRequest_ = -1;
    DebugLog(Debug::UPGRADES) << "CipUpdate::retrieveCurrentSectorRequest() - "
                              << "Unable to retrieve currentSectorNumber";
}
