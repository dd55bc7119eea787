// The Mixmaster list update window against python's http.server (and a server that breaks off):
// the questions asked, the files replaced only whole and only from a successful answer, the address
// list kept in mixfiles.txt.
#include "mail/ui/MixFrm.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "platform/core/SuiteGlobals.h"
#include "platform/ui/ScriptedDialogs.h"
#include "tests/mail/Peers.h"
#include "tests/support/TestSupport.h"

namespace {

using kw::test::ReadFile;
using kw::test::WriteFile;

// One web folder served for the whole program, a server that breaks off, and a port nobody listens on.
struct WebPeers {
  // Must stay ahead of the server: members are initialized in the order of their declaration, and
  // the server is started with this folder's path. They are destroyed in reverse order, so the
  // folder outlives the server.
  QTemporaryDir web;
  kw::test::PeerProcess server{"/usr/bin/python3", {kw::test::SourcePath("tests/peers/http_files.py"), web.path()}};
  kw::test::PeerProcess dropping{"/usr/bin/python3", {kw::test::SourcePath("tests/peers/http_drop.py")}};
  kw::test::UnusedPort unused;
};
// Null until a suite is set up, so nothing that runs earlier, such as the building of test
// parameters, may use it.
std::unique_ptr<WebPeers> gPeers;

class MixFormTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // GoogleTest calls this once for each suite. MixFormFailure inherits it and so starts peers of
    // its own, whose ports may differ.
    gPeers = std::make_unique<WebPeers>();
  }
  static void TearDownTestSuite() { gPeers.reset(); }

  void SetUp() override {
    ASSERT_TRUE(gPeers->server.Running());
    ASSERT_TRUE(dir_.isValid());
    mix_ = dir_.path() + "/Mix/";
    QDir().mkpath(mix_);
    // The window is given the path of this file, and the list and key ring lie beside it. An empty
    // file is enough for these tests.
    WriteFile(mix_ + "mix", "");
    WriteFile(mix_ + "type2.lis", "old list\r\n");
    WriteFile(mix_ + "pubring.mix", "old ring\r\n");
    // AppDir hands out a reference to a global. The old value is put back in TearDown, because
    // this test's folder is gone by the time the next one runs.
    oldAppDir_ = AppDir();
    AppDir() = dir_.path() + '/';
    // The web folder is shared by the tests of a suite, and some of them rename or remove files in
    // it; it is filled anew so that they do not depend on their order.
    QDir(gPeers->web.path()).removeRecursively();
    QDir().mkpath(gPeers->web.path() + "/mix");
    WriteFile(gPeers->web.path() + "/mix/type2.lis", "anon anon@remailer.example 1f 2.9\n");
    WriteFile(gPeers->web.path() + "/mix/pubring.mix", "anon anon@remailer.example 1f 2.9\n\n-----Begin Mix Key-----\n");
  }
  void TearDown() override { AppDir() = oldAppDir_; }

  QString Base() const { return QStringLiteral("http://127.0.0.1:%1/mix/").arg(gPeers->server.Port()); }
  // The files of the Mixmaster folder other than the ones it started with: none may be left over.
  QStringList Leftovers() const {
    // Hidden files are included, so that a work file with a dotted name is noticed too.
    QStringList names = QDir(mix_).entryList(QDir::Files | QDir::Hidden);
    for (const char* name : {"mix", "type2.lis", "pubring.mix"}) names.removeAll(name);
    return names;
  }
  static QString Question(const QString& dir, const QString& file, const QString& fileName) {
    // Size and date are read from the served file itself, so the expected text follows what the
    // server will send. The date must be in UTC, as HTTP dates are, and in the C locale for
    // English day and month names.
    const QFileInfo info(dir + file);
    const QString date = QLocale::c().toString(info.lastModified().toUTC(), "ddd, dd MMM yyyy hh:mm:ss") + " GMT";
    // In the order python's server sends them.
    return "Content-Length: " + QString::number(info.size()) + "\r\nLast-Modified: " + date +
           "\r\n\r\nReplace your existing \"" + fileName + "\" file with this one?";
  }

  QTemporaryDir dir_;
  QString mix_;
  QString oldAppDir_;
  kw::ui::TScriptedDialogs script_;
};

