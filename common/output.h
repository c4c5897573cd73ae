// Unbuffered output: every call writes its bytes with one write call (more
// only if the system writes them partly), so each line reaches the file at
// once and standard output and standard error keep their order.
#pragma once

#include <cstddef>
#include <string_view>

namespace velora {

// Writes all of `data` to `fd`. Returns false on a write error.
bool write_all(int fd, const char* data, size_t len);

inline bool write_all(int fd, std::string_view s) {
  return write_all(fd, s.data(), s.size());
}

// Writes `s` followed by a line feed to `fd` with one write call (more only
// if the system writes it partly). Returns false on a write error.
bool write_line(int fd, std::string_view s);

// Writes `s` to standard error (messages are best effort).
inline void write_err(std::string_view s) { (void)write_all(2, s); }

}  // namespace velora
