#pragma once

#include "dezedu/Installable.h"

// A seam for the KEL-side handling of one group of received messages, which
// reaches the switch core, the store and start-up above the message model.
// Each message's process() forwards to current(): the handling installed at
// start-up or by a test, or without one the group class's own defaults.
template <class Handling>
class MessageHandling : public Installable<Handling> {
public:
    static Handling& current() {
        static Handling defaults;
        Handling* installed = Installable<Handling>::installed();
        return installed != nullptr ? *installed : defaults;
    }
};
