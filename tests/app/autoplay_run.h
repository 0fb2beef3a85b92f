// Runs the executable's --autoplay in a scratch data folder and reads its report.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace autoplay_test {

struct Outcome {
    int code = -1;
    std::string out;     ///< stdout and stderr together
    std::string report;  ///< the --report file
};

inline Outcome run(const std::string& name, const std::string& args) {
    const std::string dir = ::testing::TempDir() + "deadeye_autoplay_" + name;
    const std::string report = dir + ".csv";
    std::remove(report.c_str());
    const std::string cmd = std::string(DEADEYE_EXE) + " --data-dir " + dir + " --autoplay --report " +
                            report + " " + args + " 2>&1";
    Outcome r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    while (std::size_t n = fread(buf.data(), 1, buf.size(), p)) r.out.append(buf.data(), n);
    const int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(report);
    std::stringstream s;
    s << in.rdbuf();
    r.report = s.str();
    return r;
}

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);) out.push_back(line);
    return out;
}

/// The report without its wall-clock figures: each row's last column, and the summary from
/// "wall" on.
inline std::string without_wall(const std::string& report) {
    std::string out;
    for (const std::string& line : lines(report)) {
        if (line.rfind("summary:", 0) == 0)
            out += line.substr(0, line.find(", wall")) + "\n";
        else
            out += line.substr(0, line.rfind(',')) + "\n";
    }
    return out;
}

}  // namespace autoplay_test
