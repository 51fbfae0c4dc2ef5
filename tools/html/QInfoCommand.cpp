// `quorvane-cli qinfo`: the quick info table on standard output, as TSV, CSV or JSON. It
// runs the listing tool through the shared batch loop and writes nothing to any file.
#include <cstdio>
#include <iostream>

#include "cli/JsonWriter.h"
#include "cli/ToolCommand.h"
#include "tools/html/htmlqinfo.h"

namespace qv::cli {
namespace {

// The header row of TSV and CSV, and the keys of JSON, in column order.
constexpr const char* kCaptions[kQInfoColumnCount] = {
    "Path", "Name", "Length", "Date", "Title", "Description", "Keywords", "Author", "Generator"};
constexpr const char* kKeys[kQInfoColumnCount] = {
    "path", "name", "length", "date", "title", "description", "keywords", "author", "generator"};

QInfoColumn ColumnAt(int index) {
    return static_cast<QInfoColumn>(index + 1);
}

// The listing tool handing each finished row to the command, also the row of a page that
// could not be read (it ends the listing and keeps its path and name).
class Listing : public HtmlQInfo {
  public:
    explicit Listing(std::shared_ptr<std::vector<QInfoRow>> out) : out_(std::move(out)) {}
    void ProcessFile(const std::string& path, FileContext& ctx) override {
        try {
            HtmlQInfo::ProcessFile(path, ctx);
        } catch (...) {
            Hand();
            throw;
        }
        Hand();
    }

  private:
    void Hand() {
        out_->push_back(std::move(rows.back()));
        rows.clear();
    }
    std::shared_ptr<std::vector<QInfoRow>> out_;
};

// A CSV cell (RFC 4180): quoted when it holds a comma, a quote or a line break, with each
// quote doubled.
void AppendCsv(std::string& out, std::string_view cell) {
    if (cell.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += cell;
        return;
    }
    out += '"';
    for (char c : cell) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

void WriteTable(const std::vector<QInfoRow>& rows, bool csv) {
    const char separator = csv ? ',' : '\t';
    const char* const lineEnd = csv ? "\r\n" : "\n";  // RFC 4180 ends records with CR LF
    std::string out;
    for (int i = 0; i < kQInfoColumnCount; ++i) {
        if (i)
            out += separator;
        out += kCaptions[i];
    }
    out += lineEnd;
    for (const QInfoRow& row : rows) {
        for (int i = 0; i < kQInfoColumnCount; ++i) {
            if (i)
                out += separator;
            const std::string cell = CellText(row, ColumnAt(i));
            // A TSV cell keeps a tab, a line break or a backslash escaped, so each row stays
            // one line of nine cells, and any other control character, so that a title
            // cannot command the terminal.
            csv ? AppendCsv(out, cell) : AppendLineEscaped(out, cell);
        }
        out += lineEnd;
        if (out.size() > (1 << 16)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

// One JSON array, one object a line; the length is a number (null for a page whose reading
// failed).
void WriteJson(const std::vector<QInfoRow>& rows) {
    JsonLines out(stdout);
    const auto put = [&](std::string_view text) {
        out.Advance(JsonLines::Copy(out.Room(text.size()), text));
    };
    put("[");
    out.EndLine();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const QInfoRow& row = rows[r];
        {
            JsonObject o(out);
            for (int i = 0; i < kQInfoColumnCount; ++i) {
                const QInfoColumn column = ColumnAt(i);
                if (column == QInfoColumn::Path) {
                    o.Path(kKeys[i], CellText(row, column));
                } else if (column != QInfoColumn::Length) {
                    o.Text(kKeys[i], CellText(row, column));
                } else if (row.length) {
                    o.Number(kKeys[i], *row.length);
                } else {
                    char* p = out.Room(16);
                    out.Advance(JsonLines::Copy(p, ",\"length\":null"));
                }
            }
        }
        if (r + 1 < rows.size())
            put(",");
        out.EndLine();
    }
    put("]");
    out.EndLine();
    out.Flush();
}

void AddQInfoCommand(CLI::App& app, Context& ctx) {
    struct Choices {
        std::string format = "tsv";
        int sort = 0;
        bool ascending = false;
        bool descending = false;
    };
    auto rows = std::make_shared<std::vector<QInfoRow>>();
    auto choices = std::make_shared<Choices>();
    const ToolCommand::Texts texts{
        "qinfo",
        "List the path, name, text length, date, title and meta tags of HTML pages (reads only)",
        "Prints a header row of captions and one row per page (TSV: a tab, line break or "
        "backslash in a value is written as \\t, \\n, \\r or \\\\, any other control "
        "character as \\xHH). JSON is one array of objects. Rows stand in the order of the files "
        "unless --sort is given.",
        false,
        kHtmlQInfoId,
        false,
        false};
    auto command = std::make_shared<ToolCommand>(
        app, texts, /*writesFiles=*/false, [rows] { return std::make_unique<Listing>(rows); });
    CLI::App& sub = command->command();
    sub.add_option("--format", choices->format, "tsv (default), csv (RFC 4180) or json")
        ->check(CLI::IsMember({"tsv", "csv", "json"}))
        ->type_name("tsv|csv|json");
    sub.add_option("--sort", choices->sort,
                   "Sort by a column: 1 path, 2 name, 3 length, 4 date, 5 title, 6 description, "
                   "7 keywords, 8 author, 9 generator")
        ->check(CLI::Range(1, kQInfoColumnCount))
        ->type_name("COLUMN");
    auto* up = sub.add_flag("--ascending", choices->ascending, "Sort ascending (default)");
    sub.add_flag("--descending", choices->descending, "Sort descending")->excludes(up);
    command->applyFlags = [](BatchTool&) {};
    sub.callback([command, rows, choices, &ctx] {
        rows->clear();
        const ExitStatus status = command->Run();
        // The rows read before an error are shown too, as the window keeps them.
        if (status == ExitStatus::Done || !rows->empty()) {
            if (choices->sort > 0)
                SortQInfoRows(*rows, ColumnAt(choices->sort - 1), !choices->descending);
            if (choices->format == "json")
                WriteJson(*rows);
            else
                WriteTable(*rows, choices->format == "csv");
        }
        ctx.Exit(status);
    });
}

const CommandRegistrar registrar{"qinfo", AddQInfoCommand};

}  // namespace
}  // namespace qv::cli
