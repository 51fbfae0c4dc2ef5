// Throughput of the two converters, HTML to text and text to HTML, on realistic input (a
// generated page and text, and the HTML pages and copyright texts Debian installs under
// /usr/share/doc), and their growth on inputs built to defeat a naive search (BigO).
// Run: convert_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/CodePage.h"
#include "core/FileOps.h"
#include "core/TextFile.h"
#include "tools/html/html2text.h"
#include "tools/text/text2html.h"

namespace {

constexpr std::size_t kTargetSize = 4 * 1024 * 1024;

const char* const kWords[] = {"the",    "file", "list",    "of",      "and",    "folder",
                              "search", "a",    "tool",    "options", "page",   "with",
                              "text",   "to",   "process", "batch",   "window", "selected"};

std::string Words(std::mt19937& random, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i)
            out += ' ';
        out += kWords[random() % std::size(kWords)];
    }
    return out;
}

// A page shaped like generated documentation: headings, paragraphs broken over source
// lines, links, lists, entities, a table, code in pre, a script in the head.
const std::string& GeneratedPage() {
    static const std::string page = [] {
        std::mt19937 random(11);
        std::string p =
            "<html>\r\n<head><title>Manual</title>\r\n<script>var x = 1 < 2;</script>\r\n"
            "</head>\r\n<body class=\"doc\">\r\n";
        for (int section = 0; p.size() < kTargetSize; ++section) {
            p += "<h2 id=\"s" + std::to_string(section) + "\">" + Words(random, 4) + "</h2>\r\n";
            for (int k = 0; k < 3; ++k) {
                p += "<p>" + Words(random, 12) + "\r\n" + Words(random, 9) + " <a href=\"ch" +
                     std::to_string(section) + ".html#p" + std::to_string(k) + "\">" +
                     Words(random, 3) + "</a> &quot;" + Words(random, 2) + "&quot; &amp; " +
                     Words(random, 10) + "&nbsp;&mdash; caf&#233;.</p>\r\n";
            }
            p += "<ul>\r\n<li>" + Words(random, 5) + "</li>\r\n<li><code>" + Words(random, 2) +
                 "</code> " + Words(random, 6) + "</li>\r\n</ul>\r\n";
            p += "<table><tr><td>" + Words(random, 2) + "</td><td>" + Words(random, 3) +
                 "</td></tr></table>\r\n";
            p += "<pre>  int main() {\r\n    return x &lt; 2;\r\n  }\r\n</pre>\r\n";
        }
        p += "</body>\r\n</html>\r\n";
        return p;
    }();
    return page;
}

// A text shaped like a README or change log: prose lines, web addresses, e-mail
// addresses in angle brackets, a few comparisons.
const std::string& GeneratedText() {
    static const std::string text = [] {
        std::mt19937 random(13);
        std::string t;
        for (int line = 0; t.size() < kTargetSize; ++line) {
            switch (line % 8) {
                case 0:
                    t += "  * " + Words(random, 8) + " (see http://example.org/doc/" +
                         std::to_string(line) + ".html).\r\n";
                    break;
                case 3:
                    t += " -- Maintainer Name <maint" + std::to_string(line) +
                         "@example.org>  Mon, 01 Jan 2024\r\n";
                    break;
                case 5:
                    t += "    if (a < b && c > d) " + Words(random, 3) + ";\r\n";
                    break;
                default:
                    t += Words(random, 11) + "\r\n";
            }
        }
        return t;
    }();
    return text;
}

// Every file under /usr/share/doc whose name passes the filter, read as the tools read it.
std::vector<std::string> DocFiles(bool (*keep)(const std::filesystem::path&)) {
    std::vector<std::string> texts;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator("/usr/share/doc", ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec) && keep(it->path()))
            texts.push_back(qv::LoadFileText(it->path()));
    }
    return texts;
}

void RunOver(benchmark::State& state, const std::vector<std::string>& texts, bool html) {
    if (texts.empty()) {
        state.SkipWithError("no input files under /usr/share/doc");
        return;
    }
    std::size_t bytes = 0;
    for (const auto& t : texts)
        bytes += t.size();
    const qv::TextTags tags = qv::MakeTextTags({});
    for (auto _ : state) {
        for (const auto& t : texts) {
            if (html)
                benchmark::DoNotOptimize(qv::HtmlToText(t, true));
            else
                benchmark::DoNotOptimize(qv::TextToHtmlPage(t, tags, true));
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["files"] = static_cast<double>(texts.size());
}

void BM_HtmlToText_GeneratedPage(benchmark::State& state) {
    RunOver(state, {GeneratedPage()}, true);
}
BENCHMARK(BM_HtmlToText_GeneratedPage)->Unit(benchmark::kMillisecond);

void BM_HtmlToText_DebianDocs(benchmark::State& state) {
    static const auto pages =
        DocFiles([](const std::filesystem::path& p) { return qv::InHtmlSet(p.string()); });
    RunOver(state, pages, true);
}
BENCHMARK(BM_HtmlToText_DebianDocs)->Unit(benchmark::kMillisecond);

void BM_TextToHtml_GeneratedText(benchmark::State& state) {
    RunOver(state, {GeneratedText()}, false);
}
BENCHMARK(BM_TextToHtml_GeneratedText)->Unit(benchmark::kMillisecond);

void BM_TextToHtml_DebianCopyrights(benchmark::State& state) {
    static const auto texts =
        DocFiles([](const std::filesystem::path& p) { return p.filename() == "copyright"; });
    RunOver(state, texts, false);
}
BENCHMARK(BM_TextToHtml_DebianCopyrights)->Unit(benchmark::kMillisecond);

// Openings whose closing never comes: each one asks where its "</a>" or ">" is.
void BM_HtmlToText_UnclosedTags(benchmark::State& state) {
    std::string page = "<body>";
    while (page.size() < static_cast<std::size_t>(state.range(0)))
        page += "<a href=x <p <form <script word ";
    page += "\r\n";
    for (auto _ : state)
        benchmark::DoNotOptimize(qv::HtmlToText(page, true));
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_HtmlToText_UnclosedTags)
    ->RangeMultiplier(4)
    ->Range(1 << 14, 1 << 22)
    ->Complexity(benchmark::oN);

// Addresses whose end never comes, and at signs that each look back for their start.
void BM_TextToHtml_UnendedAddresses(benchmark::State& state) {
    std::string text;
    while (text.size() < static_cast<std::size_t>(state.range(0)))
        text += "http://a@b.c/http://d@e/";
    const qv::TextTags tags = qv::MakeTextTags({});
    for (auto _ : state)
        benchmark::DoNotOptimize(qv::TextToHtmlPage(text, tags, true));
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TextToHtml_UnendedAddresses)
    ->RangeMultiplier(4)
    ->Range(1 << 14, 1 << 22)
    ->Complexity(benchmark::oN);

}  // namespace

int main(int argc, char** argv) {
    qv::SetCodePage(qv::CodePage::Utf8);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
