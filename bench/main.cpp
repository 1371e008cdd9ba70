// The benchmarks' entry point: as the library's own, except that a benchmark that ends in an
// error (a car that stood still, a scene that did not load) makes the run fail, so `make bench`
// and CI stop on it instead of printing the error among the figures.
#include <benchmark/benchmark.h>

#include <iostream>
#include <string>
#include <vector>

namespace {

class FailingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.error_occurred) failed.push_back(r.benchmark_name() + ": " + r.error_message);
        ConsoleReporter::ReportRuns(runs);
    }
    std::vector<std::string> failed;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    FailingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (reporter.failed.empty()) return 0;
    std::cerr << reporter.failed.size() << " benchmark(s) failed:\n";
    for (const std::string& f : reporter.failed) std::cerr << "  " << f << "\n";
    return 1;
}
