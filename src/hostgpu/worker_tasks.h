// Work side by side on the host device's workers, beside the launches. Each worker runs a
// task of its own, and the kernels a task launches run on that worker alone, block after
// block: grel tests several classes at once that way, one a worker, where one class has
// too few blocks to keep every worker busy. A GPU runs launches of several host threads
// side by side too, one stream each.
#pragma once

#include <functional>

namespace grel::hostgpu {

// How many tasks run side by side: one a worker; 0 when the workers cannot start.
unsigned worker_task_count();

// Starts task(i) on worker i for every worker and returns at once, false when the
// workers cannot start. Until wait_worker_tasks, called by the same thread, the tasks
// have the workers to themselves: a launch from another thread waits for them.
bool start_worker_tasks(std::function<void(unsigned)> task);
void wait_worker_tasks();

}  // namespace grel::hostgpu
