// Two real processes: a later start hands its folder to the running instance and ends.
// The program runs from a copy in a temporary folder, with its own runtime folder. And the
// folder the lock and the socket go to.
#include "app/SingleInstance.h"

#include "core/IniFile.h"
#include "gui/GuiTestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace qv {
namespace {

class HandOver : public testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(dir_ / "app" / "lang");
        std::filesystem::copy_file(QV_APP_BINARY, dir_ / "app" / "quorvane");
        test::WriteBytes(dir_ / "app" / "lang" / "English.ini", "[main]\n");
        // The wizard would hold the first start until it is closed.
        test::WriteBytes(dir_ / "app" / "quorvane.ini", "[main]\nWizard=0\n");
        std::filesystem::create_directories(dir_ / "run");
        ::chmod((dir_ / "run").c_str(), 0700);
        for (const char* f : {"A", "B"})
            std::filesystem::create_directories(dir_ / f);
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("QT_QPA_PLATFORM", "offscreen");
        env_.insert("XDG_RUNTIME_DIR", Path("run"));
        env_.insert("XDG_CONFIG_HOME", Path("config"));
        env_.insert("QUORVANE_HANDOVER_LOG", Path("handover.log"));
    }
    void TearDown() override {
        if (first_.state() != QProcess::NotRunning) {
            first_.kill();
            first_.waitForFinished();
        }
    }

    QString Path(const char* name) const { return QString::fromStdString((dir_ / name).string()); }

    void Prepare(QProcess& p) const {
        p.setProcessEnvironment(env_);
        p.setWorkingDirectory(Path(""));
        p.setProgram(Path("app/quorvane"));
    }

    // Starts the instance that stays, and waits until it takes hand-overs.
    void StartFirst(const QStringList& args) {
        Prepare(first_);
        first_.setArguments(args);
        const auto lists = Lists().size();
        first_.start();
        ASSERT_TRUE(first_.waitForStarted());
        ASSERT_TRUE(QTest::qWaitFor([&] { return Lists().size() > lists; }, 30000))
            << first_.readAllStandardError().toStdString();
    }

    // Runs a later start to its end; returns its exit code.
    int RunSecond(const QStringList& args) const {
        QProcess second;
        Prepare(second);
        second.setArguments(args);
        second.start();
        if (!second.waitForFinished(30000))
            return -1;
        return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -2;
    }

    // The folder lists the running instance reported, oldest first.
    QStringList Lists() const {
        QFile log(Path("handover.log"));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        QStringList lists = QString::fromUtf8(log.readAll()).split("--\n");
        lists.removeLast();  // after the last "--"
        return lists;
    }

    test::TempDir dir_;
    QProcessEnvironment env_;
    QProcess first_;
};

TEST_F(HandOver, ALaterStartHandsItsFolderToTheRunningInstance) {
    const QString a = Path("A"), b = Path("B");
    StartFirst({a});
    EXPECT_EQ(Lists().last(), "1 " + a + "/\n");

    // A relative folder is taken relative to where the later start was made.
    EXPECT_EQ(RunSecond({"B"}), 0);
    EXPECT_EQ(Lists().last(), "1 " + a + "/\n1 " + b + "/\n");
    // Without a folder it only brings the running instance forward; a listed folder is
    // not added twice; a missing one not at all.
    EXPECT_EQ(RunSecond({}), 0);
    EXPECT_EQ(RunSecond({a + "/"}), 0);
    EXPECT_EQ(RunSecond({Path("missing")}), 0);
    const QStringList lists = Lists();
    ASSERT_EQ(lists.size(), 5);
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(lists[i], lists[1]) << i;
    EXPECT_EQ(first_.state(), QProcess::Running);

    // Ending the session closes the window the ordinary way, which writes the settings.
    first_.terminate();
    ASSERT_TRUE(first_.waitForFinished(30000));
    EXPECT_EQ(first_.exitCode(), 0);
    EXPECT_EQ(IniFile((dir_ / "app" / "quorvane.ini")).ReadString("main", "lang", ""), "English");
}

TEST_F(HandOver, AnInstanceThatDiedLeavesNoObstacle) {
    StartFirst({});
    first_.kill();
    ASSERT_TRUE(first_.waitForFinished(30000));
    // The next start finds the old lock and socket and becomes the running instance.
    StartFirst({Path("A")});
    EXPECT_EQ(Lists().last(), "1 " + Path("A") + "/\n");
    EXPECT_EQ(RunSecond({Path("B")}), 0);
    EXPECT_EQ(Lists().last(), "1 " + Path("A") + "/\n1 " + Path("B") + "/\n");
}

TEST_F(HandOver, EndingTheSessionDuringTheFirstStartWizardEndsTheProgram) {
    test::WriteBytes(dir_ / "app" / "quorvane.ini", "");  // a first start: the wizard opens
    Prepare(first_);
    first_.start();
    ASSERT_TRUE(first_.waitForStarted());
    // The wizard writes its setting when it closes; wait until it has been shown.
    QTest::qWait(1500);
    first_.terminate();
    ASSERT_TRUE(first_.waitForFinished(10000)) << "still running after SIGTERM";
    EXPECT_EQ(first_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first_.exitCode(), 0);
    EXPECT_EQ(IniFile(dir_ / "app" / "quorvane.ini").ReadString("main", "Wizard", ""), "1");
}

// The lock and the socket only ever go to a folder of the user's own: another user's lock
// or socket in a shared folder must neither stop the program nor receive its folders.
TEST(InstanceFolder, OnlyAFolderOfTheUsersOwnIsUsed) {
    test::TempDir dir;
    const auto set = [](const char* name, const std::filesystem::path& value) {
        qputenv(name, QByteArray::fromStdString(value.string()));
    };
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
    set("XDG_CACHE_HOME", dir / "cache");
    const QString own = QString::fromStdString((dir / "cache" / "quorvane-instance").string());

    // A shared folder holding another user's lock and socket, as /tmp could.
    const auto shared = dir / "shared";
    std::filesystem::create_directories(shared);
    ::chmod(shared.c_str(), 01777);
    test::WriteBytes(shared / "quorvane.lock", "99999\nquorvane\nother\n");
    const bool root = ::geteuid() == 0;
    if (root)
        ::chown((shared / "quorvane.lock").c_str(), 1234, 1234);
    set("XDG_RUNTIME_DIR", shared);
    {
        SingleInstance first, second;
        EXPECT_EQ(first.Folder(), own);
        struct stat st {};
        ASSERT_EQ(::stat(own.toLocal8Bit().constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_TRUE(first.TryBecomeFirst());
        EXPECT_FALSE(second.TryBecomeFirst());
    }

    // The user's own runtime folder is used as it is.
    const auto runtime = dir / "run";
    std::filesystem::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    set("XDG_RUNTIME_DIR", runtime);
    EXPECT_EQ(SingleInstance().Folder(), QString::fromStdString(runtime.string()));

    // Another user's folder, or none at all: every start runs by itself.
    if (root) {
        ::chown(runtime.c_str(), 1234, 1234);
        std::filesystem::remove_all(dir / "cache");
        std::filesystem::create_directories(dir / "cache");
        std::filesystem::create_directory_symlink(runtime, dir / "cache" / "quorvane-instance");
        SingleInstance first, second;
        EXPECT_EQ(first.Folder(), QString());
        EXPECT_TRUE(first.TryBecomeFirst());
        EXPECT_TRUE(second.TryBecomeFirst());
        EXPECT_FALSE(first.Listen());
    }
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
    qputenv("XDG_CACHE_HOME", oldCache);
}

}  // namespace
}  // namespace qv
