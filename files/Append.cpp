#include "files/Append.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace files {
namespace {

[[noreturn]] void Fail(const std::string& path, const std::string& reason) {
  throw OutputError("cannot add to " + path + ": " + reason, reason);
}

std::string Folder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

void AppendToFile(const std::string& path, std::string_view bytes) {
  bool made = false;
  // Made only when there is none, so that the folder is synced for a new name; O_NONBLOCK keeps a
  // FIFO without a reader from holding the program (it is refused below).
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0640);
  if (fd >= 0) {
    made = true;
  } else if (errno == EEXIST) {
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  }
  if (fd < 0) Fail(path, std::strerror(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const int error = errno;
    ::close(fd);
    Fail(path, S_ISREG(info.st_mode) || info.st_mode == 0 ? std::strerror(error) : "it is not a regular file");
  }
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      const int error = written < 0 ? errno : EIO;
      ::close(fd);
      Fail(path, std::strerror(error));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  if (::fsync(fd) != 0) {
    const int error = errno;
    ::close(fd);
    Fail(path, std::strerror(error));
  }
  if (::close(fd) != 0) Fail(path, std::strerror(errno));
  if (made) {
    const int folder = ::open(Folder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) Fail(path, std::strerror(errno));
    const bool synced = ::fsync(folder) == 0;
    const int error = errno;
    ::close(folder);
    if (!synced) Fail(path, std::strerror(error));
  }
}

}  // namespace files
