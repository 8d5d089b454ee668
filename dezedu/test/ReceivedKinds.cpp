/*
 * Turns the message catalogue into a list of kinds that tests can build from bytes and print
 * without knowing the class. Where a catalogue entry has its own builder, that one is used;
 * otherwise a table of test builders is searched by type code. The list and the table are made on
 * first use and kept for the rest of the run.
 */
#include "ReceivedKinds.h"

#include <map>
#include <stdexcept>
#include <string>

#include "dezedu/MessageCatalogue.h"
#include "dezedu/Peripheral.h"
#include "dezedu/Ps2Status.h"
#include "dezedu/Ps2Stream.h"
#include "dezedu/SystemLogin.h"

namespace dezedutest {

namespace {

using Build = std::function<std::unique_ptr<Packet>(const WireBytes&)>;

// The key is const so the pair has exactly the map's element type. The code comes from the class
// itself, which Concrete inherits along with the constructors.
template <class Message>
std::pair<const std::uint32_t, Build> concrete() {
    return {Message::TYPE, [](const WireBytes& bytes) { return std::make_unique<Message>(bytes); }};
}

// The classes the unit never builds from received bytes.
const std::map<std::uint32_t, Build>& unbuiltClasses() {
    // Keys must differ: on a repeated code the map would keep the first entry and drop the later
    // one without a word. The two classes listed without Concrete can be instantiated as they are.
    static const std::map<std::uint32_t, Build> classes = {
        concrete<Concrete<Ps2StatusRequest>>(),
        concrete<Concrete<Ps2StatusResponse>>(),
        concrete<Concrete<ServerPowerStatus>>(),
        concrete<Concrete<Ps2FlushBuffers>>(),
        concrete<Concrete<Ps2DataStream>>(),
        concrete<Concrete<KeyboardConfigRequest>>(),
        concrete<Concrete<MouseConfigRequest>>(),
        concrete<Concrete<Ps2CommandStream>>(),
        concrete<Concrete<KeyboardReleaseAllKeys>>(),
        concrete<Concrete<KeyboardModeControl>>(),
        concrete<Concrete<KeyboardLedControl>>(),
        concrete<Concrete<KeyboardTypematicRate>>(),
        concrete<Concrete<MouseModeControl>>(),
        concrete<Concrete<MouseSampleControl>>(),
        concrete<Concrete<MouseResolutionControl>>(),
        concrete<Concrete<MouseScaleControl>>(),
        concrete<Concrete<MouseResyncCommand>>(),
        concrete<Concrete<MouseTransmitConfirm>>(),
        concrete<Concrete<ToneRequest>>(),
        concrete<ToneSequenceRequestKel>(),
        concrete<SystemLoginResponseKel>(),
    };
    return classes;
}

Build builderOf(const MessageKind& kind) {
    if (kind.build != nullptr) return kind.build;
    const auto found = unbuiltClasses().find(kind.code);
    if (found == unbuiltClasses().end()) {
        // Throwing makes a catalogue class without a builder fail by name, where skipping it would
        // quietly remove it from the tests that loop over all kinds.
        throw std::logic_error(std::string("no way to build ") + kind.name);
    }
    return found->second;
}

}  // namespace

const std::vector<ReceivedKind>& receivedKinds() {
    // Filled once, so references and pointers to its elements stay valid between calls. If the
    // initialiser throws, the list stays unset and the next call tries again.
    static const std::vector<ReceivedKind> kinds = [] {
        std::vector<ReceivedKind> out;
        for (const MessageKind* kind = MessageCatalogue::begin(); kind != MessageCatalogue::end();
             ++kind) {
            if (!kind->hasClass()) continue;
            // A copy of the print function is captured, since the loop pointer moves on before the
            // lambda is called.
            const MessageKind::Print print = kind->print;
            out.push_back({kind->name, kind->code, kind->size.size, builderOf(*kind),
                           [print](std::ostream& os, const Packet& packet) { print(os, packet); }});
        }
        return out;
    }();
    return kinds;
}

}  // namespace dezedutest
