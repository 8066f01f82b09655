// A uniquely named folder under the system's temporary folder, removed with everything in it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace lirik::testing {

// Makes its folder on construction and deletes it on destruction; copying is off because two
// objects would then remove one folder.
class TempDir final {
  public:
    TempDir() {
        std::random_device random;
        // Null outside a running test, hence the fallback name.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string test = info ? std::string(info->name()) : "test";
        m_path = std::filesystem::temp_directory_path() /
                 ("lirik-" + test + "-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(m_path);
    }
    ~TempDir() {
        // The error code overload reports a failed removal without throwing, which in a destructor
        // would end the program.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

}  // namespace lirik::testing
