// Throughput of the cleaner and replacer's passes over 100 MB of HTML-like text (bytes/s):
// the Common pass walking with a marker pair, Replace All with a million matches, and the
// HTML and Advanced passes with all their options.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/CodePage.h"
#include "tools/text/CleanRepl.h"

namespace {

constexpr std::size_t kSize = 100u << 20;

// Deterministic pseudo-random pieces of pages: tags, links, images, words with single and
// double spaces, CR LF line breaks, comments, scripts and preformatted blocks.
std::string MakeHtmlLikeText(std::size_t size) {
    static const char* const pieces[] = {
        "<p>The quick brown fox jumps over the lazy dog and keeps running.</p>\r\n",
        "<div class=\"box\">  some  text with  double   spaces  </div>   \r\n",
        "<a href=\"http://example.org/page.htm\">a link to a page</a> and more words\r\n",
        "<a href=\"x.htm\"><img src=\"pic.png\" alt=\"picture\"></a>\r\n",
        "<img src=\"photo.jpg\" width=\"100\" height=\"80\">\r\n",
        "<!-- a comment about the layout -->\r\n",
        "<script type=\"text/javascript\">var n = 1; if (n < 2) { n++; }</script>\r\n",
        "<meta name=\"keywords\" content=\"words, more words\">\r\n",
        "<pre>  keep\r\n   these  lines  </pre>\r\n",
        "<b>bold</b> <i>italic</i> <code>x = y + 1;</code> plain text here\r\n",
        "\r\n",
        "    \r\n",
        "<table><tr><td>cell</td><td>cell</td></tr></table>\r\n",
        "words words words words words words words words words words words words\r\n",
    };
    constexpr std::size_t count = sizeof(pieces) / sizeof(pieces[0]);
    std::string text;
    text.reserve(size + 256);
    std::uint32_t state = 12345;
    while (text.size() < size) {
        state = state * 1664525u + 1013904223u;
        text += pieces[(state >> 16) % count];
    }
    return text;
}

const std::string& HtmlText() {
    static const std::string text = MakeHtmlLikeText(kSize);
    return text;
}

// The same text with the five-byte marker "QVXQV" after every 95 bytes: about a million.
const std::string& MarkedText() {
    static const std::string text = [] {
        const std::string& base = HtmlText();
        std::string out;
        out.reserve(base.size() + base.size() / 19 + 8);
        for (std::size_t i = 0; i + 95 <= base.size(); i += 95) {
            out.append(base, i, 95);
            out += "QVXQV";
        }
        return out;
    }();
    return text;
}

void RunPass(benchmark::State& state, const std::string& text, const qv::CleanReplOptions& o) {
    qv::SetCodePage(qv::CodePage::Utf8);
    qv::RunControl run;
    // One untimed pass first, so the output's memory is in the heap already.
    std::size_t outSize = qv::CleanText(text, o, run).size();
    for (auto _ : state) {
        std::string out = qv::CleanText(text, o, run);
        outSize = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["out_MB"] = static_cast<double>(outSize) / (1 << 20);
}

// For reference: a plain copy of the text into a new string, the least any pass that
// builds its output must spend.
void BM_CopyBaseline(benchmark::State& state) {
    const std::string& text = HtmlText();
    benchmark::DoNotOptimize(std::string(text).data());
    for (auto _ : state) {
        std::string out;
        out.reserve(text.size());
        out.append(text);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CopyBaseline)->Unit(benchmark::kMillisecond);

// Every <code> element's content replaced: the walk covers the whole text, stopping at
// every "<" and at every "c" that might begin one of the markers.
void BM_CommonPassMarkerPair(benchmark::State& state) {
    qv::CleanReplOptions o;
    o.startMarker = "<code";
    o.endMarker = "code>";
    o.replacement = "";
    o.replaceAll = true;
    RunPass(state, HtmlText(), o);
}
BENCHMARK(BM_CommonPassMarkerPair)->Unit(benchmark::kMillisecond);

// A million replacements in one pass: stays linear because nothing copies the text.
void BM_ReplaceAllMillionMatches(benchmark::State& state) {
    qv::CleanReplOptions o;
    o.startMarker = "QVXQV";
    o.replacement = "~";
    o.inclusive = true;
    o.replaceAll = true;
    RunPass(state, MarkedText(), o);
}
BENCHMARK(BM_ReplaceAllMillionMatches)->Unit(benchmark::kMillisecond);

void BM_HtmlPassAllFour(benchmark::State& state) {
    qv::CleanReplOptions o;
    o.pass = qv::CleanPass::Html;
    o.images = o.scripts = o.minorTags = o.optimize = true;
    RunPass(state, HtmlText(), o);
}
BENCHMARK(BM_HtmlPassAllFour)->Unit(benchmark::kMillisecond);

void BM_AdvancedPassAllFour(benchmark::State& state) {
    qv::CleanReplOptions o;
    o.pass = qv::CleanPass::Advanced;
    o.doubleSpaces = o.finalSpaces = o.trimEndOfFile = o.emptyLines = true;
    RunPass(state, HtmlText(), o);
}
BENCHMARK(BM_AdvancedPassAllFour)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Large blocks come from the heap and stay there, so each iteration's output reuses the
    // memory of the last one: the figures measure the passes, not the first touch of fresh
    // pages (which costs about as much as the copy itself on a virtual machine). Run with
    // QV_BENCH_COLD=1 to keep the allocator's defaults.
    if (!std::getenv("QV_BENCH_COLD")) {
        mallopt(M_MMAP_MAX, 0);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
    }
    HtmlText();
    MarkedText();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
