// Beside an installation for every user (Data and Dict root's, read-only to others), each user's
// spell checks keep his own user dictionary: a word added by one user is known at his next check,
// not at another user's, and the shipped user dictionary is read but never written. The second
// user is a real one: the check runs as a throw-away uid.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/TestSupport.h"

namespace {

constexpr uid_t kOtherUser = 54321;

class UserDictionary : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(geteuid(), 0u) << "the installation for every user is root's";
    ASSERT_TRUE(dir_.isValid());
    ASSERT_EQ(chmod(QFile::encodeName(dir_.path()).constData(), 0755), 0);
    app_ = dir_.path() + "/app/";
    ASSERT_TRUE(QDir().mkpath(app_ + "Data"));
    ASSERT_TRUE(QDir().mkpath(app_ + "Dict"));
    ASSERT_TRUE(QFile::copy(KW_APPDIR "Data/kwoffice.db", app_ + "Data/kwoffice.db"));
    ASSERT_TRUE(QFile::copy(KW_APPDIR "Dict/english.dct", app_ + "Dict/english.dct"));
    kw::test::WriteFile(app_ + "Dict/english.usr", "shippedword\r\n");
    // Beside the installation, where every user reaches it whatever the build tree's folders allow.
    ASSERT_TRUE(QFile::copy(KW_SPELL_AS_USER, checker_));
    ASSERT_TRUE(QFile::setPermissions(checker_, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    // As root's installation leaves them.
    for (const auto& [path, mode] : {std::pair{app_ + "Data/kwoffice.db", 0444}, {app_ + "Data", 0555},
                                     {app_ + "Dict/english.dct", 0644}, {app_ + "Dict/english.usr", 0644}})
      ASSERT_EQ(chmod(QFile::encodeName(path).constData(), mode), 0);
  }

  QString Home(uid_t uid) const { return dir_.path() + "/home" + QString::number(uid); }

  // The lines the check printed as `uid`, whose home is his own.
  QStringList CheckAs(uid_t uid, const QString& text) {
    const QString home = Home(uid);
    EXPECT_TRUE(QDir().mkpath(home + "/.config/kwdbengine"));
    kw::test::WriteFile(home + "/.config/kwdbengine/engine.cfg", ("[Aliases]\nZazizo=" + app_ + "Data\n").toUtf8());
    EXPECT_EQ(kw::test::RunProgram("chown", {"-R", QString("%1:%1").arg(uid), home}).exitCode, 0);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("KW_DBENGINE_CONFIG");
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.remove("XDG_RUNTIME_DIR");
    env.insert("KW_REGISTRY_ROOT", home + "/registry");
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString id = QString::number(uid);
    process.start("setpriv", {"--reuid=" + id, "--regid=" + id, "--clear-groups", checker_, app_, text});
    EXPECT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitCode(), 0);
    return QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  }

  QString OwnDictionary(uid_t uid) const { return Home(uid) + "/.local/share/app/Dict/english.usr"; }

  QTemporaryDir dir_;
  QString app_;
  QString checker_ = dir_.path() + "/spell_as_user";
};

TEST_F(UserDictionary, EachUserKeepsHisOwnWords) {
  const QString text = "A zorbleck and a shippedword.";
  const QStringList added{"questioned: zorbleck", "message: Add \"zorbleck\" to dictionary?",
                          "message: No errors found. Spell checking complete..."};
  EXPECT_EQ(CheckAs(kOtherUser, text), added);
  EXPECT_EQ(kw::test::ReadFile(OwnDictionary(kOtherUser)), "shippedword\r\nzorbleck\r\n");
  // His next check knows the word.
  EXPECT_EQ(CheckAs(kOtherUser, text), QStringList{"message: No errors found. Spell checking complete..."});
  // Root, another user of the same installation, does not see it.
  EXPECT_EQ(CheckAs(0, text), added);
  EXPECT_EQ(kw::test::ReadFile(OwnDictionary(0)), "shippedword\r\nzorbleck\r\n");
  EXPECT_EQ(kw::test::ReadFile(app_ + "Dict/english.usr"), "shippedword\r\n");
}

}  // namespace
