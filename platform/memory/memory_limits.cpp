#include "internal/memory_limits.h"
#include "memory.h"

#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>

namespace zoza::platform {

namespace {

std::string_view trimmed(std::string_view text)
{
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

// The fields of a line, split at single spaces.
std::vector<std::string_view> fields(std::string_view line, char separator = ' ')
{
    std::vector<std::string_view> parts;
    for (std::size_t at = 0;;) {
        const std::size_t end = line.find(separator, at);
        parts.push_back(line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos)
            return parts;
        at = end + 1;
    }
}

std::vector<std::string_view> lines(std::string_view text)
{
    std::vector<std::string_view> all;
    for (std::string_view line : fields(text, '\n'))
        if (!trimmed(line).empty())
            all.push_back(line);
    return all;
}

bool contains(const std::vector<std::string_view>& parts, std::string_view part)
{
    return std::find(parts.begin(), parts.end(), part) != parts.end();
}

// The directory of the group at `path` of a hierarchy whose `root` is mounted
// at `mountPoint`, and those above it up to the mount point, each with the
// file's name. A group outside the mounted root (seen from another
// namespace) is taken as the mount point's.
void addGroupFiles(std::vector<std::string>& files, std::string_view mountPoint, std::string_view root,
                   std::string_view path, std::string_view fileName)
{
    if (root != "/" && path.starts_with(root) && (path.size() == root.size() || path[root.size()] == '/'))
        path.remove_prefix(root.size());
    else if (root != "/")
        path = {};
    std::string directory = std::string(mountPoint) + std::string(path);
    while (directory.size() > 1 && directory.back() == '/')
        directory.pop_back();
    for (;;) {
        files.push_back(directory + "/" + std::string(fileName));
        if (directory.size() <= mountPoint.size())
            return;
        directory.erase(directory.rfind('/'));
    }
}

// A path of /proc/self/mountinfo as it is: a space, a tab, a line break or a
// backslash in it is written as a backslash and three octal digits.
std::string unescapedPath(std::string_view field)
{
    std::string path;
    for (std::size_t at = 0; at < field.size(); ++at) {
        const auto octal = [&field](std::size_t i) {
            return i < field.size() && field[i] >= '0' && field[i] <= '7';
        };
        if (field[at] == '\\' && octal(at + 1) && octal(at + 2) && octal(at + 3)) {
            path.push_back(
                char((field[at + 1] - '0') * 64 + (field[at + 2] - '0') * 8 + (field[at + 3] - '0')));
            at += 3;
        } else {
            path.push_back(field[at]);
        }
    }
    return path;
}

std::string fileText(const char* name)
{
    std::ifstream file(name);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The soft limit of the resource, or nothing when there is none.
std::optional<unsigned long long> resourceLimit(int resource)
{
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::nullopt;
    return static_cast<unsigned long long>(limit.rlim_cur);
}

// A value of the process's status in bytes ("VmSize:", "VmData:"), or
// nothing.
std::optional<unsigned long long> statusBytes(const std::string& status, std::string_view key)
{
    for (std::string_view line : lines(status)) {
        if (!line.starts_with(key))
            continue;
        std::string_view value = trimmed(line.substr(key.size()));
        unsigned long long kib = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), kib);
        if (error != std::errc())
            return std::nullopt;
        return kib * 1024;
    }
    return std::nullopt;
}

// What is left of `limit` beside `used`, when both are known.
std::optional<unsigned long long> leftOf(std::optional<unsigned long long> limit,
                                         std::optional<unsigned long long> used)
{
    if (!limit || !used)
        return std::nullopt;
    return *limit > *used ? *limit - *used : 0;
}

} // namespace

std::optional<unsigned long long> cgroupMemoryLimit(std::string_view text)
{
    text = trimmed(text);
    unsigned long long bytes = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bytes);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return bytes;
}

std::vector<std::string> cgroupMemoryLimitFiles(std::string_view cgroups, std::string_view mounts)
{
    // Lines of /proc/self/cgroup: "0::/path" for the second version's
    // hierarchy, "4:memory:/path" (or "4:cpu,memory:/path") for the first's.
    std::string_view unifiedPath;
    std::string_view memoryPath;
    for (std::string_view line : lines(cgroups)) {
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos)
            continue;
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const std::string_view path = trimmed(line.substr(second + 1));
        if (line.substr(0, first) == "0" && controllers.empty())
            unifiedPath = path;
        else if (contains(fields(controllers, ','), "memory"))
            memoryPath = path;
    }

    // Lines of /proc/self/mountinfo: "36 32 0:33 / /sys/fs/cgroup/memory
    // rw,relatime - cgroup cgroup rw,memory": the mounted root is the fourth
    // field, the mount point the fifth; after the lone "-" come the file
    // system's type, its source and its options.
    std::vector<std::string> files;
    for (std::string_view line : lines(mounts)) {
        const std::vector<std::string_view> parts = fields(trimmed(line));
        const auto dash = std::find(parts.begin(), parts.end(), std::string_view("-"));
        if (parts.size() < 5 || dash == parts.end() || std::distance(dash, parts.end()) < 4)
            continue;
        const std::string_view type = dash[1];
        const std::string root = unescapedPath(parts[3]);
        const std::string mountPoint = unescapedPath(parts[4]);
        if (type == "cgroup2" && !unifiedPath.empty())
            addGroupFiles(files, mountPoint, root, unifiedPath, "memory.max");
        else if (type == "cgroup" && !memoryPath.empty() && contains(fields(dash[3], ','), "memory"))
            addGroupFiles(files, mountPoint, root, memoryPath, "memory.limit_in_bytes");
    }
    return files;
}

unsigned long long usableMemoryBytes()
{
    std::optional<unsigned long long> smallest;
    const auto take = [&smallest](std::optional<unsigned long long> bytes) {
        if (bytes && *bytes > 0)
            smallest = std::min(smallest.value_or(*bytes), *bytes);
    };
    take(physicalMemoryBytes());
    for (const std::string& file :
         cgroupMemoryLimitFiles(fileText("/proc/self/cgroup"), fileText("/proc/self/mountinfo")))
        take(cgroupMemoryLimit(fileText(file.c_str())));
    take(resourceLimit(RLIMIT_AS));
    take(resourceLimit(RLIMIT_DATA));
    return smallest.value_or(0);
}

std::optional<unsigned long long> availableMemoryBytes()
{
    std::optional<unsigned long long> smallest;
    const auto take = [&smallest](std::optional<unsigned long long> bytes) {
        if (bytes)
            smallest = std::min(smallest.value_or(*bytes), *bytes);
    };
    const std::string status = fileText("/proc/self/status");
    take(leftOf(resourceLimit(RLIMIT_AS), statusBytes(status, "VmSize:")));
    take(leftOf(resourceLimit(RLIMIT_DATA), statusBytes(status, "VmData:")));
    for (const std::string& file :
         cgroupMemoryLimitFiles(fileText("/proc/self/cgroup"), fileText("/proc/self/mountinfo"))) {
        // Beside the limit, the group's use: memory.current beside
        // memory.max, memory.usage_in_bytes beside memory.limit_in_bytes.
        const std::string folder = file.substr(0, file.rfind('/') + 1);
        const bool second = file.ends_with("/memory.max");
        take(leftOf(cgroupMemoryLimit(fileText(file.c_str())),
                    cgroupMemoryLimit(
                        fileText((folder + (second ? "memory.current" : "memory.usage_in_bytes")).c_str()))));
    }
    take(statusBytes(fileText("/proc/meminfo"), "MemAvailable:"));
    return smallest;
}

} // namespace zoza::platform
