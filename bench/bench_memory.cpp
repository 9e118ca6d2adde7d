// Heap bytes per bound caption against a plain text item with the same text, font and colour (a
// QGraphicsSimpleTextItem: the text and its look, no text document behind it). Every allocation
// in the process (Qt's included) goes through the counting malloc below.
#include "bench/program.h"
#include "bench/common.h"
#include "item/fl_textitem.h"

#include <QBrush>
#include <QGraphicsSimpleTextItem>
#include <atomic>
#include <benchmark/benchmark.h>
#include <malloc.h>

extern "C" {
// The replacement allocators below call these glibc entry points to get real memory without
// calling back into themselves.
void *__libc_malloc(size_t);
void __libc_free(void *);
void *__libc_realloc(void *, size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_memalign(size_t, size_t);
}

namespace {
// Live heap bytes, counted by usable block size rather than requested size, so allocator rounding
// is included; atomic because any thread may allocate.
std::atomic<long long> g_live{0};

void *counted(void *p)
{
    if (p)
        g_live += static_cast<long long>(malloc_usable_size(p));
    return p;
}
} // namespace

extern "C" {
void *malloc(size_t n)
{
    return counted(__libc_malloc(n));
}
void *calloc(size_t n, size_t m)
{
    return counted(__libc_calloc(n, m));
}
void *memalign(size_t a, size_t n)
{
    return counted(__libc_memalign(a, n));
}
void *aligned_alloc(size_t a, size_t n)
{
    return counted(__libc_memalign(a, n));
}
int posix_memalign(void **out, size_t a, size_t n)
{
    *out = counted(__libc_memalign(a, n));
    return *out ? 0 : 12;
}
// The size is read before the block is released, since it cannot be read afterwards.
void free(void *p)
{
    if (p)
        g_live -= static_cast<long long>(malloc_usable_size(p));
    __libc_free(p);
}
void *realloc(void *p, size_t n)
{
    // The old size is taken first because realloc may move or release p; a null result with n of
    // zero counts the old block as freed, while a null result otherwise leaves the total
    // unchanged.
    const long long old = p ? static_cast<long long>(malloc_usable_size(p)) : 0;
    void *q = __libc_realloc(p, n);
    if (q)
        g_live += static_cast<long long>(malloc_usable_size(q)) - old;
    else if (n == 0)
        g_live -= old;
    return q;
}
}

namespace {

constexpr int Count = 50;
const QString Text = QStringLiteral("A caption of ordinary length");

void B8_memory_ours(benchmark::State &state)
{
    kxa::SceneModel model;
    bench::makeCaption(&model, Text, 0, 100); // first-use caches
    long long bytes = 0;
    for (auto _ : state) {
        std::vector<bench::Caption> captions;
        // Reserving before taking the baseline keeps the vector's own buffer out of the
        // per-caption figure.
        captions.reserve(Count);
        const long long before = g_live;
        for (int i = 0; i < Count; ++i)
            captions.push_back(bench::makeCaption(&model, Text, 0, 100));
        // The captions are still alive here, so the difference is what they hold: for example, 50
        // captions adding 120,000 bytes give 2,400 each.
        bytes = (g_live - before) / Count;
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(B8_memory_ours)->Iterations(3);

void B8_memory_floor(benchmark::State &state)
{
    const QFont font(QStringLiteral("DejaVu Sans"), 48);
    {
        // Built and destroyed before measuring so that font and layout caches filled on first use
        // are not charged to the measured items.
        QGraphicsSimpleTextItem warm(Text);
        warm.setFont(font);
        warm.boundingRect();
    }
    long long bytes = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<QGraphicsSimpleTextItem>> items;
        items.reserve(Count);
        const long long before = g_live;
        for (int i = 0; i < Count; ++i) {
            items.push_back(std::make_unique<QGraphicsSimpleTextItem>(Text));
            items.back()->setFont(font);
            items.back()->setBrush(Qt::red);
            benchmark::DoNotOptimize(items.back()->boundingRect());
        }
        bytes = (g_live - before) / Count;
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(B8_memory_floor)->Iterations(3);

} // namespace

bench::Program bench::program()
{
    return {{}, false, [](QString *) {
                fixture::publishCanvas();
                return true;
            }};
}
