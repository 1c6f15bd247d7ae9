#include "host/posix/dos_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "host/ascii.h"

namespace touchlog {
namespace {

constexpr char HOST_SEPARATOR = '/';
constexpr char DOS_SEPARATOR = '\\';

bool isSeparator(char c) {
    return c == HOST_SEPARATOR || c == DOS_SEPARATOR;
}

std::vector<std::string_view> splitParts(std::string_view name) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || isSeparator(name[i])) {
            if (i > start) {
                parts.push_back(name.substr(start, i - start));
            }
            start = i + 1;
        }
    }
    return parts;
}

std::string joined(const std::string& folder, std::string_view part) {
    std::string path = folder;
    if (!path.empty() && path.back() != HOST_SEPARATOR) {
        path += HOST_SEPARATOR;
    }
    path += part;
    return path;
}

// The entry of `folder` that `part` means, ignoring case; nothing when there is none or when the
// folder cannot be listed.
std::optional<std::string> matchingEntry(const std::string& folder, std::string_view part) {
    DIR* const directory = opendir(folder.empty() ? "." : folder.c_str());
    if (directory == nullptr) {
        return std::nullopt;
    }
    std::optional<std::string> best;
    while (const dirent* entry = readdir(directory)) {
        const std::string_view entryName = entry->d_name;
        if (equalIgnoringAsciiCase(entryName, part) && (!best || entryName < *best)) {
            best = std::string(entryName);
        }
    }
    closedir(directory);  // opened only for listing; nothing was written through it
    return best;
}

}  // namespace

HostPath findHostPath(std::string_view dosName) {
    struct stat status;
    const std::string asGiven(dosName);
    if (dosName.empty()) {
        return {asGiven, true, std::nullopt};
    }
    if (lstat(asGiven.c_str(), &status) == 0) {
        return {asGiven, true, status};
    }
    if (errno != ENOENT) {
        return {asGiven, true, std::nullopt};
    }
    const bool namesFolder = isSeparator(dosName.back());

    std::string path = isSeparator(dosName.front()) ? std::string(1, HOST_SEPARATOR) : "";
    const std::vector<std::string_view> parts = splitParts(dosName);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool isLast = i + 1 == parts.size();
        const std::string exact = joined(path, parts[i]);
        if (parts[i] == "." || parts[i] == ".." || stat(exact.c_str(), &status) == 0 ||
            errno != ENOENT) {
            path = exact;
            continue;
        }
        if (const std::optional<std::string> entry = matchingEntry(path, parts[i])) {
            path = joined(path, *entry);
            continue;
        }
        // Nothing of that name: the rest stays as written, and the call made with it will say so.
        path = exact;
        for (std::size_t j = i + 1; j < parts.size(); ++j) {
            path = joined(path, parts[j]);
        }
        return {path, isLast, std::nullopt, namesFolder};
    }
    return {path, true, std::nullopt, namesFolder};
}

}  // namespace touchlog
