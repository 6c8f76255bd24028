#pragma once

// How the memory limits of the process's control groups are found: read from
// the texts the system gives, so that the reading can be tried on texts of
// any machine.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zoza::platform {

// The limit a control group's memory file states (memory.max, or
// memory.limit_in_bytes of the first version), in bytes; nothing for "max"
// (no limit) or a text that is no number of bytes.
std::optional<unsigned long long> cgroupMemoryLimit(std::string_view text);

// The files stating the memory limits of the process's control group and of
// every group above it, up to the root of its hierarchy, from the texts of
// /proc/self/cgroup and /proc/self/mountinfo: memory.max where a second
// version hierarchy is mounted, memory.limit_in_bytes where a first version
// one holds the memory controller. A group is held to the smallest of them.
std::vector<std::string> cgroupMemoryLimitFiles(std::string_view cgroups, std::string_view mounts);

} // namespace zoza::platform
