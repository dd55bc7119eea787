// The alias file: where it is found, aliases without case, and what Kwinstall writes.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/db/DbError.h"
#include "platform/db/EngineConfig.h"
#include "tests/support/TestSupport.h"

namespace kw::db::test {
namespace {

// The tests point the engine's environment variables at a temporary folder, then check which
// configuration file name results and how aliases written there are read back. The guard saves a
// variable when built and puts it back when destroyed, so it has to stand before the first change
// to that variable. The guards are declared before the temporary folder, so they are destroyed
// after it.
class EnvironmentGuard {
 public:
  explicit EnvironmentGuard(const char* name) : name_(name), value_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name)) {}
  ~EnvironmentGuard() {
    // An unset variable is removed again, not set to an empty value, because
    // qEnvironmentVariableIsSet tells the two apart.
    if (had_) qputenv(name_, value_);
    else qunsetenv(name_);
  }

 private:
  const char* name_;
  QByteArray value_;
  bool had_;
};

TEST(EngineConfig, FoundThroughTheEnvironment) {
  EnvironmentGuard config("KW_DBENGINE_CONFIG"), xdg("XDG_CONFIG_HOME");
  QTemporaryDir dir;
  qunsetenv("KW_DBENGINE_CONFIG");
  qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
  EXPECT_EQ(TEngineConfig::DefaultFileName(), dir.path() + QStringLiteral("/kwdbengine/engine.cfg"));
  qputenv("KW_DBENGINE_CONFIG", "/elsewhere/engine.cfg");
  EXPECT_EQ(TEngineConfig::DefaultFileName(), QStringLiteral("/elsewhere/engine.cfg"));
}

TEST(EngineConfig, AliasesAreWrittenReplacedAndComparedWithoutCase) {
  EnvironmentGuard config("KW_DBENGINE_CONFIG");
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("new/engine.cfg"));  // its folder is made on writing
  qputenv("KW_DBENGINE_CONFIG", file.toUtf8());
  TEngineConfig engine;
  EXPECT_FALSE(engine.AliasExists(QStringLiteral("Zazizo")));
  EXPECT_THROW(DatabaseFileOf(QStringLiteral("Zazizo")), EDBEngineError);
  engine.SetAlias(QStringLiteral("Zazizo"), QStringLiteral("/opt/kw/Data"));
  // The new spelling replaces the path, but the first spelling stays as the name, both in the list
  // and in the file.
  engine.SetAlias(QStringLiteral("ZaZizo"), QStringLiteral("/opt/kwoffice/Data"));
  EXPECT_EQ(engine.AliasNames(), QStringList({"Zazizo"}));
  EXPECT_EQ(DatabaseFileOf(QStringLiteral("zazizo")), QStringLiteral("/opt/kwoffice/Data/kwoffice.db"));
  EXPECT_EQ(kw::test::ReadFile(file), QByteArray("[Aliases]\r\nZazizo=/opt/kwoffice/Data\r\n"));
  engine.DeleteAlias(QStringLiteral("ZAZIZO"));
  EXPECT_FALSE(engine.AliasExists(QStringLiteral("Zazizo")));
}

}  // namespace
}  // namespace kw::db::test
