// POSIX implementation of FileSystem.h. Byte-range locks are
// open-file-description locks (F_OFD_SETLK): they belong to the open file, so
// two handles in one process exclude each other as LockFile does on Windows,
// and closing one handle does not drop the locks of another.
#include "platform/os/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

namespace velmorak::os {

namespace {

// THandle carries the descriptor value unchanged; FileOpen and FileCreate return plain
// descriptors.
int ToFd(THandle h) {
  return static_cast<int>(h);
}

// F_OFD_SETLK does not wait, so a held range fails at once. The struct is zeroed first because
// open-file-description locks need l_pid to be 0.
bool Lock(THandle handle, std::int64_t offset, std::int64_t length, short type) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = length;
  return fcntl(ToFd(handle), F_OFD_SETLK, &fl) == 0;
}

}  // namespace

THandle FileOpen(const std::string& path, unsigned mode) {
  int flags = O_CLOEXEC;
  // Only the access bits are read. The sharing bits are ignored, and the unused access value 3
  // falls back to read-only.
  switch (mode & 3) {
    case fmOpenWrite:
      flags |= O_WRONLY;
      break;
    case fmOpenReadWrite:
      flags |= O_RDWR;
      break;
    default:
      flags |= O_RDONLY;
      break;
  }
  // O_CLOEXEC keeps the descriptor from passing into programs this process starts.
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) return InvalidHandle;
  struct stat st;
  // open() succeeds on a folder opened read-only, so the handle is refused here with EISDIR and a
  // folder never comes back as a file handle.
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return InvalidHandle;
  }
  return fd;
}

THandle FileCreate(const std::string& path) {
  // Creates the file or truncates an existing one. The 0666 permissions are reduced by the process
  // umask.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  return fd < 0 ? InvalidHandle : fd;
}

void FileClose(THandle handle) {
  if (handle != InvalidHandle) ::close(ToFd(handle));
}

