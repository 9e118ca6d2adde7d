// A stand-in for libhwy, for runs under valgrind only. The system's libhwy reads the time stamp
// counter with RDTSCP while it loads, and valgrind stops any program that executes RDTSCP on a
// processor that does not announce it (as virtual machines often do not). FFmpeg and libmpv load
// libhwy through libjxl; no benchmark decodes JPEG XL, so nothing here is ever called, and a call
// stops the run with a message instead of giving a wrong count.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace hwy {

namespace {

[[noreturn]] void refuse(const char *what)
{
    std::fprintf(stderr, "the benchmarks' stand-in libhwy has no %s: JPEG XL was decoded\n", what);
    std::abort();
}

} // namespace

using AllocPtr = void *(*)(void *opaque, size_t bytes);
using FreePtr = void (*)(void *opaque, void *memory);
struct ChosenTarget;

void *AllocateAlignedBytes(size_t, AllocPtr, void *)
{
    refuse("AllocateAlignedBytes");
}

void FreeAlignedBytes(const void *, FreePtr, void *)
{
    refuse("FreeAlignedBytes");
}

int64_t SupportedTargets()
{
    refuse("SupportedTargets");
}

ChosenTarget &GetChosenTarget()
{
    refuse("GetChosenTarget");
}

struct AlignedDeleter
{
    using ArrayDeleter = void (*)(void *, size_t);
    static void DeleteAlignedArray(void *, FreePtr, void *, ArrayDeleter);
};

void AlignedDeleter::DeleteAlignedArray(void *, FreePtr, void *, ArrayDeleter)
{
    refuse("DeleteAlignedArray");
}

} // namespace hwy
