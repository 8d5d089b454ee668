/*
 * Declares a fixed-size message holding an action and a name, and the Kel variant that is
 * processed on receipt.
 */
#pragma once

#include <ostream>

#include "dezedu/UidPacket.h"
#include "dezedu/UnicodeString.h"

// Sets, asks for or reports a unit's name.
class ConfigureName : public UidPacket {
public:
    static constexpr std::uint32_t TYPE = 0xc1;
    // A 20-byte header, 1 byte of action and 30 bytes of name: 20 + 1 + 30 = 51.
    static constexpr int STREAM_SIZE = 51;

    ConfigureName(const UID& destination, std::uint32_t action, const UnicodeString& name);
    explicit ConfigureName(const WireBytes& bytes);

    int getStreamSize() const override { return STREAM_SIZE; }
    void toStream(std::uint8_t* out) const override;

    std::uint32_t getAction() const { return action; }
    const UnicodeString& getName() const { return name; }
    void setAction(std::uint32_t value) { action = value; }
    void setName(const UnicodeString& value) { name = value; }

private:
    // Defined in the .cpp, so both uses, the reading constructor and toStream(), have to stay
    // there too.
    template <class Self, class Wire>
    static void fields(Self& self, Wire&& wire);

    std::uint32_t action;
    UnicodeString name;
};

class ConfigureNameKel : public ConfigureName {
public:
    using ConfigureName::ConfigureName;
    int process() override;
};

std::ostream& operator<<(std::ostream& os, const ConfigureName& message);
