// textfile.cpp - --metrics-file: the exposition written whole, for a
// collector that reads the file at any moment.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "metrics.h"

namespace hub::metrics {

bool writeFileAtomically(const std::string& path, const std::string& text, std::string* error) {
  // Beside the file, so that the rename stays within one file system; its
  // name does not end in .prom, so a collector never reads it.
  std::random_device rd;
  const std::string temp = path + ".tmp" + std::to_string(rd()) + std::to_string(rd());
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) {
    *error = "cannot write " + temp + ": " + std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  const int savedErrno = errno;
  const bool closed = std::fclose(f) == 0;
  std::error_code ec;
  if (!written || !closed) {
    *error = "cannot write " + temp + ": " + std::strerror(written ? errno : savedErrno);
  } else {
    std::filesystem::rename(temp, path, ec);
    if (!ec) return true;
    *error = "cannot rename " + temp + " to " + path + ": " + ec.message();
  }
  std::filesystem::remove(temp, ec);
  return false;
}

}  // namespace hub::metrics
