#pragma once
// A program folder copied from the shipped one, with its own alias and registry, and the suite
// created on it as the program body does.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

#include "platform/core/SuiteGlobals.h"
#include "platform/print/Printer.h"
#include "platform/ui/Application.h"
#include "platform/ui/ScriptedDialogs.h"
#include "shell/DataMod.h"
#include "shell/Globals.h"
#include "shell/MnForm.h"
#include "shell/Program.h"
#include "shell/SetupForm.h"
#include "words/DataModWords.h"
#include "words/WordsTab.h"
#include "tests/support/TestSupport.h"

class SuiteTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    app_ = dir_.path() + "/app/";
    ASSERT_TRUE(QDir().mkpath(app_ + "Data"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KW_APPDIR "Data/kwoffice.db"), app_ + "Data/kwoffice.db"));
    QFile::setPermissions(app_ + "Data/kwoffice.db", QFile::ReadOwner | QFile::WriteOwner);
    kw::test::WriteFile(dir_.path() + "/engine.cfg", ("[Aliases]\nZazizo=" + app_ + "Data\n").toUtf8());
    qputenv("KW_DBENGINE_CONFIG", (dir_.path() + "/engine.cfg").toUtf8());
    qputenv("KW_REGISTRY_ROOT", (dir_.path() + "/registry").toUtf8());
    script_ = std::make_unique<kw::ui::TScriptedDialogs>();
    // A run of the program starts with a new printer: the application's one keeps what earlier
    // tests in this process set on it (the PDF folder it was made for, a file chosen in a dialog).
    delete kw::print::Printer();
  }

  void TearDown() override {
    Stop();
    script_.reset();
    qunsetenv("KW_DBENGINE_CONFIG");
    qunsetenv("KW_REGISTRY_ROOT");
  }

  // Creates the four objects and shows the main window (its first showing runs), with every tab
  // built as after its first drawing.
  void Start() {
    StartUndrawn();
    MnForm->CompleteTabs();
  }
  // As the program body does: the tabs not shown at first come once the window is drawn.
  void StartUndrawn() {
    kw::ui::SetApplicationTitle(QString::fromLatin1(kApplicationTitle));
    CreateSuite(app_ + "kwoffice");
    MnForm->show();
  }
  // Ends the run without closing the window, as a crash would.
  void Stop() { DestroySuite(); }

  // Puts `value` into settings line `line` of the file, as the sqlite3 program writes it.
  void StoreLine(int line, const QString& value) {
    const QString db = app_ + "Data/kwoffice.db";
    const auto stored =
        kw::test::RunProgram("sqlite3", {db, "SELECT Memo1 FROM refdocs WHERE RecordName='SetupRecord'"});
    QStringList lines = QString::fromUtf8(stored.out).chopped(1).split("\r\n");
    lines[line] = value;
    const auto update = kw::test::RunProgram(
        "sqlite3", {db, "UPDATE refdocs SET Memo1 = CAST(X'" + lines.join("\r\n").toUtf8().toHex() +
                            "' AS TEXT) WHERE RecordName='SetupRecord'"});
    ASSERT_EQ(update.exitCode, 0) << update.err.toStdString();
  }

  // A settings line as the sqlite3 program reads it from the file.
  QString StoredLine(int line) {
    const auto result = kw::test::RunProgram(
        "sqlite3", {app_ + "Data/kwoffice.db", "SELECT Memo1 FROM refdocs WHERE RecordName='SetupRecord'"});
    return QString::fromUtf8(result.out).split("\r\n").value(line).trimmed();
  }

  // Runs the program's main loop until it ends; false when it did not end within a long bound,
  // which fails the test rather than hanging it. `result` is what the loop returned.
  static bool RunUntilEnded(int& result) {
    bool ended = true;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, qApp, [&] {
      ended = false;
      QCoreApplication::exit(1);
    });
    watchdog.start(100000);
    result = QApplication::exec();
    return ended;
  }

  QTemporaryDir dir_;
  QString app_;
  std::unique_ptr<kw::ui::TScriptedDialogs> script_;
};

// A click and typed text as the window system gives them: through the event queue. Posted only;
// the caller lets the queue run.
inline void PostClick(QWidget& widget) {
  const QPoint at = widget.rect().center();
  for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
    QCoreApplication::postEvent(&widget, new QMouseEvent(type, at, widget.mapToGlobal(at), Qt::LeftButton,
                                                         type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                         Qt::NoModifier));
}

inline void PostText(QWidget& widget, const QString& text) {
  for (const QChar c : text)
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
      QCoreApplication::postEvent(&widget, new QKeyEvent(type, Qt::Key_A, Qt::NoModifier, QString(c)));
}
