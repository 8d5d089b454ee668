#pragma once

#include "devicelink/NamedCode.h"
#include "foundation/Streams.h"

// The factory that made a unit: a site code with its display name. The 16
// known sites are shared objects that live until exit; code 0, "invalid",
// stands for every other code.
class ProductionSite : public NamedCode<ProductionSite> {
public:
    // The shared entry of a known code; any other code throws IoException.
    static const ProductionSite* getSite(int code);
    static bool isValid(int code);
    // The display name of a known code, else "invalid".
    static String getName(int code);

    // A copy of the invalid site.
    ProductionSite();
    // Name and code as given, unchecked.
    ProductionSite(const String& name, int code);
    // A copy of the code's site, or of the invalid site.
    explicit ProductionSite(int code);

    void setValue(const ProductionSite* other);
    using NamedCode::getName;

    // The code in one single-byte write.
    void writeTo(OutputStream& out) const;
    // One single-byte read; a code that is not known (the end of the data
    // included) throws and leaves this object as it was.
    void readFrom(InputStream& in);
};
