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

// Linux grants a read lease only while no one has the file open for writing.
writers writers_of(int fd) {
  // A program that opens the file for writing in the instant the lease is held breaks it
  // with a signal, by default SIGIO, which would end grel; SIGURG is ignored by default.
  if (fcntl(fd, F_SETSIG, SIGURG) != 0) return writers::unknown;
  if (fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
    fcntl(fd, F_SETLEASE, F_UNLCK);
    return writers::none;
  }
  // Not the file's owner, or a file system without leases.
  return errno == EAGAIN ? writers::some : writers::unknown;
}

}  // namespace

bool copy_appended(int work_file, off_t& copied, FILE* temp) {
  std::string bytes;
  if (!read_from(work_file, copied, bytes)) return false;
  std::fwrite(bytes.data(), 1, bytes.size(), temp);
  copied += static_cast<off_t>(bytes.size());
  return true;
}

void carry_over_late_appends(int replaced, off_t copied, const char* target, const char* work_file_name) {
  const auto deadline = std::chrono::steady_clock::now() + longest_wait;
  writers left = writers_of(replaced);
  while (left == writers::some && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(poll_interval);
    left = writers_of(replaced);
  }
  if (left == writers::unknown) std::this_thread::sleep_for(settle_time);
  std::string bytes;
  if (!read_from(replaced, copied, bytes) || (!bytes.empty() && !append_to(target, bytes))) {
    std::printf("WARNING: lines appended to \"%s\" while grel rewrote it could not be carried over\n",
                work_file_name);
    return;
  }
  if (left == writers::some) {
    std::printf("WARNING: a program still has the former \"%s\" open for writing; what it adds there is lost\n",
                work_file_name);
  }
}
