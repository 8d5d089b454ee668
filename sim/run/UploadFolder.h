#pragma once

namespace sim::run::upload {

// The folder the unit takes its upgrades from, as a board path.
inline constexpr const char* FOLDER = "/home/adminupgrade_user";
// A user station's firmware image and a pod's archive, as the unit reads them.
inline constexpr const char* DOV_IMAGE = "DOV.IMG";
inline constexpr const char* CIP_ARCHIVE = "cipupdate.tar";
// What the board's flash programmer programs for the unit itself.
inline constexpr const char* KERNEL = "kernel.img";
inline constexpr const char* RAMDISK = "ramdisk.img";

}  // namespace sim::run::upload
