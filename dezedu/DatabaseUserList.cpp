/*
 * Holds the entry handling that the chunked and the single-message user list share: copying,
 * reading, writing and printing three vectors in step. Index i in all three belongs to one user,
 * and the loops run by the length of the name list, so the three must stay equally long.
 */
#include "dezedu/DatabaseUserList.h"

#include <algorithm>

#include "dezedu/DatabaseMessageHandling.h"
#include "dezedu/DatabaseNames.h"
#include "dezedu/MessagePrint.h"
#include "diag/DebugLog.h"

UserListPacket::UserListPacket(std::uint32_t type, int streamSize, const UID& destination,
                               const std::vector<UnicodeString>& names,
                               const std::vector<std::uint32_t>& priorityList,
                               const std::vector<UnicodeString>& passwordList, std::size_t limit)
    : UidPacket(UID_HEADER, type, streamSize, destination) {
    // The shortest list decides: limit 3 with 2 names, 5 priorities and 5 passwords gives 2. This
    // also keeps begin() + count inside each list.
    const std::size_t count =
        std::min({limit, names.size(), priorityList.size(), passwordList.size()});
    userNames.assign(names.begin(), names.begin() + count);
    priorities.assign(priorityList.begin(), priorityList.begin() + count);
    passwords.assign(passwordList.begin(), passwordList.begin() + count);
}

// Leaves the lists empty; readEntries() fills them.
UserListPacket::UserListPacket(const WireBytes& bytes, int layoutSize)
    : UidPacket(bytes, layoutSize) {}

void UserListPacket::readEntries(WireReader& wire, int count) {
    // The lists are sized first because the loop reads into existing elements.
    userNames.resize(static_cast<std::size_t>(count));
    priorities.resize(static_cast<std::size_t>(count));
    passwords.resize(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < userNames.size(); ++i) {
        wire.name(userNames[i]).byte(priorities[i]).name(passwords[i]);
    }
}

void UserListPacket::writeEntries(WireWriter& wire) const {
    for (std::size_t i = 0; i < userNames.size(); ++i) {
        // Must keep the same order as readEntries().
        wire.name(userNames[i]).byte(priorities[i]).name(passwords[i]);
    }
}

void UserListPacket::printUsers(std::ostream& os) const {
    for (std::size_t i = 0; i < userNames.size(); ++i) {
        // std::dec guards against a stream that was left in hex.
        os << " [" << std::dec << i + 1 << "]Name[" << userNames[i] << "]Priority["
           << priorityName(priorities[i]) << "]\n";
    }
}

DatabaseUserListNet::DatabaseUserListNet(const WireBytes& bytes) : ListNetPacket(bytes) {
    // The base has read the entries by now, so the count is final.
    DebugLog(DebugLog::ALWAYS) << "DatabaseUserListNet - Quantity of users = " << getUserCount();
}

std::ostream& operator<<(std::ostream& os, const DatabaseUserList& message) {
    MessagePrint print(os, " DatabaseUserList : ", message);
    if (!print.info()) {
        print.endLine();
        return os;
    }
    os << " Info: IsLastPkt[" << trueOrFalse(message.isLastPacket()) << "] ThisPkt[" << std::dec
       << static_cast<unsigned>(message.getCount()) << "] Users->\n";
    // Each user line ends with its own newline, so this path needs no endLine().
    message.printUsers(os);
    return os;
}

std::ostream& operator<<(std::ostream& os, const DatabaseUserListNet& message) {
    MessagePrint print(os, " DatabaseUserListNet : ", message);
    print.endLine();
    if (print.info()) message.printUsers(os);
    return os;
}

int DatabaseUserListNetKel::process() {
    return DatabaseMessageHandling::current().process(*this);
}
