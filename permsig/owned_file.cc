#include "owned_file.h"

#include <sys/stat.h>
#include <unistd.h>

bool OwnedFile::remember(const char* p, int fd) {
  path = p;
  struct stat st;
  known = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  dev = known ? st.st_dev : 0;
  ino = known ? st.st_ino : 0;
  return known;
}

bool OwnedFile::path_names_it() const {
  struct stat now;
  return known && path && lstat(path, &now) == 0 && S_ISREG(now.st_mode) && now.st_dev == dev &&
         now.st_ino == ino;
}

bool OwnedFile::remove() const { return path_names_it() && unlink(path) == 0; }
