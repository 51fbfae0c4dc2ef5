// The reading of a finished run: each outcome, and the failures message with its count,
// the first ten names and the "..." that stands for the rest.
#include "core/BatchReport.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Paths f1, f2, ... fn.
std::vector<std::string> Failures(int n) {
    std::vector<std::string> paths;
    for (int i = 1; i <= n; ++i)
        paths.push_back("/d/f" + std::to_string(i));
    return paths;
}

// One row of the table: the result handed to ReportRun and the kind and message it must give back.
// The name also becomes the name of the test.
struct ReportCase {
    const char* name;
    BatchResult result;
    RunReport::Kind kind;
    std::string message;
};

// GoogleTest finds this overload by its argument type and prints the row's name when a case fails,
// instead of the bytes of the struct.
void PrintTo(const ReportCase& c, std::ostream* os) {
    *os << c.name;
}

using Kind = RunReport::Kind;
// Starts with a line break because it is appended straight to the headline. It has to stand before
// kReportCases, which uses it while being built: objects in one source file are initialised in the
// order of their definition.
const std::string kTen = "\n/d/f1\n/d/f2\n/d/f3\n/d/f4\n/d/f5\n/d/f6\n/d/f7\n/d/f8\n/d/f9\n/d/f10";

// The expected texts are those of a default LanguageTexts. Ten and twelve failures lie on either
// side of the limit on names: ten must end without dots, twelve with them.
const ReportCase kReportCases[] = {
    {"Done", {BatchOutcome::Finished, "", {}}, Kind::Done, ""},
    {"Stopped", {BatchOutcome::Stopped, "", {}}, Kind::Stopped, ""},
    {"NothingToDo",
     {BatchOutcome::NothingToDo, "No HTML files found", {}},
     Kind::NothingToDo,
     "No HTML files found"},
    {"Error",
     {BatchOutcome::Error, "Cannot open file /d/a.", {}},
     Kind::Error,
     "Cannot open file /d/a."},
    {"ThreeFailed",
     {BatchOutcome::Finished, "", Failures(3)},
     Kind::SomeFailed,
     "Files that could not be changed: 3\n/d/f1\n/d/f2\n/d/f3"},
    {"TenFailedAreAllNamed",
     {BatchOutcome::Finished, "", Failures(10)},
     Kind::SomeFailed,
     "Files that could not be changed: 10" + kTen},
    {"TwelveFailedNameTenThenDots",
     {BatchOutcome::Finished, "", Failures(12)},
     Kind::SomeFailed,
     "Files that could not be changed: 12" + kTen + "\n..."},
    {"StopAfterFailuresStillNamesThem",
     {BatchOutcome::Stopped, "", Failures(1)},
     Kind::Stopped,
     "Files that could not be changed: 1\n/d/f1"},
};

class ReportRunTest : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ReportRunTest, TellsTheOutcome) {
    const RunReport report = ReportRun(GetParam().result, LanguageTexts{});
    EXPECT_EQ(report.kind, GetParam().kind);
    EXPECT_EQ(report.message, GetParam().message);
}

// GoogleTest accepts only letters, digits and underscores in these names and wants each one
// unique, so a new row needs a name of that form.
INSTANTIATE_TEST_SUITE_P(Cases, ReportRunTest, ::testing::ValuesIn(kReportCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FailuresMessage, CountGoesWhereTheLanguageTextPutsIt) {
    LanguageTexts texts;
    texts.notChanged = "%d files unchanged:";
    EXPECT_EQ(ReportRun({BatchOutcome::Finished, "", Failures(2)}, texts).message,
              "2 files unchanged:\n/d/f1\n/d/f2");
}

TEST(SummaryLine, SaysHowTheRunEndedAndCountsWhatItDid) {
    LanguageTexts texts;
    // The values after the two failures are workedOn and leftAlone, in the order the struct
    // declares them.
    BatchResult result{BatchOutcome::Finished, "", {"a", "b"}, 120, 3};
    struct Case {
        BatchOutcome outcome;
        std::string summary;
    };
    const Case cases[] = {
        {BatchOutcome::Finished, "Done: 120 files worked on, 3 left alone, 2 failed"},
        {BatchOutcome::Stopped, "Stopped: 120 worked on, 3 left alone, 2 failed, 7 not reached"},
        {BatchOutcome::Error,
         "Cannot open file /d/a. Stopped: 120 worked on, 3 left alone, 2 failed, 7 not reached"},
        {BatchOutcome::NothingToDo, ""},
    };
    // Both fields are set for each row, so the table also shows where they must not appear: a
    // finished run mentions neither the 7 nor the message, and a run with nothing to do gives an
    // empty line.
    result.notReached = 7;
    result.message = "Cannot open file /d/a.";
    for (const Case& c : cases) {
        result.outcome = c.outcome;
        EXPECT_EQ(SummaryLine(result, texts), c.summary);
    }
    // The counts alone, for a front end that shows the error apart.
    result.outcome = BatchOutcome::Error;
    EXPECT_EQ(CountsLine(result, texts),
              "Stopped: 120 worked on, 3 left alone, 2 failed, 7 not reached");
    // The language file's texts, the counts where they put them.
    texts.summary = "%d/%d/%d";
    // Four places against three in the summary: the stopped text also shows the 7 not reached, and
    // the "!" after the last place must survive.
    texts.stopped = "%d/%d/%d/%d!";
    EXPECT_EQ(CountsLine(result, texts), "120/3/2/7!");
    result.outcome = BatchOutcome::Finished;
    EXPECT_EQ(CountsLine(result, texts), "120/3/2");
}

}  // namespace
}  // namespace qv
