// One grel per work file. Two would run the same stages, write each result twice and
// share the temporary file and the checkpoints. The lock is a file beside the work file,
// "<work file>.lock", held with flock for the whole run and never deleted: the work file
// itself is replaced at every rewrite, so a lock on it would not last.
#pragma once

class work_file_lock {
 public:
  work_file_lock() = default;
  ~work_file_lock();
  work_file_lock(const work_file_lock&) = delete;
  work_file_lock& operator=(const work_file_lock&) = delete;

  // Takes the lock of work_file until the object goes. False, after a message naming the
  // work file, when another grel holds it. Where no lock file can be made (a read-only
  // directory, in which no rewrite can replace the work file either) the work file itself
  // is locked; without a work file there is nothing to guard.
  bool take(const char* work_file);

 private:
  int fd_ = -1;
};
