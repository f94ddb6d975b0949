// Appends to the results file (a regular file only), synced to disk; reads back its last lines.
#include "report/results_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "workfile/file_replace.h"
#include "workfile/regular_file.h"

namespace {

// Enough for the lines of one class, the longest of a few hundred characters each.
constexpr long tail_bytes = 16384;

void (*synced_hook)() = nullptr;

bool write_all(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

append_result append_to_results_file(const char* name, const std::string& lines) {
  struct stat status {};
  const bool existed = stat(name, &status) == 0;
  // Without O_NONBLOCK the open of a FIFO waits for a reader.
  const int fd = open(name, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return exists_but_not_regular(name) ? append_result::not_regular : append_result::cant_open;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return append_result::not_regular;
  }
  bool written = write_all(fd, lines);
  written = fsync(fd) == 0 && written;
  if (written && synced_hook != nullptr) synced_hook();
  written = close(fd) == 0 && written;
  if (!existed) sync_directory_of(name);
  return written ? append_result::done : append_result::write_failed;
}

std::vector<std::string> last_results_lines(const char* name, size_t count) {
  std::vector<std::string> lines;
  FILE* file = open_regular_file(name, "rb");
  if (file == nullptr) return lines;
  std::string tail;
  if (fseeko(file, 0, SEEK_END) == 0) {
    const off_t size = ftello(file);
    const off_t start = size > tail_bytes ? size - tail_bytes : 0;
    if (size >= 0 && fseeko(file, start, SEEK_SET) == 0) {
      tail.resize(static_cast<size_t>(size - start));
      tail.resize(std::fread(tail.data(), 1, tail.size(), file));
      // A line cut by the start of the tail is not whole.
      if (start > 0) tail.erase(0, tail.find('\n') == std::string::npos ? tail.size() : tail.find('\n') + 1);
    }
  }
  std::fclose(file);
  // Only lines with their line end are whole; the last ones are kept.
  size_t end = tail.rfind('\n');
  while (end != std::string::npos && lines.size() < count) {
    const size_t begin = end == 0 ? std::string::npos : tail.rfind('\n', end - 1);
    const size_t first = begin == std::string::npos ? 0 : begin + 1;
    lines.insert(lines.begin(), tail.substr(first, end - first));
    if (begin == std::string::npos) break;
    end = begin;
  }
  return lines;
}

void set_results_synced_hook(void (*hook)()) { synced_hook = hook; }
