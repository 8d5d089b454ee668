#pragma once

#include "dezedu/MessageHandling.h"

class DatabaseDeleteUserKel;
class DatabaseKel;
class DatabaseNewUserKel;
class DatabaseRightsKel;
class DatabaseRightsNetKel;
class DatabaseServerListNetKel;
class DatabaseUpdateNameKel;
class DatabaseUpdateUserKel;
class DatabaseUserDataKel;
class DatabaseUserListNetKel;

// What a received user-database message does: it reaches the user store, the
// commissioning filter and the live device database, and is answered through
// the senders. The defaults store and answer nothing.
class DatabaseMessageHandling : public MessageHandling<DatabaseMessageHandling> {
public:
    virtual ~DatabaseMessageHandling() = default;
    // 1 for CLEAR SERVERS and GET USER LIST, 0 for every other purpose.
    virtual int process(const DatabaseKel& message);
    virtual int process(const DatabaseNewUserKel& message);
    virtual int process(const DatabaseUpdateUserKel& message);
    virtual int process(const DatabaseDeleteUserKel& message);
    virtual int process(const DatabaseUpdateNameKel& message);
    virtual int process(const DatabaseRightsKel& message);
    virtual int process(const DatabaseRightsNetKel& message);
    virtual int process(const DatabaseUserListNetKel& message);
    virtual int process(const DatabaseServerListNetKel& message);
    virtual int process(const DatabaseUserDataKel& message);
};
