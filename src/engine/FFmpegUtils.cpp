#include "FFmpegUtils.h"

std::string ExtractFolder(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExtractName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string AddTrailingSlash(const std::string& path) {
    return (!path.empty() && path.back() == '/') ? path : path + "/";
}
