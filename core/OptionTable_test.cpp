// An options table on a small struct with every kind of member: the shared table check,
// and what loading does with a value that does not read as its member's type.
#include "core/OptionTable.h"

#include <gtest/gtest.h>

#include "tests/support/OptionTableCheck.h"
#include "tests/support/TempDir.h"

namespace qv {
namespace {

using test::TempDir;
using test::WriteBytes;

struct SampleOptions {
    bool on = true;
    bool off = false;
    int count = 1;
    std::string name = "%%1";
    std::string memo;  // not stored

    static const OptionTable<SampleOptions>& Table() {
        using O = SampleOptions;
        static const OptionTable<O> table{
            "Sample",
            {
                {.key = "On", .member = &O::on, .flag = "--on", .offFlag = "--no-on"},
                {.key = "Off", .member = &O::off, .flag = "--off"},
                {.member = &O::memo, .flag = "--memo", .escapes = true, .excludes = "--off"},
                {.key = "Count", .member = &O::count, .flag = "--count"},
                {.key = "Name", .member = &O::name},
            }};
        return table;
    }
};

TEST(OptionTableTest, SampleTableMapsEveryKindOfMember) {
    using O = SampleOptions;
    test::ExpectOptionTable<O>(O::Table(), "[Sample]\nOn=1\nOff=0\nCount=1\nName=%%1\n",
                               {{"On", &O::on, "--on", "--no-on"},
                                {"Off", &O::off, "--off"},
                                {nullptr, &O::memo, "--memo"},
                                {"Count", &O::count, "--count"},
                                {"Name", &O::name, nullptr}});
}

TEST(OptionTableTest, ValuesThatDoNotReadGiveTheDefaults) {
    TempDir dir;
    WriteBytes(dir / "s.ini", "[sample]\non=yes\ncount=12x\nname=\n");
    SampleOptions o;
    o.on = false;
    o.count = 5;
    SampleOptions::Table().Load(IniFile(dir / "s.ini"), o);
    EXPECT_TRUE(o.on);
    EXPECT_EQ(o.count, 1);
    EXPECT_EQ(o.name, "");  // an empty text is a value
}

}  // namespace
}  // namespace qv
