// Text cipher throughput against OpenSSL's DES-ECB, measured in the same run.
// Prints bytes per second of plain text for EncipherText and for the bare
// block cipher, openssl's figure for the same block size before and after,
// and the ratios. Run: bench_delivery [google-benchmark flags]
#include "delivery/ContentAddress.h"
#include "delivery/Des.h"
#include "delivery/TextCipher.h"

#include <benchmark/benchmark.h>

#include <QProcess>
#include <QString>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kOpensslBytes = 16384;

QString randomText(int size) {
    std::mt19937 random(7);
    QString text(size, Qt::Uninitialized);
    for (QChar& c : text)
        c = QChar(u'0' + char16_t(random() % 10));
    return text;
}

void encipherText(benchmark::State& state) {
    const int size = int(state.range(0));
    const QString text = randomText(size);
    for (auto _ : state)
        benchmark::DoNotOptimize(kavimo::EncipherText(text, kavimo::contentKey));
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(encipherText)->Arg(8)->Arg(1024)->Arg(kOpensslBytes)->Name("EncipherText");

void desBlocks(benchmark::State& state) {
    const std::size_t size = std::size_t(state.range(0));
    std::vector<std::uint8_t> data(size, 0x5a);
    const kavimo::Des des(kavimo::foldKey("QRX#2718&DATA?KEY"), kavimo::Des::Direction::Encrypt);
    for (auto _ : state) {
        des.process(data.data(), data.data(), size / 8);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(size));
}
BENCHMARK(desBlocks)->Arg(kOpensslBytes)->Name("DesBlocks");

// Keeps every run's bytes per second next to the console output.
class RecordingReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> bytesPerSecond;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end())
                bytesPerSecond[run.benchmark_name()] = it->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// openssl speed's bytes per second for DES-ECB on blocks of kOpensslBytes.
// Like Google Benchmark's figures it counts the process's CPU time, so other
// work on the machine does not tilt the ratio.
std::optional<double> opensslSpeed() {
    QProcess openssl;
    openssl.start("openssl",
                  {"speed", "-provider", "legacy", "-provider", "default", "-seconds", "3",
                   "-bytes", QString::number(kOpensslBytes), "-mr", "-evp", "des-ecb"});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        return std::nullopt;
    // Machine-readable result line: +F:N:DES-ECB:BYTES_PER_SECOND
    for (const QByteArray& line : openssl.readAllStandardOutput().split('\n')) {
        if (line.startsWith("+F:")) {
            const QList<QByteArray> parts = line.trimmed().split(':');
            bool ok = false;
            const double value = parts.value(3).toDouble(&ok);
            if (ok)
                return value;
        }
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const auto before = opensslSpeed();
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto after = opensslSpeed();
    if (!before || !after) {
        std::printf("openssl speed with the legacy provider is not available; no ratio\n");
        return 0;
    }
    const double reference = (*before + *after) / 2;
    std::printf(
        "\nopenssl speed -evp des-ecb, %d-byte blocks: %.1f MB/s (before %.1f, after %.1f)\n",
        kOpensslBytes, reference / 1e6, *before / 1e6, *after / 1e6);
    const std::string names[] = {"EncipherText/" + std::to_string(kOpensslBytes),
                                 "DesBlocks/" + std::to_string(kOpensslBytes)};
    for (const std::string& name : names) {
        const auto it = reporter.bytesPerSecond.find(name);
        if (it != reporter.bytesPerSecond.end())
            std::printf("%-20s %8.1f MB/s  ratio to openssl %.2f\n", name.c_str(), it->second / 1e6,
                        it->second / reference);
    }
    std::printf("target: EncipherText at least 0.80 of openssl\n");
    return 0;
}
