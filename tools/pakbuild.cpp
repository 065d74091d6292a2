// Builds a pak archive.
//
//   pakbuild [-notimes] <archive.pak> <folder>
//       every file under the folder, named by its path below it
//   pakbuild [-notimes] <archive.pak> -list <file> [-root <folder>]
//       the files named in the list, one a line, read from the root folder
//       (default: the working folder) and stored under the name as written
//
// Names are stored with '\' between components, as the reader looks them up.
// -notimes stores time 0 for every file, so the same input gives the same bytes.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "resources/PakWriter.h"

namespace fs = std::filesystem;

namespace {

int Usage() {
    std::cerr << "usage: pakbuild [-notimes] <archive.pak> <folder>\n"
                 "       pakbuild [-notimes] <archive.pak> -list <file> [-root <folder>]\n";
    return 2;
}

bool ReadWhole(const fs::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return !in.bad();
}

uint64_t TimeOf(const fs::path& path, bool withTimes) {
    if (!withTimes)
        return 0;
    std::error_code ec;
    auto t = fs::last_write_time(path, ec);
    if (ec)
        return 0;
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::file_clock::to_sys(t).time_since_epoch());
    return PakTimeFromUnix(secs.count());
}

struct Input {
    std::string name;   // inside the archive
    fs::path source;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool withTimes = true;
    if (!args.empty() && args[0] == "-notimes") {
        withTimes = false;
        args.erase(args.begin());
    }
    if (args.size() < 2)
        return Usage();
    const fs::path output = args[0];
    std::vector<Input> inputs;

    if (args[1] == "-list") {
        if (args.size() != 3 && !(args.size() == 5 && args[3] == "-root"))
            return Usage();
        fs::path root = args.size() == 5 ? fs::path(args[4]) : fs::path(".");
        std::ifstream list(args[2]);
        if (!list) {
            std::cerr << "pakbuild: cannot read the list " << args[2] << "\n";
            return 1;
        }
        std::string line;
        while (std::getline(list, line)) {
            while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
                line.pop_back();
            if (line.empty())
                continue;
            std::string native = line;
            std::replace(native.begin(), native.end(), '\\', '/');
            inputs.push_back({line, root / native});
        }
    } else {
        if (args.size() != 2)
            return Usage();
        fs::path folder = args[1];
        std::error_code ec;
        if (!fs::is_directory(folder, ec)) {
            std::cerr << "pakbuild: not a folder: " << folder.string() << "\n";
            return 1;
        }
        fs::path outAbs = fs::weakly_canonical(output, ec);
        for (auto it = fs::recursive_directory_iterator(folder, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_regular_file())
                continue;
            if (fs::weakly_canonical(it->path(), ec) == outAbs)
                continue;   // the archive being written
            inputs.push_back({fs::relative(it->path(), folder).generic_string(), it->path()});
        }
        if (ec) {
            std::cerr << "pakbuild: cannot read " << folder.string() << ": " << ec.message() << "\n";
            return 1;
        }
        // Directory order varies between file systems; the archive should not.
        std::sort(inputs.begin(), inputs.end(),
                  [](const Input& a, const Input& b) { return a.name < b.name; });
    }

    PakWriter writer;
    for (const Input& in : inputs) {
        std::string data;
        if (!ReadWhole(in.source, data)) {
            std::cerr << "pakbuild: cannot read " << in.source.string() << "\n";
            return 1;
        }
        if (!writer.Add(in.name, std::move(data), TimeOf(in.source, withTimes))) {
            std::cerr << "pakbuild: " << writer.Error() << "\n";
            return 1;
        }
    }
    if (!writer.WriteTo(output.string())) {
        std::cerr << "pakbuild: " << writer.Error() << "\n";
        return 1;
    }
    std::cout << "pakbuild: " << writer.Count() << " files in " << output.string() << "\n";
    return 0;
}
