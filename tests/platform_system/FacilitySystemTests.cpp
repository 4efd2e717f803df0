/*
 * Checks how a shipped page becomes a file URL and which URLs are then accepted as content pages.
 * The fixture builds a content folder with a sibling folder outside it and points
 * PUFFKIN_CONTENT_DIR at the first. Each test starts from the URL the system itself makes for
 * privacy.html.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/system/Paths.h"
#include "platform/system/System.h"

namespace puffkin {
namespace {

namespace fs = std::filesystem;

// A content folder of our own, so the tests control what lies inside and outside it.
class ContentPages : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        root = fs::temp_directory_path() / ("puffkin-pages-" + std::to_string(::getpid()));
        fs::create_directories(root / "my content");
        fs::create_directories(root / "outside");
        std::ofstream(root / "my content" / "privacy.html") << "<p>hi</p>";
        std::ofstream(root / "outside" / "secret.html") << "<p>no</p>";
        const char* old = std::getenv("PUFFKIN_CONTENT_DIR");
        // Copied before setenv below, which may invalidate the pointer getenv returned. hadOld
        // tells a variable that was set but empty from one that was not set.
        saved = old ? old : "";
        hadOld = old != nullptr;
        setenv("PUFFKIN_CONTENT_DIR", (root / "my content").c_str(), 1);
    }
    void TearDown() override {
        if (hadOld) setenv("PUFFKIN_CONTENT_DIR", saved.c_str(), 1);
        else unsetenv("PUFFKIN_CONTENT_DIR");
        fs::remove_all(root);
    }
    fs::path root;
    std::string saved;
    bool hadOld = false;
};

TEST_F(ContentPages, ShippedPageGetsAnEncodedAddressThatIsAccepted) {
    std::string url = System::ContentPageUrl("privacy.html");
    EXPECT_EQ(url.rfind("file://", 0), 0u);
    EXPECT_NE(url.find("my%20content/privacy.html"), std::string::npos) << url;
    EXPECT_TRUE(System::IsContentPageUrl(url));
    EXPECT_FALSE(System::IsWebUrl(url));
}

TEST_F(ContentPages, OnlyExistingFilesInsideTheContentFolderAreAccepted) {
    const std::string base = System::ContentPageUrl("privacy.html");
    // Cuts the file name off and keeps the trailing slash, so names can be appended directly. The
    // space in the folder name stays encoded as %20.
    const std::string dir = base.substr(0, base.size() - std::string("privacy.html").size());
    // secret.html does exist, so the three URLs that reach it must be refused for where it lies.
    // %2E is an encoded dot, and a C string would end at %00, leaving the name of a real page.
    const struct {
        std::string url;
        const char* why;
    } rejected[] = {
        {dir + "missing.html", "no such file"},
        {dir, "a folder"},
        {dir + "../outside/secret.html", "leaves the folder"},
        {dir + "%2E%2E/outside/secret.html", "leaves the folder, encoded"},
        {"file://" + (root / "outside" / "secret.html").string(), "another folder"},
        {dir + "privacy.html\"; rm -rf ~", "characters an opener could parse"},
        {dir + "privacy.html%00.png", "an encoded NUL"},
        {dir + "privacy.html%2", "a cut escape"},
        {"ftp://example.org/privacy.html", "another scheme"},
    };
    for (const auto& r : rejected) EXPECT_FALSE(System::IsContentPageUrl(r.url)) << r.why << ": " << r.url;
}

}  // namespace
}  // namespace puffkin