// SetUp serves no type2.list, so the list offered here has to come from type2.lis.
TEST_F(MixFormTest, UpdateFallsBackToTypeTwoLisAndReplacesBothFilesWhenAnsweredYes) {
  WriteFile(dir_.path() + "/mixfiles.txt", ("http://first.example/\r\n" + Base() + "\r\n").toUtf8());
  TMixForm form(mix_ + "mix");
  EXPECT_EQ(form.windowTitle(), "  MixMaster Actions");
  // The CRLF of the file shows as a plain line feed in the text box.
  EXPECT_EQ(form.MemoMixList->toPlainText(), "old list\n");
  EXPECT_TRUE(form.LblListFileDate->text().startsWith("Updated on "));
  ASSERT_EQ(form.CmBxMixUrls->count(), 2);
  EXPECT_EQ(form.CmBxMixUrls->currentText(), "http://first.example/");
  form.CmBxMixUrls->setCurrentIndex(1);
  // Answers are queued before the click because it does not return until the update is over; one
  // is needed for each of the two questions.
  script_.AnswerMessage(kw::ui::mrYes);
  script_.AnswerMessage(kw::ui::mrYes);
  form.BtnUpdateFilesClick();
  const QString web = gPeers->web.path() + "/mix/";
  EXPECT_EQ(script_.Messages(), (QStringList{Question(web, "type2.lis", "type2.lis"),
                                             Question(web, "pubring.mix", "pubring.mix")}));
  EXPECT_EQ(ReadFile(mix_ + "type2.lis"), ReadFile(web + "type2.lis"));
  EXPECT_EQ(ReadFile(mix_ + "pubring.mix"), ReadFile(web + "pubring.mix"));
  // The window shows the new list without being opened again.
  EXPECT_EQ(form.MemoMixList->toPlainText(), "anon anon@remailer.example 1f 2.9\n");
  EXPECT_EQ(form.CmBxMixUrls->currentIndex(), 1);
  EXPECT_EQ(form.LblMsgs->text(), "Connection closed");
  EXPECT_TRUE(form.BtnUpdateFiles->isEnabled());
  EXPECT_FALSE(form.BtnCancel->isEnabled());
  // The replaced file must stay readable for other users; temporary files are commonly made for
  // their owner alone, and such rights could carry over.
  EXPECT_EQ(QFile::permissions(mix_ + "type2.lis") & QFileDevice::ReadOther, QFileDevice::ReadOther);
  EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(' ').toStdString();
  // No box came up beyond the two that were answered.
  EXPECT_TRUE(script_.Unexpected().isEmpty());
}

TEST_F(MixFormTest, AnsweringNoKeepsTheFilesButRewritesTheAddressList) {
  TMixForm form(mix_ + "mix");
  EXPECT_EQ(form.CmBxMixUrls->count(), 0);  // no mixfiles.txt yet
  form.CmBxMixUrls->setEditText(Base());
  // Leaving the box is what adds a typed address to the list; setting the text alone does not.
  form.CmBxMixUrlsExit();
  form.CmBxMixUrls->setEditText("http://gone.example/");
  form.CmBxMixUrlsExit();
  form.CmBxMixUrls->setEditText("http://never.example/");
  form.BtnDeleteClick();  // not in the list: nothing happens
  form.CmBxMixUrls->setEditText("http://gone.example/");
  // Now the typed text matches an entry, which is taken out, so the file written later holds the
  // first address alone.
  form.BtnDeleteClick();
  form.CmBxMixUrls->setEditText(Base());
  script_.AnswerMessage(kw::ui::mrNo);
  script_.AnswerMessage(kw::ui::mrNo);
  form.BtnUpdateFilesClick();
  EXPECT_EQ(script_.Messages().size(), 2);
  EXPECT_EQ(ReadFile(mix_ + "type2.lis"), "old list\r\n");
  EXPECT_EQ(ReadFile(mix_ + "pubring.mix"), "old ring\r\n");
  // The list is written although both files were refused, and the address appears once even though
  // it was typed twice.
  EXPECT_EQ(ReadFile(dir_.path() + "/mixfiles.txt"), (Base() + "\r\n").toUtf8());
  EXPECT_TRUE(Leftovers().isEmpty());
}

