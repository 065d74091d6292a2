// Feeds arbitrary bytes to the resource manager's manifest reader. Whatever
// the bytes, reading ends with a result that matches the failed flag and an
// error text; every resource read, even one whose reading failed, is in its
// kind's map under its id and in the list of its group, and none holds a
// path to a file outside the data folder; the lookups, counts and unloading
// work on what was read.
//
//   build/fuzz/fuzz/fuzz_manifest -dict=fuzz/manifest.dict -max_total_time=600 corpus/
#include <cstdint>
#include <set>
#include <string>

#include "app/ResourceManager.h"
#include "fuzz/FuzzFiles.h"

namespace {

void Check(bool condition) {
    if (!condition)
        __builtin_trap();
}

// Relative, and no ".." that climbs above where it starts.
bool StaysInside(const std::string& path) {
    if (path.empty() || path[0] == '/' || path[0] == '\\')
        return false;
    int depth = 0;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (--depth < 0)
                return false;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return true;
}

void CheckFilePath(const std::string& path) {
    Check(path.empty() || path[0] == '!' || StaysInside(path));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const VornFuzz::ScratchFile pathFile("manifest");
    const std::string& path = pathFile.Path();
    VornFuzz::WriteAll(path, data, size);

    Vorn::ResourceManager manager(nullptr);
    const bool read = manager.ReadManifestFile(path);
    Check(read == !manager.HasFailed());
    Check(read || !manager.ErrorText().empty());

    using Res = Vorn::ResourceManager;
    std::set<const Res::BaseRes*> listed;
    std::set<std::string> groups;
    for (const Res::ResMap* map : {&manager.Images(), &manager.Sounds(), &manager.Fonts()}) {
        for (const auto& [id, res] : *map) {
            Check(res->mId == id);
            groups.insert(res->mResGroup);
            const Res::ResList* list = manager.GroupList(res->mResGroup);
            Check(list != nullptr);
            size_t found = 0;
            for (const Res::BaseRes* entry : *list)
                found += entry == res.get();
            Check(found == 1);
            listed.insert(res.get());
            if (res->mType == Res::ResType_Image) {
                auto& image = static_cast<const Res::ImageRes&>(*res);
                CheckFilePath(image.mPath);
                CheckFilePath(image.mAlphaImage);
                CheckFilePath(image.mAlphaGridImage);
                Check(manager.FindImage(id).GetImage() == nullptr);
            } else if (res->mType == Res::ResType_Font) {
                auto& font = static_cast<const Res::FontRes&>(*res);
                if (!font.mSysFont)
                    CheckFilePath(font.mPath);
                CheckFilePath(font.mImagePath);
                // (A font whose reading failed stays defined as it was read.)
                Check(!read || !font.mSysFont || font.mSize >= 1);
                Check(manager.FindFont(id) == nullptr);
            } else {
                CheckFilePath(res->mPath);
                Check(manager.FindSoundId(id) == -1);
            }
        }
    }
    const int total = static_cast<int>(listed.size());
    Check(manager.CountGroupResources("") == total);
    int counted = 0;
    for (const std::string& group : groups)
        counted += group.empty() ? 0 : manager.CountGroupResources(group);
    Check(counted <= total);
    manager.UnloadGroup("");
    return 0;
}
