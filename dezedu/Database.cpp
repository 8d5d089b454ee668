/*
 * Handles the store request and its result message. A received Database goes to the database
 * handler, while DatabaseResult is read and written here through one shared fields() routine. Both
 * print their purpose from a table of their own, since the same number can mean different things
 * in the two.
 */
#include "dezedu/Database.h"

#include "dezedu/DatabaseMessageHandling.h"
#include "dezedu/MessagePrint.h"

int DatabaseKel::process() {
    return DatabaseMessageHandling::current().process(*this);
}

DatabaseResult::DatabaseResult(const UID& destination, std::uint32_t purpose, std::uint32_t result)
    : UidPacket(UID_HEADER, TYPE, STREAM_SIZE, destination), purpose(purpose), result(result) {}

// Reading and writing both run through this chain, so the purpose stays ahead of the result in
// both directions.
template <class Self, class Wire>
void DatabaseResult::fields(Self& self, Wire&& wire) {
    wire.byte(self.purpose).flag(self.result);
}

// Neither member has a value until fields() has read the payload.
DatabaseResult::DatabaseResult(const WireBytes& bytes) : UidPacket(bytes, STREAM_SIZE) {
    fields(*this, payload(bytes));
}

void DatabaseResult::toStream(std::uint8_t* out) const {
    fields(*this, writeHeader(out));
}

std::ostream& operator<<(std::ostream& os, const Database& message) {
    // Repeats the numbers of Database::Purpose; a purpose added there needs a row here as well.
    static const ValueName names[] = {{0, "START COMMISION"}, {1, "EXIT COMMISION"},
                                      {2, "CLEAR USERS"},     {3, "CLEAR SERVERS"},
                                      {4, "GET USER LIST"},   {5, "GET SERVER LIST"},
                                      {13, "START DB SYNC"},  {14, "EXIT DB SYNC"}};
    MessagePrint print(os, " Database        : ", message);
    if (print.info()) os << " Info: Purpose[" << nameOf(names, message.getPurpose()) << "]";
    print.endLine();
    return os;
}

std::ostream& operator<<(std::ostream& os, const DatabaseResult& message) {
    // There is no row for 4 or 5, which are requests only: the lists are reported as 10 and 12.
    static const ValueName names[] = {
        {0, "STARTED COMMISION"},  {1, "EXITED COMMISION"}, {2, "USERS DB CLEARED"},
        {3, "SERVER DB CLEARED"},  {6, "UPDATED USER"},     {7, "USER CREATED"},
        {8, "USER DELETED"},       {9, "CHANGED NAME"},     {10, "GOT USER LIST"},
        {11, "GOT SERVER RIGHTS"}, {12, "GOT SERVER LIST"}, {13, "STARTED DB SYNC"},
        {14, "EXITED DB SYNC"}};
    MessagePrint print(os, " DatabaseResult  : ", message);
    if (print.info()) {
        os << " Info: Purpose[" << nameOf(names, message.getPurpose()) << "] Result["
           << trueOrFalse(message.getResult()) << "]";
    }
    // Outside the if, so the line is closed even when the details are not printed.
    print.endLine();
    return os;
}
