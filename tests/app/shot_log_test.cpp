// A shot released while the finger still slides, through the real executable: the log's shot
// line puts the arrow's first contact on the end of the path drawn when it left.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

TEST(ShotLog, ASlidingReleaseLandsOnTheDrawnPathsEnd) {
    const std::string dir = ::testing::TempDir() + "deadeye_shot_log_" + std::to_string(::getpid());
    std::system(("rm -rf " + dir + " && mkdir -p " + dir).c_str());
    // Press, hold while the bow rises, then slide right 15 px a frame and let go mid-slide.
    std::ostringstream script;
    script << R"([{"t": 0.5, "type": "down", "x": 640, "y": 360})";
    double t = 1.2;
    int x = 640;
    for (int i = 0; i < 19; ++i, t += 1.0 / 60.0) {
        x += 15;
        script << R"(, {"t": )" << t << R"(, "type": "move", "x": )" << x << R"(, "y": 360})";
    }
    script << R"(, {"t": )" << t - 1.0 / 60.0 << R"(, "type": "up", "x": )" << x << R"(, "y": 360}])";
    std::ofstream(dir + "/slide.json") << script.str();
    const std::string log = dir + "/run.log";
    const std::string cmd = std::string(DEADEYE_EXE) + " --data-dir " + dir +
                            " --headless --start-level 1 1" +
                            " --frames 300 --size 1280x720 --input-script " + dir +
                            "/slide.json --log-file " + log + " > /dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(log);
    std::string line;
    int shots = 0;
    while (std::getline(in, line)) {
        const std::size_t at = line.find("shot: path end ");
        if (at == std::string::npos) continue;
        ++shots;
        float px, py, pz, cx, cy, cz, off;
        ASSERT_EQ(std::sscanf(line.c_str() + at, "shot: path end %f %f %f, contact %f %f %f, off %f m", &px,
                              &py, &pz, &cx, &cy, &cz, &off),
                  7)
            << line;
        EXPECT_LE(off, 0.05f) << line;
    }
    EXPECT_EQ(shots, 1) << "one line for the one arrow";
}

}  // namespace
