#include "devicelink/ProductionSite.h"

#include <iterator>

#include "foundation/Arrays.h"
#include "foundation/Exceptions.h"

namespace {

// Built before main in this order and destroyed in reverse: the known sites
// go before the invalid site that the default constructor copies.
const ProductionSite INVALID_SITE("invalid", 0);

// Ascending, and SITES in the same order.
const int CODES[] = {10, 11, 13, 14, 15, 26, 27, 28, 29, 30, 31, 42, 43, 44, 45, 46};

const ProductionSite SITES[] = {
    {"Site 10", 10}, {"Site 11", 11}, {"Site 13", 13}, {"Site 14", 14},
    {"Site 15", 15}, {"Site 26", 26}, {"Site 27", 27}, {"Site 28", 28},
    {"Site 29", 29}, {"Site 30", 30}, {"Site 31", 31}, {"Site 42", 42},
    {"Site 43", 43}, {"Site 44", 44}, {"Site 45", 45}, {"Site 46", 46},
};

static_assert(std::size(CODES) == std::size(SITES), "one site per code");

const ProductionSite* find(int code) {
    const int i = Arrays::binarySearch(CODES, static_cast<int>(std::size(CODES)), code);
    return i < 0 ? nullptr : &SITES[i];
}

const ProductionSite& siteOrInvalid(int code) {
    const ProductionSite* site = find(code);
    return site == nullptr ? INVALID_SITE : *site;
}

}  // namespace

const ProductionSite* ProductionSite::getSite(int code) {
    const ProductionSite* site = find(code);
    if (site == nullptr) {
        throw new IoException("ProductionSite::getSite");
    }
    return site;
}

bool ProductionSite::isValid(int code) {
    return find(code) != nullptr;
}

String ProductionSite::getName(int code) {
    return siteOrInvalid(code).getName();
}

ProductionSite::ProductionSite() : ProductionSite(INVALID_SITE) {}

ProductionSite::ProductionSite(const String& name, int code) : NamedCode(name, code) {}

ProductionSite::ProductionSite(int code) : ProductionSite(siteOrInvalid(code)) {}

void ProductionSite::setValue(const ProductionSite* other) {
    copyFrom(other, "ProductionSite::setValue");
}

void ProductionSite::writeTo(OutputStream& out) const {
    out.write(getValue());
}

void ProductionSite::readFrom(InputStream& in) {
    setValue(getSite(in.read()));
}
