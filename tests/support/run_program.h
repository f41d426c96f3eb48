// Running a program as a user would, for the converter's tests: scratch
// directories, file helpers and a shell run that captures both outputs.
#ifndef MWMAC_TEST_RUN_PROGRAM_H
#define MWMAC_TEST_RUN_PROGRAM_H

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace mwtest {

inline std::string ReadFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const std::filesystem::path &path, const std::string &bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A word for the shell, whatever it holds.
inline std::string Quote(const std::string &s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

inline bool Contains(const std::string &haystack, const std::string &needle) {
    return haystack.find(needle) != std::string::npos;
}

// A fresh directory for the running test under TempDir()/group, per process
// (CTest runs tests at once).
inline std::filesystem::path Scratch(const std::string &group) {
    const auto *info = testing::UnitTest::GetInstance()->current_test_info();
    std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / group /
                                (std::string(info->test_suite_name()) + "." + info->name() + "." +
                                 std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

struct RunResult {
    int code = -1;
    std::string out, err;
};

// Runs `before program args` in cwd through the shell (args quoted by the
// caller), standard input from stdinPath or /dev/null; the outputs go
// through files in a per-process directory outside cwd.
inline RunResult RunProgram(const std::string &program, const std::string &args,
                            const std::filesystem::path &cwd, const std::string &before = "",
                            const std::string &stdinPath = "") {
    const std::filesystem::path dir =
        std::filesystem::path(testing::TempDir()) / ("mwmac_run_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path out = dir / "stdout", err = dir / "stderr";
    const std::string command = "cd " + Quote(cwd.string()) + " && " + before + Quote(program) + " " + args +
                                " >" + Quote(out.string()) + " 2>" + Quote(err.string()) + " <" +
                                Quote(stdinPath.empty() ? "/dev/null" : stdinPath);
    const int status = std::system(command.c_str());
    RunResult r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadFile(out);
    r.err = ReadFile(err);
    return r;
}

} // namespace mwtest

#endif
