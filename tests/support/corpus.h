#pragma once
// The shared real-recipe corpus: tests that read it skip when it is absent, so that a fresh
// clone without it passes. PLUMO_CORPUS_DIR in the environment points them at another folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace plumo::test_support {

// The corpus folder: $PLUMO_CORPUS_DIR when set and not empty, else the compiled-in one.
inline std::string CorpusDir() {
  const char* env = std::getenv("PLUMO_CORPUS_DIR");
  if (env != nullptr && *env != '\0') return env;
#ifdef PLUMO_CORPUS_DIR
  return PLUMO_CORPUS_DIR;
#else
  return "";
#endif
}

inline bool CorpusPresent(const std::string& dir) {
  struct stat st{};
  return !dir.empty() && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace plumo::test_support

// Declares `name` as the corpus folder, or skips the test with a one-line reason when it is absent.
#define PLUMO_CORPUS_DIR_OR_SKIP(name)                                                         \
  const std::string name = ::plumo::test_support::CorpusDir();                                 \
  if (!::plumo::test_support::CorpusPresent(name))                                             \
  GTEST_SKIP() << "no recipe corpus at '" << name << "' (set PLUMO_CORPUS_DIR to run this test)"
