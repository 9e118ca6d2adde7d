// The one main() of the benchmark programs; bench::program() says what sets each apart.
#include "bench/program.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    const bench::Program program = bench::program();
    // Options are matched by prefix and taken out of argv before Qt and Google Benchmark see it.
    // When an argument is removed, i stays put because memmove shifts the next argument into slot
    // i. The copy of argc - i pointers also moves the null that ends argv.
    for (int i = 1; i < argc;) {
        bool taken = false;
        for (const bench::Program::Option &option : program.options) {
            const size_t length = std::strlen(option.name);
            if (std::strncmp(argv[i], option.name, length) != 0)
                continue;
            // --name=N gives a number, a bare --name switches on.
            if (argv[i][length] == '=') {
                *option.value = qMax(1, std::atoi(argv[i] + length + 1));
                taken = true;
            } else if (argv[i][length] == '\0') {
                *option.value = 1;
                taken = true;
            }
        }
        if (!taken) {
            ++i;
            continue;
        }
        std::memmove(argv + i, argv + i + 1, sizeof(char *) * size_t(argc - i));
        --argc;
    }
    // The offscreen platform lets the benchmarks run without a display, unless the environment
    // already chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!program.qtMessages)
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QString error;
    if (program.setUp && !program.setUp(&error)) {
        std::fprintf(stderr, "%s: %s\n", argv[0], qPrintable(error));
        // A failed set-up prints its reason and exits with code 2 before any benchmark runs.
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
