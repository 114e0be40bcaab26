#include "app/window/UriList.h"

#include "platform/TextUtils.h"

namespace {

// A "%" that is not followed by two hexadecimal digits stays as it is, as lenient readers do.
std::string PercentDecode(const std::string& text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 &&
            HexDigitValue(text[i + 2]) >= 0) {
            bytes.push_back(
                static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2])));
            i += 2;
        } else {
            bytes.push_back(text[i]);
        }
    }
    return bytes;
}

std::vector<std::string> SplitLines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) {
            end = bytes.size();
        }
        std::string line = bytes.substr(start, end - start);
        // Some sources end the list with a NUL; CR belongs to the CR LF line end.
        while (!line.empty() && (line.back() == '\r' || line.back() == '\0')) {
            line.pop_back();
        }
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

bool IsLocalHost(const std::string& host) {
    return host.empty() || SameTextAscii(host, "localhost");
}

}  // namespace

bool LocalPathFromFileUri(const std::string& uri, std::string& path) {
    const std::string scheme = "file:";
    if (uri.size() < scheme.size() || !SameTextAscii(uri.substr(0, scheme.size()), scheme)) {
        return false;
    }
    std::string rest = uri.substr(scheme.size());
    // A query or a fragment is not part of the path; characters of a name are escaped.
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.rfind("//", 0) == 0) {
        const size_t slash = rest.find('/', 2);
        const std::string host = rest.substr(2, slash == std::string::npos ? rest.npos : slash - 2);
        if (!IsLocalHost(host) || slash == std::string::npos) {
            return false;
        }
        rest = rest.substr(slash);
    }
    if (rest.empty() || rest[0] != '/') {
        return false;
    }
    path = PercentDecode(rest);
    // No file name can hold a NUL byte; such a path could only name something else.
    return path.find('\0') == std::string::npos;
}

std::vector<std::string> LocalPathsFromUriList(const std::string& bytes) {
    std::vector<std::string> paths;
    for (const std::string& line : SplitLines(bytes)) {
        std::string path;
        if (!line.empty() && line[0] != '#' && LocalPathFromFileUri(line, path)) {
            paths.push_back(std::move(path));
        }
    }
    return paths;
}
