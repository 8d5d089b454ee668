#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <vector>

#include "dezedu/Link.h"
#include "dezedu/UidPacket.h"

// One chunk of up to ten links of a unit.
class KelReport : public UidPacket {
public:
    static constexpr std::uint32_t TYPE = 0x49;
    static constexpr int STREAM_SIZE = 142;
    static constexpr int MAX_LINKS = 10;

    // Links beyond the ten slots are not carried.
    KelReport(const UID& destination, std::uint32_t isLastPacket, const std::vector<Link>& links);
    // A count above ten is clamped.
    explicit KelReport(const WireBytes& bytes);

    int getStreamSize() const override { return STREAM_SIZE; }
    void toStream(std::uint8_t* out) const override;

    std::uint32_t isLastPacket() const { return lastPacket; }
    std::uint8_t getCount() const { return static_cast<std::uint8_t>(links.size()); }
    Link getLink(int i) const { return links[static_cast<std::size_t>(i)]; }

private:
    std::uint32_t lastPacket = 0;
    std::vector<Link> links;
};

class KelReportKel : public KelReport {
public:
    using KelReport::KelReport;
    // Reports are only printed here.
    int process() override { return 1; }
};

// All links of a unit in one message, for the management software. Built by
// the unit it refers to the caller's links, which outlive it; read from bytes
// it owns the links it read.
class KelReportNet : public UidPacket {
public:
    static constexpr std::uint32_t TYPE = 0x4c;

    // Null entries are left out.
    KelReportNet(const UID& destination, const std::vector<const Link*>& links);
    explicit KelReportNet(const WireBytes& bytes);
    KelReportNet(const KelReportNet&) = delete;
    KelReportNet& operator=(const KelReportNet&) = delete;

    int getStreamSize() const override {
        return HEADER_SIZE + Link::WIRE_SIZE * static_cast<int>(links.size());
    }
    void toStream(std::uint8_t* out) const override;

    const std::vector<const Link*>& getLinks() const { return links; }

private:
    std::vector<Link> owned;
    std::vector<const Link*> links;
};

class KelReportNetKel : public KelReportNet {
public:
    using KelReportNet::KelReportNet;
    int process() override { return 1; }
};

// A user station's active CIP and its four links.
class DovReport : public UidPacket {
public:
    static constexpr std::uint32_t TYPE = 0x48;
    static constexpr int STREAM_SIZE = 76;
    static constexpr int LINKS = 4;

    DovReport(const UID& destination, const UID& activeCip, const std::array<Link, LINKS>& links);
    explicit DovReport(const WireBytes& bytes);

    int getStreamSize() const override { return STREAM_SIZE; }
    void toStream(std::uint8_t* out) const override;

    const UID& getActiveCip() const { return activeCip; }
    void setActiveCip(const UID& value) { activeCip = value; }
    Link getLink(int i) const { return links[static_cast<std::size_t>(i)]; }

private:
    template <class Self, class Wire>
    static void fields(Self& self, Wire&& wire);

    UID activeCip;
    std::array<Link, LINKS> links;
};

class DovReportKel : public DovReport {
public:
    using DovReport::DovReport;
    int process() override { return 1; }
};

std::ostream& operator<<(std::ostream& os, const KelReport& message);
std::ostream& operator<<(std::ostream& os, const KelReportNet& message);
// Leaves the line open.
std::ostream& operator<<(std::ostream& os, const DovReport& message);
