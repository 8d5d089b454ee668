/*
 * Looks up site codes in a sorted table and offers two answers for an unknown code. getSite
 * throws, while getName and the constructor from a code fall back to the invalid site. readFrom
 * takes the strict path, so a code from a stream is either known or refused.
 */
#include "devicelink/ProductionSite.h"

#include <algorithm>
#include <iterator>

#include "foundation/Exceptions.h"

namespace {

// Built before main in this order and destroyed in reverse: the known sites
// go before the invalid site that the default constructor copies.
const ProductionSite INVALID_SITE("invalid", 0);

// Ascending by code.
const ProductionSite SITES[] = {
    {"Site 10", 10}, {"Site 11", 11}, {"Site 13", 13}, {"Site 14", 14},
    {"Site 15", 15}, {"Site 26", 26}, {"Site 27", 27}, {"Site 28", 28},
    {"Site 29", 29}, {"Site 30", 30}, {"Site 31", 31}, {"Site 42", 42},
    {"Site 43", 43}, {"Site 44", 44}, {"Site 45", 45}, {"Site 46", 46},
};

// The binary search finds the first code not below the one sought, so the table must stay
// ascending. Code 12 lands on 13 and gives null; code 47 lands on the end, which is tested before
// it is dereferenced.
const ProductionSite* find(int code) {
    const auto* end = std::end(SITES);
    const auto* it =
        std::lower_bound(std::begin(SITES), end, code,
                         [](const ProductionSite& site, int c) { return site.getValue() < c; });
    return it == end || it->getValue() != code ? nullptr : it;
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
    // Code 0 is not in the table, so the invalid site itself is not valid.
    return find(code) != nullptr;
}

String ProductionSite::getName(int code) {
    return siteOrInvalid(code).getName();
}

ProductionSite::ProductionSite() : ProductionSite(INVALID_SITE) {}

ProductionSite::ProductionSite(const String& name, int code) : NamedCode(name, code) {}

// An unknown code is not kept: ProductionSite(12) has the value 0 and the name "invalid".
ProductionSite::ProductionSite(int code) : ProductionSite(siteOrInvalid(code)) {}

void ProductionSite::setValue(const ProductionSite* other) {
    copyFrom(other, "ProductionSite::setValue");
}

void ProductionSite::writeTo(OutputStream& out) const {
    out.write(getValue());
}

void ProductionSite::readFrom(InputStream& in) {
    // The lookup throws before setValue runs, which is why a refused code leaves the object
    // unchanged.
    setValue(getSite(in.read()));
}
