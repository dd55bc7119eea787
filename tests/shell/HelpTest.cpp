// The shipped help: every page is reachable from the index and every link lands on a shipped file;
// the Help button and F1 hand the index to the desktop's handler.

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QToolButton>

#include "shell/AboutForm.h"
#include "tests/shell/SuiteFixture.h"

namespace {

const QString kHelp = QStringLiteral(KW_APPDIR "Help/");

QStringList Links(const QString& page) {
  QStringList links;
  static const QRegularExpression href(QStringLiteral("href=\"([^\"#]*)"));
  for (const auto& match : href.globalMatch(QString::fromUtf8(kw::test::ReadFile(kHelp + page))))
    links.append(match.captured(1));
  return links;
}

TEST(ShippedHelp, IndexReachesEveryPageAndEveryLinkResolves) {
  ASSERT_TRUE(QFileInfo::exists(kHelp + "index.html"));
  const QStringList pages = QDir(kHelp).entryList({"*.html"}, QDir::Files);
  const QStringList indexLinks = Links("index.html");
  const QSet<QString> fromIndex(indexLinks.cbegin(), indexLinks.cend());
  for (const QString& page : pages) {
    EXPECT_TRUE(page == "index.html" || fromIndex.contains(page)) << page.toStdString() << " is not in the index";
    for (const QString& link : Links(page)) {
      EXPECT_FALSE(link.contains(':') || link.startsWith('/')) << page.toStdString() << ": " << link.toStdString();
      EXPECT_TRUE(QFileInfo(kHelp + link).isFile()) << page.toStdString() << " links to " << link.toStdString();
    }
  }
  EXPECT_GE(pages.size(), 8);  // the index and one page per tab at least
  for (const char* list : {"proxies.txt", "mixfiles.txt"})
    EXPECT_TRUE(QFileInfo(QStringLiteral(KW_APPDIR) + list).isFile()) << list;
}

TEST_F(SuiteTest, HelpButtonAndF1OpenTheIndexWithTheDesktopHandler) {
  const QString opened = dir_.path() + "/opened";
  qputenv("KW_OPEN_PROGRAM", kw::test::SourcePath("tests/peers/open_record.sh").toUtf8());
  qputenv("OPEN_RECORD", opened.toUtf8());
  Start();
  // Without the help folder the user is told, and nothing is started.
  MnForm->MnBtnHelp->click();
  EXPECT_EQ(script_->Messages(), QStringList{"Cannot open the help file\r\n\"" + app_ + "Help/index.html\""});
  EXPECT_FALSE(QFile::exists(opened));

  ASSERT_TRUE(QDir().mkpath(app_ + "Help"));
  ASSERT_TRUE(QFile::copy(kHelp + "index.html", app_ + "Help/index.html"));
  MnForm->MnBtnHelp->click();
  MnForm->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(MnForm));
  QTest::keyClick(MnForm->focusWidget() ? MnForm->focusWidget() : MnForm, Qt::Key_F1);
  const QByteArray twice = (app_ + "Help/index.html\n").repeated(2).toUtf8();
  EXPECT_EQ(kw::test::ReadFileOnceWritten(opened, twice.size()), twice);

  // With the page there but nothing to show it, the user is told that, not that the page is missing.
  qputenv("KW_OPEN_PROGRAM", (dir_.path() + "/no-such-browser").toUtf8());
  MnForm->MnBtnHelp->click();
  EXPECT_EQ(script_->Messages().last(), "No web browser was found to show the help file\r\n\"" + app_ + "Help/index.html\"");
  qunsetenv("KW_OPEN_PROGRAM");
  qunsetenv("OPEN_RECORD");
}

// The about window shows the suite's own icon, as every window does, and its link opens through
// the one opener of addresses.
TEST_F(SuiteTest, AboutShowsTheSuitesIconAndItsLinkOpensTheHelp) {
  const QString opened = dir_.path() + "/opened";
  qputenv("KW_OPEN_PROGRAM", kw::test::SourcePath("tests/peers/open_record.sh").toUtf8());
  qputenv("OPEN_RECORD", opened.toUtf8());
  ASSERT_TRUE(QFile::copy(QStringLiteral(KW_APPDIR "kwoffice.svg"), app_ + "kwoffice.svg"));
  ASSERT_TRUE(QDir().mkpath(app_ + "Help"));
  ASSERT_TRUE(QFile::copy(kHelp + "index.html", app_ + "Help/index.html"));
  Start();
  const QImage icon = QIcon(app_ + "kwoffice.svg").pixmap(32, 32).toImage();
  ASSERT_FALSE(icon.isNull()) << "the icon cannot be read";
  EXPECT_EQ(MnForm->windowIcon().pixmap(32, 32).toImage(), icon);
  script_->OnModal([&](QDialog& about) {
    EXPECT_EQ(about.findChild<QLabel*>("Icon")->pixmap().toImage(), icon);
    emit about.findChild<QLabel*>("LblURL")->linkActivated(TAboutForm::MakerUrl());
    return int(kw::ui::mrOk);
  });
  MnForm->MnBtnAboutClick();
  const QByteArray once = (app_ + "Help/index.html\n").toUtf8();
  EXPECT_EQ(kw::test::ReadFileOnceWritten(opened, once.size()), once);
  qunsetenv("KW_OPEN_PROGRAM");
  qunsetenv("OPEN_RECORD");
}

}  // namespace
