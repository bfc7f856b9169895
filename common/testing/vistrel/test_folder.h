// Scratch folders for tests that write files: one per process and test, so that the
// builds of one clone, or two clones, can run the same test at the same time.
// Any test thread may call these; the caller owns the folder and removes it.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>  // getpid

namespace vistrel::testing {

// <temp>/<prefix>_<process>_<suite>_<test>, emptied and created.
inline std::filesystem::path FreshTestFolder(const std::string& prefix) {
    const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = prefix + "_" + std::to_string(getpid());
    if (t) name += std::string("_") + t->test_suite_name() + "_" + t->name();
    for (char& c : name)
        if (c == '/') c = '_';  // parameterised names
    std::filesystem::path dir = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace vistrel::testing
