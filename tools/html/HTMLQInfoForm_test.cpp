// The window "HTML Quick Info" on real pages: the listing that starts by itself, the nine
// columns with their captions and widths, the program-wide sort state, the widths stored at
// close, a page that has gone, and a close during a long listing.
#include "tools/html/HTMLQInfoForm.h"

#include <QHeaderView>
#include <QMessageBox>
#include <QProgressBar>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "core/FileOps.h"
#include "core/IniFile.h"
#include "gui/GuiTestSupport.h"
#include "i18n/Languages.h"
#include "i18n/QtText.h"

namespace qv {
namespace {

using test::Control;

class HTMLQInfoFormTest : public test::AppFolderTest {
  protected:
    void SetUp() override {
        THTMLQInfo1::SortState() = {};  // as at the program's start
        app.WriteLanguage("Test", "[HTMLQView]\nCaption1=Path\nCaption3=Length\nCaption5=Title\n");
        CurrentLanguage = "Test";
    }
    void TearDown() override { CurrentLanguage.clear(); }

    // Opens the window on the files and waits for its listing to end.
    static void List(THTMLQInfo1& w, std::vector<std::string>& selected) {
        w.setSelectedFiles(&selected);
        w.show();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return Table(w)->model()->columnCount() > 0 && !w.running(); }, 5000));
    }
    static QTableView* Table(THTMLQInfo1& w) { return Control<QTableView>(w, "ListView1"); }
    // The cells of one column, top to bottom.
    static QStringList Column(THTMLQInfo1& w, int column) {
        QStringList cells;
        const QAbstractItemModel* model = Table(w)->model();
        for (int r = 0; r < model->rowCount(); ++r)
            cells << model->index(r, column).data().toString();
        return cells;
    }
    static void ClickHeader(THTMLQInfo1& w, int column) {
        QHeaderView* header = Table(w)->horizontalHeader();
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
};

// Without stored widths every column shows its caption, a short column its cells whole, and
// the columns fill the table's width.
TEST_F(HTMLQInfoFormTest, WithoutStoredWidthsColumnsFitTheirCaptionsAndContents) {
    std::vector<std::string> selected{
        Make("index.htm",
             "<title>A title of some length</title>"
             "<meta name=\"description\" content=\"A description\" />"),
    };
    THTMLQInfo1 w;
    List(w, selected);
    QTableView* table = Table(w);
    QHeaderView* header = table->horizontalHeader();
    int total = 0;
    for (int c = 0; c < table->model()->columnCount(); ++c) {
        SCOPED_TRACE(c);
        const QString caption = table->model()->headerData(c, Qt::Horizontal).toString();
        EXPECT_GT(table->columnWidth(c), header->fontMetrics().horizontalAdvance(caption));
        if (c == 2)  // the length: short enough to show whole beside the others
            EXPECT_GE(table->columnWidth(c),
                      static_cast<QAbstractItemView*>(table)->sizeHintForColumn(c));
        total += table->columnWidth(c);
    }
    EXPECT_LE(total, table->viewport()->width());
    EXPECT_GE(total, table->viewport()->width() - table->model()->columnCount());
}

TEST_F(HTMLQInfoFormTest, ListsThePagesAfterOpeningWithCaptionsWidthsAndTags) {
    app.WriteSettings("[HTMLQView]\nWidth0=140\nWidth4=90\n");
    std::vector<std::string> selected{
        Make("b.htm", "<title>Bee</title><meta name=\"description\" content=\"d\" />\n"),
        Make("notes.txt", "<title>no</title>"),
        Make("a.html",
             "<TITLE>Ay</TITLE>\r\n<meta name=\"GENERATOR\" content=\"ed\"><body>"
             "<title>late</title>"),
        Make("c.shtml", ""),
        Make("more.txt", ""),
    };
    THTMLQInfo1 w;
    EXPECT_EQ(w.windowTitle(), "HTML Quick Info");
    List(w, selected);
    QAbstractItemModel* model = Table(w)->model();
    ASSERT_EQ(model->columnCount(), 9);
    const QStringList captions{"Path",     "Untitled", "Length",   "Untitled", "Title",
                               "Untitled", "Untitled", "Untitled", "Untitled"};
    for (int c = 0; c < 9; ++c)
        EXPECT_EQ(model->headerData(c, Qt::Horizontal).toString(), captions[c]) << c;
    EXPECT_EQ(Table(w)->columnWidth(0), 140);
    EXPECT_EQ(Table(w)->columnWidth(1), 50);
    EXPECT_EQ(Table(w)->columnWidth(4), 90);
    // The first listing after the start stands by path, descending.
    EXPECT_EQ(Column(w, 1), QStringList({"c.shtml", "b.htm", "a.html"}));
    EXPECT_EQ(Column(w, 0), QStringList({ToQString(selected[3]), ToQString(selected[0]),
                                         ToQString(selected[2])}));
    EXPECT_EQ(Column(w, 2), QStringList({"0", "59", "82"}));  // every line break is CR LF
    EXPECT_EQ(Column(w, 4), QStringList({"", "Bee", "Ay"}));  // the title after the body is not
    EXPECT_EQ(Column(w, 5), QStringList({"", "d", ""}));
    EXPECT_EQ(Column(w, 8), QStringList({"", "", "ed"}));
    EXPECT_EQ(Control<QProgressBar>(w, "ProgressBar1")->value(), 0);
    EXPECT_EQ(ApplicationTitle(), "Quorvane");

    Table(w)->setColumnWidth(2, 77);
    w.close();
    const IniFile settings(app.Settings());
    EXPECT_EQ(settings.ReadInteger("HTMLQView", "Width0", 0), 140);
    EXPECT_EQ(settings.ReadInteger("HTMLQView", "Width2", 0), 77);
    EXPECT_EQ(settings.ReadInteger("HTMLQView", "Width8", 0), 50);
}

