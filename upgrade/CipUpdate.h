#pragma once

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "comms/MonitoredQueue.h"
#include "dezedu/CipUpdateQueue.h"
#include "dezedu/UID.h"
#include "dezedu/UnicodeString.h"
#include "platform/UniqueFd.h"
#include "upgrade/ScanControl.h"
#include "upgrade/Upgraders.h"

// Writes new firmware into the CIP on one CIP-side port: its application, and
// where the archive has them its boot loader and FPGA image. The request is
// filled in and started on the communications thread; the upgrade runs on a
// detached thread of its own, which answers the requester when it is done.
// The CIP's block requests reach it through queueBytes (it is the installed
// CipUpdateQueue).
class CipUpdate : public CipUpdateQueue, public CipUpgrader {
public:
    using ThreadCreate = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

    static constexpr const char* UPLOAD_FOLDER = "/home/adminupgrade_user";
    static constexpr const char* ARCHIVE = "/home/adminupgrade_user/cipupdate.tar";
    // Where the archive is unpacked: made afresh for each request.
    static constexpr const char* PRIVATE_FOLDER = "/home/cipupdate";
    static constexpr const char* TAR = "/bin/tar";

    // Result codes of the reply.
    static constexpr int SUCCESS = 0;
    static constexpr int FAILED_TO_OPEN_UPDATE_FILE = 4;
    static constexpr int INVALID_UPDATE_FILE = 5;
    static constexpr int UNKNOWN_ERROR = 8;
    static constexpr int CIP_DATALINK_DOWN = 0x20;
    static constexpr int NO_RESPONSE_FROM_CIP = 0x21;
    static constexpr int CIP_UPDATE_FAILED = 0x22;

    // `scan` keeps the scanner off the CIP's port; `create` starts the update
    // thread (tests give one that fails).
    explicit CipUpdate(ScanControl& scan = scannerControl(), ThreadCreate create = &pthread_create);
    CipUpdate(const CipUpdate&) = delete;
    CipUpdate& operator=(const CipUpdate&) = delete;
    // Waits for a running upgrade to end.
    ~CipUpdate() override;

    // True from startUpdate until the update thread has sent its reply.
    bool isUpdating() const override;
    // Unpacks the archive into a fresh private folder and notes which files
    // it holds; 1 when it holds cipapp, 0 otherwise (or while an upgrade runs).
    int untarAndVerifyUpdateFiles() override;

    // The request; read by the next startUpdate only.
    void setCipName(const UnicodeString& name) override;
    void setTargetUid(const UID& uid) override;
    void setRequesterUid(const UID& uid) override;
    void setTargetPort(int port) override;
    void setReplyPort(int port) override;

    // 1 when the update thread was started, 0 when it could not be (or one runs).
    int startUpdate() override;

    // A block request that arrived on `port`: queued only while an upgrade
    // runs, from the port of its CIP, and when it fits a slot. 1 when queued.
    int queueBytes(int port, int length, const std::uint8_t* bytes) override;

private:
    enum State {
        SET_BEGIN = 1,
        PREPARE_FOR_UPGRADE,
        WAIT_FOR_DATALINK_RETURN,
        SET_UP_TRANSFER,
        WAIT_FOR_REPLY,
        REPLY_RECEIVED,
        TRANSFER_NEXT_BLOCK,
        DETERMINE_NEXT_STATE,
        END,
        EXIT,
    };

    // The files found in the archive (`cipfiles`), one bit each, and the
    // upgrade kinds their sets make; the application is always among them.
    static constexpr int APP_FILE = 1;
    static constexpr int BOOT_FILE = 2;
    static constexpr int FPGA_FILE = 4;
    static constexpr int APP_ONLY = APP_FILE;
    static constexpr int APP_AND_BOOT = APP_FILE | BOOT_FILE;
    static constexpr int APP_AND_FPGA = APP_FILE | FPGA_FILE;
    static constexpr int ALL_FILES = APP_FILE | BOOT_FILE | FPGA_FILE;

    struct Request {
        UnicodeString cipName{std::string("error")};
        UID targetUid;
        UID requesterUid;
        int targetPort = 0;
        int replyPort = 0;
        int cipfiles = 0;
    };

    static constexpr int SLOT_SIZE = 11;
    static constexpr int BLOCK_DATA = 128;
    static constexpr int BLOCK_HEADER = 4;

    static void* updateThreadEntry(void* update);
    void cipUpdateDaemon();

    State setBeginState();
    State prepareForUpgrade();
    State setUpTransfer();
    State waitForReply();
    State replyReceived();
    State transferNextBlock();
    // The state after the end of a file: its lines, the file closed, then
    // DetermineNextState.
    State closeFileAndDetermineNextState();
    State endState();
    void exitState();
    // Decides by the upgrade kind and the file just sent what comes next: the
    // next file of the kind, the end, or an exit on a file that does not fit.
    State DetermineNextState();
    State afterBootLoader(const char* sleepingLine);
    State toFpgaImage();
    State allFilesSent();

    int openUpdateFile();
    void closeUpdateFile();
    // The number of bytes read into the block from `offset` (0 at the end of
    // the file), or -1 when the file could not be positioned or read.
    int readBytesFromUpdateFile(int offset);
    void retrieveCurrentSectorRequest();
    void sendStartMessage();
    void sendEndMessage();
    void selectFile(const char* name, std::uint8_t startSubType, std::uint8_t dataSubType);
    void informUpstream(int present);
    void finished();

    ScanControl& scan_;
    const ThreadCreate create_;
    MonitoredQueue receiveQueue_{2, SLOT_SIZE};

    // The request being filled in (communications thread) and the one the
    // update thread runs; the running one is copied at startUpdate.
    mutable std::mutex lock_;
    std::condition_variable ended_;
    bool updating_ = false;
    Request pending_;
    Request running_;
    pthread_t updateThread_{};

    // The update thread's own.
    std::uint8_t block_[BLOCK_HEADER + BLOCK_DATA] = {};
    int blockLength_ = 0;
    int repeatCount_ = 0;
    int currentSectorRequest_ = -1;
    // The last numbered block sent of the file; -1 before the first.
    int lastNumberedBlock_ = -1;
    int prepareRetries_ = 0;
    // Where the block after the last numbered one begins, and where that one began.
    int fileOffset_ = 0;
    int blockStart_ = 0;
    int returnFlag_ = UNKNOWN_ERROR;
    std::uint8_t emptyPolls_ = 0;
    std::uint8_t startSubType_ = 0x11;
    std::uint8_t dataSubType_ = 0x12;
    const char* fileName_ = "invalid";
    platform::UniqueFd file_;
};