// The address list keeps its letters: a UTF-8 list stays UTF-8 and an added address that the ANSI
// code page cannot hold is written in UTF-8.
TEST_F(MixFormTest, AddressListKeepsEveryLetter) {
  // Each row gives the bytes of the file at the start, the address typed, and the bytes expected
  // afterwards. In the second row π does not fit the code page, so the whole list moves to UTF-8
  // and the old é changes from E9 to two bytes. In the third ï does fit, as EF, and the file keeps
  // its encoding.
  const struct {
    QByteArray file;
    QString added;
    QByteArray written;
  } cases[] = {
      {"http://café.example/\r\n", "http://παράδειγμα.gr/",
       "http://café.example/\r\nhttp://παράδειγμα.gr/\r\n"},
      {"http://caf\xe9.example/\r\n", "http://π.example/", "http://café.example/\r\nhttp://π.example/\r\n"},
      {"http://caf\xe9.example/\r\n", "http://naïve.example/", "http://caf\xe9.example/\r\nhttp://na\xefve.example/\r\n"},
  };
  for (const auto& c : cases) {
    WriteFile(dir_.path() + "/mixfiles.txt", c.file);
    TMixForm form(mix_ + "mix");
    // The é is read alike from UTF-8 and from the single byte E9.
    EXPECT_EQ(form.CmBxMixUrls->currentText(), "http://café.example/");
    form.CmBxMixUrls->setEditText(c.added);
    form.CmBxMixUrlsExit();
    form.CmBxMixUrls->setEditText(Base());  // fetched from the test's server, not kept in the list
    script_.AnswerMessage(kw::ui::mrNo);
    script_.AnswerMessage(kw::ui::mrNo);
    form.BtnUpdateFilesClick();
    EXPECT_EQ(ReadFile(dir_.path() + "/mixfiles.txt"), c.written) << c.file.toStdString();
  }
}

// A list served as type2.list is taken from there; a missing key ring is not offered at all.
TEST_F(MixFormTest, OnlyASuccessfulAnswerIsOffered) {
  QFile::rename(gPeers->web.path() + "/mix/type2.lis", gPeers->web.path() + "/mix/type2.list");
  QFile::remove(gPeers->web.path() + "/mix/pubring.mix");
  TMixForm form(mix_ + "mix");
  form.CmBxMixUrls->setEditText(Base());
  script_.AnswerMessage(kw::ui::mrYes);
  // The second box reports an error and asks nothing, so it is answered with OK.
  script_.AnswerMessage(kw::ui::mrOk);
  form.BtnUpdateFilesClick();
  ASSERT_EQ(script_.Messages().size(), 2);
  // Size and date belong to the served type2.list, while the question names the local file to be
  // replaced, type2.lis.
  EXPECT_EQ(script_.Messages()[0], Question(gPeers->web.path() + "/mix/", "type2.list", "type2.lis"));
  EXPECT_EQ(script_.Messages()[1], "pubring.mix was not fetched: the server answered \"HTTP/1.1 404 File not found\"\r\n" +
                                       Base() + "pubring.mix");
  EXPECT_EQ(ReadFile(mix_ + "type2.lis"), "anon anon@remailer.example 1f 2.9\n");
  // A 404 answer has a body as well; it must not end up in the key ring.
  EXPECT_EQ(ReadFile(mix_ + "pubring.mix"), "old ring\r\n");
  EXPECT_EQ(form.LblMsgs->text(), "HTTP/1.1 404 File not found");
}

