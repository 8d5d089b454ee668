#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The members of a tar archive, read from its headers. Only what the CIP
// upgrade can take safely is accepted: regular files and directories under
// relative names without a ".." component. Anything else (links, devices,
// fifos, extended or long-name headers, a damaged header) refuses the whole
// archive, so tar never gets an archive whose effect the headers do not say.
struct ArchiveMember {
    std::string name;  // as stored in the archive
    bool directory = false;
};

struct ArchiveListing {
    std::vector<ArchiveMember> members;
    // Why the archive was refused; empty when accepted.
    std::string refusal;
    bool accepted() const { return refusal.empty(); }
};

ArchiveListing listArchiveMembers(const std::vector<std::uint8_t>& archive);

// The name a member is stored under when it is `file` in the archive's top
// folder as tar would write it: `file` itself or "./file". Other spellings are
// not taken.
bool namesTopLevelFile(const std::string& stored, const std::string& file);
