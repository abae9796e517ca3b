#include "files/Output.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>

namespace files {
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

// The name a run writes its new file under before it is put in place: hidden beside the target,
// with the writing process's number, so that a later run can tell a file left by a run that was
// killed (its process is gone) from one that another run is still writing.
std::string PartName(const std::string& folder, const std::string& base, std::uint64_t random) {
  return folder + "/." + base + "." + std::to_string(::getpid()) + "-" + std::to_string(random % 1000000000u) +
         ".part";
}

// The process number in a part file's name ".BASE.PID-RANDOM.part", 0 when the name is not one of
// ours for that base.
pid_t PartOwner(const std::string& entry, const std::string& base) {
  const std::string prefix = "." + base + ".";
  const std::string suffix = ".part";
  if (entry.size() <= prefix.size() + suffix.size() || entry.compare(0, prefix.size(), prefix) != 0 ||
      entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) != 0)
    return 0;
  const std::string middle = entry.substr(prefix.size(), entry.size() - prefix.size() - suffix.size());
  const std::size_t dash = middle.find('-');
  if (dash == std::string::npos || dash == 0 || dash > 9 || dash + 1 == middle.size()) return 0;
  for (std::size_t i = 0; i < middle.size(); ++i)
    if (i != dash && (middle[i] < '0' || middle[i] > '9')) return 0;
  return static_cast<pid_t>(std::stol(middle.substr(0, dash)));
}

// Removes the part files of this target that runs of this user left when they were killed before
// they could put their file in place or remove it. A file whose process still runs is another
// run's work and stays; so does anything that is not a regular file of this user.
void RemoveLeftParts(const std::string& folder, const std::string& base) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    const pid_t owner = PartOwner(entry->d_name, base);
    if (owner <= 0 || owner == ::getpid()) continue;
    if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
    const std::string path = folder + "/" + entry->d_name;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid()) continue;
    ::unlink(path.c_str());
  }
  ::closedir(dir);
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
    if (S_ISDIR(info.st_mode)) refuse("it is a folder");
    if (!S_ISREG(info.st_mode)) refuse("it is neither a file, a device, a FIFO nor a socket");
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
  RemoveLeftParts(folder, base);
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    temporary_ = PartName(folder, base, random());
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
  throw OutputError(std::string("cannot ") + doing + " " + label_ + ": " + Reason(error), Reason(error));
}

void Output::refuse(const std::string& why) {
  discard();
  throw OutputError("cannot write " + label_ + ": " + why, why);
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

}  // namespace files
