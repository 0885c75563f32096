/*
 * Tests where the log files go and how the file output behaves: the folder derived from
 * XDG_STATE_HOME and HOME, filtering and colour stripping, size-based rotation, and failures that
 * must not stop logging. The logging facility is process-wide, so the fixture installs it once per
 * suite; each test then adds its own file output under a fresh temporary folder and removes it
 * afterwards. Capture is used to show that lines still pass through the facility when the file
 * fails.
 */
#include "support/log_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/log.hpp"

namespace korvik::log {
namespace {

namespace fs = std::filesystem;

// An empty or relative XDG_STATE_HOME is treated as unset and HOME's ".local/state" is used
// instead; without an absolute HOME as well there is no folder.
TEST(LogDirectory, FollowsTheBaseDirectoryRules) {
  struct Case {
    const char* xdg_state_home;
    const char* home;
    std::optional<fs::path> expected;
  };
  const Case cases[] = {
      {"/var/estado", "/home/ana", fs::path("/var/estado/korvik-desktop/logs")},
      {nullptr, "/home/ana", fs::path("/home/ana/.local/state/korvik-desktop/logs")},
      {"", "/home/ana", fs::path("/home/ana/.local/state/korvik-desktop/logs")},
      // A relative value is invalid and ignored.
      {"estado", "/home/ana", fs::path("/home/ana/.local/state/korvik-desktop/logs")},
      {nullptr, nullptr, std::nullopt},
      {"", "relativo", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.xdg_state_home ? c.xdg_state_home : "(sin XDG)") + " / " +
                 (c.home ? c.home : "(sin HOME)"));
    EXPECT_EQ(log_directory(c.xdg_state_home, c.home), c.expected);
  }
}

// Reads the file in binary mode so the bytes are compared exactly as written.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One facility per process: installed once with colours on and a filter that hides debug lines and the ws
// target, so the file is seen to get the same filtered lines as standard output, without colours.
class LogFile : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(install(*Filter::parse("info,korvik_desktop_lib::ws=off"), /*color=*/true).has_value());
  }

  void SetUp() override {
    // The process id and test name keep each test, and parallel runs, in their own folder.
    dir_ = fs::temp_directory_path() / ("korvik-log-file-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears leftovers from an earlier run that did not reach TearDown.
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

TEST_F(LogFile, GetsTheFilteredLinesWithoutColourInAnOwnerOnlyFolder) {
  fs::path logs = dir_ / "korvik-desktop" / "logs";
  // The folder does not exist yet, so add_file_output must create it, nested folders included.
  ASSERT_TRUE(add_file_output(logs).has_value());
  info(target::lib, "Korvik Desktop v0.1.1 arrancando");
  debug(target::lib, "línea de depuración");
  warn(target::ws, "línea de un destino apagado");
  warn(target::oauth, "puerto ocupado", {{"port", 8080}});

  std::string text = read(logs / kLogFileName);
  EXPECT_NE(text.find(" INFO korvik_desktop_lib: Korvik Desktop v0.1.1 arrancando\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find(" WARN korvik_desktop_lib::oauth: puerto ocupado port=8080\n"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("depuración"), std::string::npos);
  EXPECT_EQ(text.find("apagado"), std::string::npos);
  // No escape byte reaches the file even though the facility was installed with colour on.
  EXPECT_EQ(text.find('\x1b'), std::string::npos);

  struct stat st {};
  ASSERT_EQ(stat(logs.c_str(), &st), 0);
  // Only the owner may read, write or enter the log folder.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(LogFile, RotatesBySizeKeepingThreeFiles) {
  constexpr std::size_t kMax = 4096;
  ASSERT_TRUE(add_file_output(dir_, kMax, 3).has_value());
  const std::string filler(150, 'x');
  // Each line is over 150 bytes, so 200 lines come to more than 30000 bytes, far beyond three
  // files of 4096, forcing many rotations.
  for (int i = 0; i < 200; ++i) info(target::lib, "línea " + std::to_string(i) + " " + filler);

  EXPECT_TRUE(fs::exists(dir_ / "korvik-desktop.log"));
  EXPECT_TRUE(fs::exists(dir_ / "korvik-desktop.1.log"));
  EXPECT_TRUE(fs::exists(dir_ / "korvik-desktop.2.log"));
  EXPECT_FALSE(fs::exists(dir_ / "korvik-desktop.3.log"));
  // Exactly three files exist, so rotation removes the oldest rather than renaming it further.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}), 3);
  for (const auto& entry : fs::directory_iterator(dir_)) EXPECT_LE(entry.file_size(), kMax) << entry.path();
  // The newest line is in the current file, the oldest ones are gone.
  EXPECT_NE(read(dir_ / "korvik-desktop.log").find("línea 199 "), std::string::npos);
  // The oldest kept file no longer holds the first line, so early lines were dropped.
  EXPECT_EQ(read(dir_ / "korvik-desktop.2.log").find("línea 0 "), std::string::npos);
}

TEST_F(LogFile, AFullDiskLosesFileLinesButNeverStopsTheApp) {
  // /dev/full accepts the open and fails every write with ENOSPC, like a full disk.
  fs::create_directories(dir_);
  fs::create_symlink("/dev/full", dir_ / kLogFileName);
  ASSERT_TRUE(add_file_output(dir_).has_value());

  ::testing::internal::CaptureStderr();
  Capture capture(*Filter::parse("info"));
  for (int i = 0; i < 50; ++i) info(target::lib, "línea con el disco lleno " + std::to_string(i));
  std::string err = ::testing::internal::GetCapturedStderr();

  // Every line still went through the facility; the failure is told once, in Spanish.
  EXPECT_EQ(capture.lines().size(), 50u);
  const std::string told = "No se pudo escribir en el archivo de registro";
  ASSERT_NE(err.find(told), std::string::npos) << err;
  // Searching again after the first match finds nothing, so the failure is reported only once over
  // 50 failed writes.
  EXPECT_EQ(err.find(told, err.find(told) + 1), std::string::npos) << err;
}

TEST_F(LogFile, AFolderThatCannotBeMadeIsAnErrorAndLoggingGoesOn) {
  fs::create_directories(dir_);
  // A plain file where the folder should go makes the folder impossible to create.
  std::ofstream(dir_ / "archivo") << "no es una carpeta";
  auto added = add_file_output(dir_ / "archivo" / "logs");
  ASSERT_FALSE(added.has_value());
  // rfind at position 0 checks the error starts with this text and the path.
  EXPECT_EQ(added.error().rfind(
                "no se pudo crear la carpeta de registros " + (dir_ / "archivo" / "logs").string(), 0),
            0u)
      << added.error();
  Capture capture(*Filter::parse("info"));
  info(target::lib, "sigue escribiendo");
  // Logging goes on after the file output could not be added.
  EXPECT_TRUE(capture.contains("sigue escribiendo"));
}

}  // namespace
}  // namespace korvik::log
