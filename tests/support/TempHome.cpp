/*
 * Makes a unique folder with mkdtemp, points HOME at it and the XDG variables at subfolders it
 * creates, and keeps the old values; the destructor restores or unsets them and deletes the
 * folder. WriteFile and ReadFile report their errors through gtest.
 */
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace VornTest {

TempHome::TempHome() {
    std::string tmpl = (fs::temp_directory_path() / "vorn-test-XXXXXX").string();
    // mkdtemp fills in the X's in place; on failure mPath stays empty, so the destructor deletes
    // nothing.
    if (!mkdtemp(tmpl.data())) {
        ADD_FAILURE() << "mkdtemp failed";
        return;
    }
    mPath = tmpl;
    const std::pair<const char*, const char*> vars[] = {
        {"HOME", ""}, {"XDG_DATA_HOME", "/data"}, {"XDG_CONFIG_HOME", "/config"},
        {"XDG_RUNTIME_DIR", "/run"}};
    for (auto [name, sub] : vars) {
        const char* old = std::getenv(name);
        // nullopt records an unset variable, so the destructor unsets it instead of setting it
        // empty.
        mSaved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        std::string value = mPath + sub;
        fs::create_directories(value);
        setenv(name, value.c_str(), 1);
    }
}

TempHome::~TempHome() {
    for (auto& [name, old] : mSaved) {
        if (old)
            setenv(name.c_str(), old->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    if (!mPath.empty()) {
        std::error_code ec;
        // Gives the owner full rights on the top folder before removal; errors go into ec so the
        // destructor never throws.
        fs::permissions(mPath, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(mPath, ec);
    }
}

void WriteFile(const std::string& path, const std::string& bytes) {
    fs::path p(path);
    if (p.has_parent_path())
        fs::create_directories(p.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // An ASSERT here returns only from WriteFile; the calling test goes on.
    ASSERT_TRUE(out.good()) << "cannot write " << path;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // On failure it still returns what it read, which may be empty.
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace VornTest
