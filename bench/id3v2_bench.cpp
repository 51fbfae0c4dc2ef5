// TID3v2::SaveToFile rewrites the whole MP3 file; this measures it on a 5 MB file against
// copying the same file with cp. Run: id3v2_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "tools/mp3/ID3v2.h"

namespace {

// Two timed loops share one pair of files in a temporary folder: one saves a tag into the target,
// the other overwrites the target from the source through a shell. Both count kFileSize bytes per
// iteration, so their throughput figures can be compared directly.
constexpr std::size_t kFileSize = 5 * 1024 * 1024;

class Corpus {
  public:
    Corpus() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qvbench-XXXXXX").string();
        dir_ = ::mkdtemp(tmpl.data());
        std::string bytes(kFileSize, '\0');
        // The fixed seed gives the same bytes on every run.
        std::mt19937 random(7);
        for (char& c : bytes)
            c = static_cast<char>(random());
        std::ofstream(source()).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    ~Corpus() { std::filesystem::remove_all(dir_); }
    std::filesystem::path source() const { return dir_ / "source.mp3"; }
    std::filesystem::path target() const { return dir_ / "target.mp3"; }

  private:
    std::filesystem::path dir_;
};

// Built on first use, so a filter that matches neither benchmark writes no file; the folder is
// removed when the program exits normally.
Corpus& TheCorpus() {
    static Corpus corpus;
    return corpus;
}

void BM_SaveToFile(benchmark::State& state) {
    Corpus& corpus = TheCorpus();
    // Done outside the timed loop. Only the first save meets the untouched copy; later ones
    // rewrite the result of the save before.
    std::filesystem::copy_file(corpus.source(), corpus.target(),
                               std::filesystem::copy_options::overwrite_existing);
    qv::TID3v2 tag;
    tag.SetTitle("A title");
    tag.SetArtist("An artist");
    for (auto _ : state) {
        if (!tag.SaveToFile(corpus.target()))
            state.SkipWithError("SaveToFile failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFileSize);
}

void BM_CopyWithCp(benchmark::State& state) {
    Corpus& corpus = TheCorpus();
    const std::string command =
        "cp '" + corpus.source().string() + "' '" + corpus.target().string() + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("cp failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFileSize);
}

// Wall-clock time is needed because cp works in a child process, whose CPU time the benchmark's
// own process clock would miss.
BENCHMARK(BM_SaveToFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyWithCp)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
