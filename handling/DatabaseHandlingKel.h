#pragma once

#include "dezedu/DatabaseMessageHandling.h"

class PersistDB;

// The unit's handling of received user-database messages: users and rights go
// to the flash store, the commissioning requests to the commissioning filter,
// the server list comes from the live device database, and every request is
// answered to its source on the port it arrived on. Runs on the
// communications thread, under the core lock that the packet factory holds
// around each message.
class DatabaseHandlingKel : public DatabaseMessageHandling {
public:
    // Start-up hands in PersistDB::instance(); tests a store of their own.
    explicit DatabaseHandlingKel(PersistDB& store) : store_(store) {}

    int process(const DatabaseKel& message) override;
    int process(const DatabaseNewUserKel& message) override;
    int process(const DatabaseUpdateUserKel& message) override;
    int process(const DatabaseDeleteUserKel& message) override;
    int process(const DatabaseUpdateNameKel& message) override;
    // Each chunk is collected under its source; only the last is answered.
    int process(const DatabaseRightsKel& message) override;
    // Rights are applied at once; a message without rights removes them all.
    int process(const DatabaseRightsNetKel& message) override;
    // Answered FALSE when a user that is not yet stored could not be stored.
    int process(const DatabaseUserListNetKel& message) override;
    int process(const DatabaseServerListNetKel& message) override;
    int process(const DatabaseUserDataKel& message) override;

private:
    PersistDB& store_;
};
