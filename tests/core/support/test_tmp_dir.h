// Included into every core test: VOSTREL_TEST_TMP_DIR names a directory of
// this test process alone, since ctest runs tests as parallel processes that
// would otherwise overwrite each other's files.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <string>

inline const std::string& vostrel_test_tmp_dir() {
  static const std::string dir = [] {
    std::string d = std::string(VOSTREL_TEST_TMP_BASE) + "/p" + std::to_string(::getpid());
    ::mkdir(d.c_str(), 0755);
    return d;
  }();
  return dir;
}
