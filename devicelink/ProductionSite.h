#pragma once

#include "foundation/Streams.h"
#include "foundation/String.h"

// The factory that made a unit: a site code with its display name. The 16
// known sites are shared objects that live until exit; code 0, "invalid",
// stands for every other code.
class ProductionSite : public Object {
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
    ProductionSite(const ProductionSite& other);
    ProductionSite& operator=(const ProductionSite& other);

    void setValue(const ProductionSite* other);
    int getValue() const { return code_; }
    String getName() const { return name_; }

    // The code in one single-byte write.
    void writeTo(OutputStream& out) const;
    // One single-byte read; a code that is not known (the end of the data
    // included) throws and leaves this object as it was.
    void readFrom(InputStream& in);

    Object* clone() const override;
    // Same code, whatever the names.
    bool equals(const Object* o) const override;
    int hashCode() const override { return code_; }
    String toString() const override;

private:
    String name_;
    int code_;
};
