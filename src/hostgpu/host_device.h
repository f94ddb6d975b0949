// GREL_HD marks arithmetic written once for host and device: __host__ __device__
// under nvcc, nothing for the host compiler (host device build and host code alike).
#pragma once

#ifdef __CUDACC__
#define GREL_HD __host__ __device__
#else
#define GREL_HD
#endif