namespace {

// Repeats one transfer call until count bytes have moved: an interrupted call
// is tried again, a failure gives what had moved (-1 for nothing), and a call
// that moves nothing (a read at the end of the file) ends the loop.
template <class Call>
std::int64_t Transfer(std::int64_t count, Call call) {
  // For example, reading 10 bytes where the file holds 6 returns 6 and then stops on the zero-byte
  // read. A failure after those 6 still returns 6, with the cause left in errno.
  std::int64_t done = 0;
  while (done < count) {
    const ssize_t n = call(done, static_cast<std::size_t>(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return done ? done : -1;
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

}  // namespace

std::int64_t FileRead(THandle handle, void* buffer, std::int64_t count) {
  auto* p = static_cast<char*>(buffer);
  return Transfer(count, [&](std::int64_t done, std::size_t n) { return ::read(ToFd(handle), p + done, n); });
}

std::int64_t FileWrite(THandle handle, const void* buffer, std::int64_t count) {
  const auto* p = static_cast<const char*>(buffer);
  return Transfer(count,
                  [&](std::int64_t done, std::size_t n) { return ::write(ToFd(handle), p + done, n); });
}

std::int64_t FileReadAt(THandle handle, std::int64_t offset, void* buffer, std::int64_t count) {
  auto* p = static_cast<char*>(buffer);
  return Transfer(count, [&](std::int64_t done, std::size_t n) {
    // pread and pwrite take the offset on each call and leave the descriptor's file position
    // untouched.
    return ::pread(ToFd(handle), p + done, n, static_cast<off_t>(offset + done));
  });
}

std::int64_t FileWriteAt(THandle handle, std::int64_t offset, const void* buffer, std::int64_t count) {
  const auto* p = static_cast<const char*>(buffer);
  return Transfer(count, [&](std::int64_t done, std::size_t n) {
    return ::pwrite(ToFd(handle), p + done, n, static_cast<off_t>(offset + done));
  });
}

std::int64_t FileSeek(THandle handle, std::int64_t offset, TSeekOrigin origin) {
  const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                     : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                        : SEEK_END;
  return ::lseek(ToFd(handle), offset, whence);
}

std::int64_t FileSize(THandle handle) {
  struct stat st;
  return fstat(ToFd(handle), &st) == 0 ? st.st_size : -1;
}

bool FileSetSize(THandle handle, std::int64_t size) {
  return ::ftruncate(ToFd(handle), size) == 0;
}

bool FileFlush(THandle handle) {
  return ::fsync(ToFd(handle)) == 0;
}

bool FileLockRange(THandle handle, std::int64_t offset, std::int64_t length) {
  // A write lock excludes all other locks on the range.
  if (Lock(handle, offset, length, F_WRLCK)) return true;
  // POSIX grants a write lock only on a handle open for writing; Windows
  // locks read-only handles too. A reader's lock is then a read lock, which
  // still keeps every writer out.
  return errno == EBADF && Lock(handle, offset, length, F_RDLCK);
}

bool FileUnlockRange(THandle handle, std::int64_t offset, std::int64_t length) {
  return Lock(handle, offset, length, F_UNLCK);
}

bool FileSetDosDateTime(THandle handle, std::uint32_t dosDateTime) {
  struct tm t;
  std::memset(&t, 0, sizeof t);
  const unsigned date = dosDateTime >> 16, time = dosDateTime & 0xFFFF;
  // DOS years count from 1980 and tm_year from 1900, hence + 80. DOS months run 1–12 against 0–11,
  // and DOS stores seconds halved, so a field of 29 means 58 s.
  t.tm_year = static_cast<int>((date >> 9) & 0x7F) + 80;
  t.tm_mon = static_cast<int>((date >> 5) & 0x0F) - 1;
  t.tm_mday = static_cast<int>(date & 0x1F);
  t.tm_hour = static_cast<int>((time >> 11) & 0x1F);
  t.tm_min = static_cast<int>((time >> 5) & 0x3F);
  t.tm_sec = static_cast<int>(time & 0x1F) * 2;
  // -1 lets mktime decide whether daylight saving applies, since the stamp is local time.
  t.tm_isdst = -1;
  // Month 0 or above 12 and day 0 are refused; mktime would otherwise quietly roll them into a
  // neighbouring month.
  if (t.tm_mon < 0 || t.tm_mon > 11 || t.tm_mday < 1) {
    errno = EINVAL;
    return false;
  }
  const time_t when = mktime(&t);
  if (when == static_cast<time_t>(-1)) return false;
  struct timespec times[2];
  // Access and modification times are both set to the stamp.
  times[0].tv_sec = times[1].tv_sec = when;
  times[0].tv_nsec = times[1].tv_nsec = 0;
  return futimens(ToFd(handle), times) == 0;
}

std::uint32_t FileGetDosDateTime(THandle handle) {
  struct stat st;
  if (fstat(ToFd(handle), &st) != 0) return 0;
  struct tm t;
  const time_t when = st.st_mtime;
  // Times before 1980 have no DOS form and return 0, the failure value.
  if (!localtime_r(&when, &t) || t.tm_year < 80) return 0;
  const unsigned date = static_cast<unsigned>(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
  // Odd seconds are rounded down by the halving.
  const unsigned time = static_cast<unsigned>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
  return (date << 16) | time;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::uint32_t FileGetAttr(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return InvalidAttributes;
  // Everything that is not a folder reports faArchive. Read-only means no write bit for owner,
  // group or others.
  std::uint32_t attr = S_ISDIR(st.st_mode) ? faDirectory : faArchive;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attr |= faReadOnly;
  return attr;
}

bool FileSetAttr(const std::string& path, std::uint32_t attributes) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  // Keeps all permission and special bits. Setting read-only clears every write bit; clearing it
  // restores only the owner's write bit.
  mode_t mode = st.st_mode & 07777;
  if (attributes & faReadOnly)
    mode &= static_cast<mode_t>(~(S_IWUSR | S_IWGRP | S_IWOTH));
  else
    mode |= S_IWUSR;
  return ::chmod(path.c_str(), mode) == 0;
}

bool FileDelete(const std::string& path) {
  return ::unlink(path.c_str()) == 0;
}

bool FileRename(const std::string& from, const std::string& to) {
  // Windows refuses to rename over an existing file; keep that rule here.
  struct stat st;
  // lstat also sees a symbolic link at the target, even one that points nowhere, and counts it as
  // existing.
  if (::lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool FileCopy(const std::string& from, const std::string& to, bool failIfExists) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  // failIfExists uses O_EXCL so an existing target makes the open fail; otherwise the target is
  // truncated.
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : O_TRUNC);
  const int out = ::open(to.c_str(), flags, 0666);
  if (out < 0) {
    ::close(in);
    return false;
  }
  char buffer[65536];
  bool ok = true;
  for (;;) {
    const std::int64_t n = FileRead(in, buffer, sizeof buffer);
    // A read error marks failure and ends the copy; 0 means the end of the source.
    if (n < 0) ok = false;
    if (n <= 0) break;
    if (FileWrite(out, buffer, n) != n) {
      ok = false;
      break;
    }
  }
  struct stat st;
  // Access and modification times are copied only after a complete copy; a failure to set them
  // does not fail the copy.
  if (ok && fstat(in, &st) == 0) {
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    futimens(out, times);
  }
  ::close(in);
  // A failing close of the target counts as a failed copy, since a write error can first show at
  // close.
  if (::close(out) != 0) ok = false;
  return ok;
}

bool CreateDir(const std::string& path) {
  return ::mkdir(path.c_str(), 0777) == 0;
}

bool ForceDirectories(const std::string& path) {
  if (path.empty()) return false;
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (DirectoryExists(p)) return true;
  const auto slash = p.find_last_of('/');
  // For example "/a/b/" becomes "/a/b", the call first ensures "/a", then creates "b". Because
  // slash > 0 is required, "/a" does not recurse into an empty parent.
  if (slash != std::string::npos && slash > 0 && !ForceDirectories(p.substr(0, slash))) return false;
  // If mkdir fails because the folder now exists, for example another process created it
  // meanwhile, that still counts as success.
  return CreateDir(p) || DirectoryExists(p);
}

bool RemoveDir(const std::string& path) {
  return ::rmdir(path.c_str()) == 0;
}

bool IsRemovableDrive(const std::string&) {
  return false;
}

char PathDelim() {
  return '/';
}

int LastOSError() {
  return errno;
}

std::string SysErrorMessage(int code) {
  return std::strerror(code);
}

void Sleep(unsigned milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::uint64_t TickCountMs() {
  using namespace std::chrono;
  // steady_clock never jumps when the wall clock is changed, so differences between two readings
  // stay valid.
  return static_cast<std::uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace velmorak::os