TEST_F(HTMLQInfoFormTest, HeaderClicksShareOneDirectionThatOutlivesTheWindow) {
    std::vector<std::string> selected{
        Make("short.htm", "<title>m</title>" + std::string(882, 'x') + "\n"),  // 900 characters
        Make("long.htm", "<title>z</title>" + std::string(982, 'x') + "\n"),   // 1000 characters
        Make("mid.htm", "<title>a</title>" + std::string(932, 'x') + "\n"),    // 950 characters
    };
    {
        THTMLQInfo1 w;
        List(w, selected);
        ClickHeader(w, 2);  // the first click sorts descending
        EXPECT_EQ(Column(w, 2), QStringList({"1000", "950", "900"}));
        ClickHeader(w, 2);  // as integers, not as texts
        EXPECT_EQ(Column(w, 2), QStringList({"900", "950", "1000"}));
        ClickHeader(w, 4);
        EXPECT_EQ(Column(w, 4), QStringList({"z", "m", "a"}));
        EXPECT_EQ(Table(w)->horizontalHeader()->sortIndicatorSection(), 4);
        EXPECT_EQ(Table(w)->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        w.close();
    }
    THTMLQInfo1 again;
    List(again, selected);
    EXPECT_EQ(Column(again, 4), QStringList({"z", "m", "a"}));
    ClickHeader(again, 4);  // the flag went on from where the last window left it
    EXPECT_EQ(Column(again, 4), QStringList({"a", "m", "z"}));
}

TEST_F(HTMLQInfoFormTest, APageThatHasGoneEndsTheListingAndKeepsItsPathAndName) {
    std::vector<std::string> selected{Make("a.htm", "<title>A</title>"),
                                      (app.path() / "gone.htm").string(),
                                      Make("z.htm", "<title>Z</title>")};
    THTMLQInfo1 w;
    QString message;
    test::OnNextModal([&](QWidget* box) { message = static_cast<QMessageBox*>(box)->text(); });
    List(w, selected);
    EXPECT_FALSE(message.isEmpty());
    EXPECT_EQ(Column(w, 1), QStringList({"gone.htm", "a.htm"}));
    EXPECT_EQ(Column(w, 2), QStringList({"", "18"}));
}

TEST_F(HTMLQInfoFormTest, NoPageShowsNoHtmlAndLeavesTheColumns) {
    std::vector<std::string> selected{Make("notes.txt", "x")};
    THTMLQInfo1 w;
    QString message;
    test::OnNextModal([&](QWidget* box) { message = static_cast<QMessageBox*>(box)->text(); });
    List(w, selected);
    EXPECT_EQ(message, "No HTML files found");
    EXPECT_EQ(Table(w)->model()->columnCount(), 9);
    EXPECT_EQ(Table(w)->model()->rowCount(), 0);
}

TEST_F(HTMLQInfoFormTest, ClosedBeforeTheListingWritesNoWidths) {
    std::vector<std::string> selected{Make("a.htm", "")};
    THTMLQInfo1 w;
    w.setSelectedFiles(&selected);
    w.show();
    w.close();
    QTest::qWait(700);
    EXPECT_EQ(Table(w)->model()->rowCount(), 0);
    EXPECT_FALSE(IniFile(app.Settings()).SectionExists("HTMLQView"));
}

TEST_F(HTMLQInfoFormTest, ClosesDuringALongListing) {
    // Pages full of "<" make the walk let events through while each is read.
    const std::string page = "<title>t</title>" + std::string(200000, '<');
    std::vector<std::string> selected;
    for (int i = 0; i < 200; ++i)
        selected.push_back(Make("p" + std::to_string(i) + ".htm", page));
    THTMLQInfo1 w;
    w.setSelectedFiles(&selected);
    // The listing runs inside the event loop, so the clicks come from a timer, as a user's
    // would while it runs.
    QTimer user;
    bool closed = false;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (closed || w.rows().size() < 3)
            return;
        closed = true;
        // Sorting while rows still come in keeps every finished row in its place.
        ClickHeader(w, 1);
        w.close();
    });
    user.start(1);
    w.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 5000));
    EXPECT_FALSE(w.running());
    EXPECT_LT(w.rows().size(), selected.size());
    const QStringList names = Column(w, 1);
    EXPECT_EQ(names.size(), static_cast<int>(w.rows().size()));
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), std::greater<>()));
}

}  // namespace
}  // namespace qv