struct FailureCase {
  const char* name;
  // A function, because the table is built before the peers run; their ports are known only when
  // the test calls it.
  std::function<QString()> base;
  QString error;  // the start of the error box's text
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// Takes the folders, peers and scripted dialogs from MixFormTest and adds just the parameter.
class MixFormFailure : public MixFormTest, public testing::WithParamInterface<FailureCase> {};

// A failed request changes no file, leaves no partial file, and reports its error.
TEST_P(MixFormFailure, LeavesTheFilesAsTheyWere) {
  TMixForm form(mix_ + "mix");
  form.CmBxMixUrls->setEditText(GetParam().base());
  script_.AnswerMessage(kw::ui::mrOk);
  form.BtnUpdateFilesClick();
  // The update stops at the first failed request. Going on to the key ring at the same address
  // would bring up a second box.
  ASSERT_EQ(script_.Messages().size(), 1);
  // Only the start is compared, since the text may go on with an address whose port changes from
  // run to run.
  EXPECT_TRUE(script_.Messages()[0].startsWith(GetParam().error)) << script_.Messages()[0].toStdString();
  EXPECT_EQ(ReadFile(mix_ + "type2.lis"), "old list\r\n");
  EXPECT_EQ(ReadFile(mix_ + "pubring.mix"), "old ring\r\n");
  EXPECT_TRUE(Leftovers().isEmpty());
  EXPECT_TRUE(form.BtnUpdateFiles->isEnabled());
  EXPECT_FALSE(form.BtnCancel->isEnabled());
  EXPECT_EQ(form.LblMsgs->text(), script_.Messages()[0]);
}

// The endless answer ends at the limit of 16 MB instead of filling the memory, and a file: address
// is turned down although the local folder exists.
INSTANTIATE_TEST_SUITE_P(
    Cases, MixFormFailure,
    testing::Values(
        FailureCase{"AnswerBreaksOff", [] { return QStringLiteral("http://127.0.0.1:%1/").arg(gPeers->dropping.Port()); },
                    "Connection closed"},
        FailureCase{"AnswerNeverEnds", [] { return QStringLiteral("http://127.0.0.1:%1/endless/").arg(gPeers->dropping.Port()); },
                    "The answer is larger than 16 MB: http://127.0.0.1"},
        FailureCase{"NobodyListens", [] { return "http://" + gPeers->unused.Host() + "/"; },
                    "Connection refused"},
        FailureCase{"NotAWebAddress", [] { return QStringLiteral("file:///etc/"); }, "Not an http or https address"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(MixFormTest, CancelEndsTheRequestAndClosingWritesTheList) {
  TMixForm form(mix_ + "mix");
  form.CmBxMixUrls->setEditText(QStringLiteral("http://127.0.0.1:%1/").arg(gPeers->dropping.Port()));
  form.CmBxMixUrlsExit();
  // The click on Cancel has to come from inside the request: BtnUpdateFilesClick returns only when
  // the request is over, so the test gets no other chance to press it.
  form.HTTP.OnSending = [&](QObject*) { form.BtnCancel->click(); };
  script_.AnswerMessage(kw::ui::mrOk);
  form.BtnUpdateFilesClick();
  EXPECT_EQ(script_.Messages(), QStringList{"Operation canceled"});
  EXPECT_EQ(form.LblMsgs->text(), "Operation canceled");
  EXPECT_TRUE(Leftovers().isEmpty());
  // With any earlier copy removed, the file read below can only have been written by closing the
  // window.
  QFile::remove(dir_.path() + "/mixfiles.txt");
  form.BtnExit->click();
  EXPECT_EQ(ReadFile(dir_.path() + "/mixfiles.txt"), QStringLiteral("http://127.0.0.1:%1/\r\n").arg(gPeers->dropping.Port()).toUtf8());
}

}  // namespace
