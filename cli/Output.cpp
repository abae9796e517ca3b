#include "cli/Output.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

namespace cli {
namespace {

std::string Reason(int error) { return std::strerror(error); }

std::string Folder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A Unix socket's path opened as a stream connection.
int ConnectSocket(const std::string& path) {
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace

Output::Output(const std::string& name) {
  if (name == "-") {
    kind_ = Kind::StandardOutput;
    label_ = "standard output";
    fd_ = STDOUT_FILENO;
    return;
  }
  label_ = name;
  struct stat info {};
  if (::stat(name.c_str(), &info) == 0) {
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) || S_ISFIFO(info.st_mode)) {
      // A device or a FIFO takes the bytes as they come; it is never replaced. Opening a FIFO
      // waits for its reader.
      kind_ = Kind::Direct;
      fd_ = ::open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (fd_ < 0) fail("open", errno);
      return;
    }
    if (S_ISSOCK(info.st_mode)) {
      kind_ = Kind::Direct;
      fd_ = ConnectSocket(name);
      if (fd_ < 0) fail("connect to", errno);
      return;
    }
    if (S_ISDIR(info.st_mode)) throw OutputError("cannot write " + label_ + ": it is a folder");
    if (!S_ISREG(info.st_mode))
      throw OutputError("cannot write " + label_ + ": it is neither a file, a device, a FIFO nor a socket");
    // A regular file (or a link to one): replaced, keeping its permissions, only if the user may
    // write it.
    if (::access(name.c_str(), W_OK) != 0) fail("write", errno);
    char resolved[PATH_MAX];
    if (!::realpath(name.c_str(), resolved)) fail("find", errno);
    target_ = resolved;
  } else if (errno == ENOENT) {
    target_ = name;
    info.st_mode = 0;
  } else {
    fail("find", errno);
  }
  kind_ = Kind::File;
  // The new file is written beside its place, under a name of its own.
  std::random_device seed;
  std::mt19937_64 random(seed());
  const std::string folder = Folder(target_);
  const std::string base = target_.substr(target_.rfind('/') == std::string::npos ? 0 : target_.rfind('/') + 1);
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    temporary_ = folder + "/." + base + "." + std::to_string(random() % 1000000000u) + ".part";
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0 && errno != EEXIST) {
      temporary_.clear();
      fail("write", errno);
    }
  }
  if (fd_ < 0) {
    temporary_.clear();
    fail("write", EEXIST);
  }
  if (info.st_mode != 0 && ::fchmod(fd_, info.st_mode & 07777) != 0) fail("write", errno);
}

Output::~Output() {
  if (!finished_) discard();
}

void Output::discard() {
  if (kind_ != Kind::StandardOutput && fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

void Output::fail(const char* doing, int error) {
  discard();
  throw OutputError(std::string("cannot ") + doing + " " + label_ + ": " + Reason(error));
}

void Output::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t done = ::write(fd_, bytes.data(), bytes.size());
    if (done < 0) {
      if (errno == EINTR) continue;
      fail("write", errno);
    }
    if (done == 0) fail("write", EIO);
    bytes.remove_prefix(static_cast<std::size_t>(done));
  }
}

void Output::finish() {
  switch (kind_) {
    case Kind::StandardOutput: {
      struct stat info {};
      // A file behind standard output is synced, so that a late failure of the disk is seen.
      if (::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode) && ::fsync(fd_) != 0 && errno != EINVAL)
        fail("write", errno);
      break;
    }
    case Kind::Direct:
      if (::close(fd_) != 0) {
        fd_ = -1;
        fail("write", errno);
      }
      fd_ = -1;
      break;
    case Kind::File: {
      if (::fsync(fd_) != 0) fail("write", errno);
      const int fd = fd_;
      fd_ = -1;
      if (::close(fd) != 0) fail("write", errno);
      if (::rename(temporary_.c_str(), target_.c_str()) != 0) fail("replace", errno);
      temporary_.clear();
      // The folder's entry reaches the disk too.
      const int folder = ::open(Folder(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
      }
      break;
    }
  }
  finished_ = true;
}

}  // namespace cli
