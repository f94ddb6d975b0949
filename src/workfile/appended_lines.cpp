// Carries lines appended to the work file during a rewrite into the new file, with read leases.
#include "workfile/appended_lines.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

namespace {

// How long a rewrite waits for the programs still writing to the replaced file.
constexpr auto longest_wait = std::chrono::seconds(1);
constexpr auto poll_interval = std::chrono::milliseconds(1);
// Where it cannot be known whether a program still writes: time for an append under way.
constexpr auto settle_time = std::chrono::milliseconds(10);

// The bytes of fd from offset from to its end.
bool read_from(int fd, off_t from, std::string& bytes) {
  bytes.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t count = pread(fd, buffer, sizeof buffer, from + static_cast<off_t>(bytes.size()));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return false;
    if (count == 0) return true;
    bytes.append(buffer, static_cast<size_t>(count));
  }
}

bool append_to(const char* target, const std::string& bytes) {
  const int fd = open(target, O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = write(fd, bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    written += static_cast<size_t>(count);
  }
  const bool synced = fsync(fd) == 0;
  return close(fd) == 0 && synced && written == bytes.size();
}

enum class writers { none, some, unknown };

// Linux grants a read lease only while no one has the file open for writing, and an open
// for writing made while it is held breaks it.
writers take_lease(int fd) {
  // A lease break is signalled, by default with SIGIO, which would end grel; SIGURG is
  // ignored by default.
  if (fcntl(fd, F_SETSIG, SIGURG) == 0 && fcntl(fd, F_SETLEASE, F_RDLCK) == 0) return writers::none;
  // Not the file's owner, or a file system without leases.
  return errno == EAGAIN ? writers::some : writers::unknown;
}

void drop_lease(int fd) { fcntl(fd, F_SETLEASE, F_UNLCK); }

// Reads what the replaced file gained behind copied into bytes, and says whether a program
// may still write to it: a lease held unbroken over the read proves the read complete.
writers read_when_unwritten(int fd, off_t copied, std::string& bytes, bool& read) {
  writers left = take_lease(fd);
  if (left == writers::unknown) std::this_thread::sleep_for(settle_time);
  read = read_from(fd, copied, bytes);
  if (left == writers::none) {
    if (fcntl(fd, F_GETLEASE) != F_RDLCK) left = writers::some;
    drop_lease(fd);
  }
  return left;
}

// Takes the last bytes written back from temp.
bool take_back(FILE* temp, off_t count) {
  if (std::fflush(temp) != 0) return false;
  const off_t size = lseek(fileno(temp), 0, SEEK_END);
  return size >= count && ftruncate(fileno(temp), size - count) == 0 && fseeko(temp, 0, SEEK_END) == 0;
}

}  // namespace

bool copy_appended(int work_file, off_t whole_from, off_t& copied, FILE* temp) {
  off_t line_start = copied;
  for (char c = 0; line_start > whole_from; --line_start) {
    if (pread(work_file, &c, 1, line_start - 1) != 1) return false;
    if (c == '\n') break;
  }
  std::string bytes;
  if (!read_from(work_file, line_start, bytes)) return false;
  const off_t whole_lines = static_cast<off_t>(bytes.rfind('\n') + 1);  // npos + 1 is 0
  if (whole_lines <= copied - line_start) {
    if (line_start == copied) return true;
    // A last line without its line end that no one is writing to is the file's own.
    if (take_lease(work_file) == writers::none) {
      drop_lease(work_file);
      return true;
    }
    // It goes over whole once it is finished, after the rename.
    if (!take_back(temp, copied - line_start)) return false;
    copied = line_start;
    return true;
  }
  if (!take_back(temp, copied - line_start)) return false;
  std::fwrite(bytes.data(), 1, static_cast<size_t>(whole_lines), temp);
  copied = line_start + whole_lines;
  return true;
}

void carry_over_late_appends(int replaced, off_t copied, const char* target, const char* work_file_name) {
  const auto deadline = std::chrono::steady_clock::now() + longest_wait;
  std::string bytes;
  bool read = false;
  writers left = read_when_unwritten(replaced, copied, bytes, read);
  while (left == writers::some && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(poll_interval);
    left = read_when_unwritten(replaced, copied, bytes, read);
  }
  if (!read || (!bytes.empty() && !append_to(target, bytes))) {
    std::printf("WARNING: lines appended to \"%s\" while grel rewrote it could not be carried over\n",
                work_file_name);
    return;
  }
  if (left == writers::some) {
    std::printf("WARNING: a program still has the former \"%s\" open for writing; what it adds there is lost\n",
                work_file_name);
  }
}
