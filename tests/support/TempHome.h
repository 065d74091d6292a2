#pragma once
#include <map>
#include <optional>
#include <string>

namespace VornTest {

// A fresh temporary folder that stands in for the user's home while it lives:
// HOME, XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR point inside it.
// The old values come back and the folder is removed when it goes.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::string& Path() const { return mPath; }  // no trailing '/'
    std::string Sub(const std::string& rel) const { return mPath + "/" + rel; }

private:
    std::string mPath;
    std::map<std::string, std::optional<std::string>> mSaved;
};

// Writes bytes to a file, creating its folders; fails the test on error.
void WriteFile(const std::string& path, const std::string& bytes);
// Reads a whole file; fails the test on error.
std::string ReadFile(const std::string& path);

}  // namespace VornTest
