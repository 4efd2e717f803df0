/*
 * Decides which addresses may reach the browser, and builds addresses for content pages. OpenUrl
 * asks IsWebUrl and then IsContentPageUrl, and calls the _browser callback only when one of them
 * accepts. ContentPageUrl and IsContentPageUrl both rely on Unreserved, so a character left plain
 * by the first is accepted plain by the second.
 */
#include "platform/system/System.h"

#include <filesystem>
#include <system_error>

#include "platform/system/Log.h"
#include "platform/system/Paths.h"

namespace puffkin {

bool System::IsWebUrl(const std::string& url) {
    auto starts = [&](const char* p) { return url.rfind(p, 0) == 0; };
    if (!starts("https://") && !starts("http://")) return false;
    // The address goes to the desktop's opener: no spaces, quotes or control characters.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f || c == '"' || c == '\'' || c == '`' || c == '\\') return false;
    return url.size() > 8;
}

namespace {

// The slash is included so that path separators stay readable in the address.
bool Unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == '~' || c == '/';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string System::ContentPageUrl(const std::string& relative) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(ContentPath(relative), ec);
    // "." and ".." are folded in the text alone, without following links. If absolute() fails, the
    // path is used as ContentPath gave it.
    std::string path = (ec ? std::filesystem::path(ContentPath(relative)) : p.lexically_normal()).string();
    static const char* hex = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path) {
        if (Unreserved(c)) {
            url.push_back(char(c));
        } else {
            // Escapes go byte by byte: a space becomes %20, and a UTF-8 letter of two bytes
            // becomes two escapes.
            url.push_back('%');
            url.push_back(hex[c >> 4]);
            url.push_back(hex[c & 15]);
        }
    }
    return url;
}

bool System::IsContentPageUrl(const std::string& url) {
    const std::string prefix = "file://";
    if (url.rfind(prefix, 0) != 0) return false;
    // Only unreserved characters and percent escapes: nothing the opener could read as syntax.
    std::string path;
    for (std::size_t i = prefix.size(); i < url.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(url[i]);
        if (c == '%') {
            if (i + 2 >= url.size()) return false;
            int hi = HexValue(url[i + 1]), lo = HexValue(url[i + 2]);
            if (hi < 0 || lo < 0) return false;
            char decoded = char(hi * 16 + lo);
            // A zero byte would cut the path short where the system reads it as a C string.
            if (decoded == '\0') return false;
            path.push_back(decoded);
            i += 2;
        } else if (Unreserved(c)) {
            path.push_back(char(c));
        } else {
            return false;
        }
    }
    namespace fs = std::filesystem;
    std::error_code ec;
    // canonical also fails for a path that does not exist, which ends the check on the next line.
    fs::path file = fs::canonical(path, ec);
    if (ec || !fs::is_regular_file(file, ec)) return false;
    fs::path content = fs::canonical(ContentDir(), ec);
    if (ec) return false;
    // The page must lie inside the content folder, also after resolving links and "..".
    auto rel = file.lexically_relative(content);
    // With content in /a/content, the file /a/x.html gives ../x.html and is refused, while
    // /a/content/p/x.html gives p/x.html and passes.
    return !rel.empty() && *rel.begin() != "..";
}

bool System::OpenUrl(const std::string& url) {
    if (!IsWebUrl(url) && !IsContentPageUrl(url)) {
        Debug::LogWarning("Not opening \"" + url +
                          "\": only http and https addresses and pages shipped with the game are opened");
        return false;
    }
    if (!_browser(url)) {
        Debug::LogWarning("Could not open " + url + " in the browser");
        return false;
    }
    return true;
}

}  // namespace puffkin
