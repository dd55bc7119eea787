// The archiver window, driven headless through its buttons and the scripted dialogs; every archive
// it writes is read back by unzip, 7z and python3's zipfile.
#include <gmock/gmock.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QListWidget>
#include <QScopeGuard>
#include <QPaintEngine>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QTest>
#include <QToolButton>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

#include "controls/HeaderControl.h"
#include "platform/ui/InputHold.h"
#include "platform/ui/ScriptedDialogs.h"
#include "tests/support/DialogProbes.h"
#include "tests/support/QueuedInput.h"
#include "tests/support/TestSupport.h"
#include "tests/zip/PeerChecks.h"
#include "tests/zip/UnZipTestTools.h"
#include "zip/ui/ZipAddFilesFrm.h"
#include "zip/ui/ZipCommentFrm.h"
#include "zip/ui/ZipExtractFrm.h"
#include "zip/ui/ZipFrm.h"
#include "zip/ui/ZipOvrWriteFrm.h"
#include "zip/ui/ZipPrompts.h"

namespace kw::zip {
namespace {

using kw::test::ReadFile;
using kw::test::WriteFile;
using test::ExpectPeersRead;
using testing::Contains;
using testing::HasSubstr;
using testing::Not;

// The texts a widget draws, as they reach the screen.
class TDrawnTexts : public QPaintDevice {
 public:
  explicit TDrawnTexts(QWidget& widget) : size_(widget.size()) { widget.render(this); }
  const QStringList& Texts() const { return engine_.texts; }
  QPaintEngine* paintEngine() const override { return &engine_; }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth: return size_.width();
      case PdmHeight: return size_.height();
      case PdmWidthMM: return size_.width() * 254 / 960;
      case PdmHeightMM: return size_.height() * 254 / 960;
      case PdmDepth: return 32;
      case PdmNumColors: return INT_MAX;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
      default: return 96;  // the resolutions
    }
  }

 private:
  struct TEngine : QPaintEngine {
    TEngine() : QPaintEngine(AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF&, const QTextItem& item) override { texts << item.text(); }
    Type type() const override { return User; }
    QStringList texts;
  };
  mutable TEngine engine_;
  QSize size_;
};

class ZipFormTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    form_.OpenDocument = [this](const QString& path) {
      opened_ << path;
      return true;
    };
    form_.show();
  }

  QString Path(const QString& name) const { return dir_.filePath(name); }
  QString Make(const QString& name, const QByteArray& data) {
    QDir().mkpath(QFileInfo(Path(name)).absolutePath());
    WriteFile(Path(name), data);
    return Path(name);
  }
  template <class T>
  T* Child(const char* name) {
    auto* child = form_.findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  void Click(const char* button) {
    auto* b = Child<QToolButton>(button);
    ASSERT_TRUE(b->isEnabled()) << button;
    // Queued, so the click runs from the event loop as a user's does (errors reach the
    // application's error box); dialogs it opens are driven with mouse events, which must not nest.
    QMetaObject::invokeMethod(b, &QAbstractButton::click, Qt::QueuedConnection);
    QApplication::processEvents();
  }
  QListWidget* List() { return Child<QListWidget>("FilesList"); }
  QStringList Report() { return Child<QPlainTextEdit>("Infowin")->toPlainText().split('\n'); }
  // Selects the rows whose lines start with the names.
  void Select(const QStringList& names) {
    List()->clearSelection();
    for (int i = 0; i < List()->count(); ++i)
      for (const QString& name : names)
        if (List()->item(i)->text().startsWith(name.toLower())) {
          List()->item(i)->setSelected(true);
          List()->setCurrentRow(i, QItemSelectionModel::Select);
        }
  }

  // Answers the add-files dialog with `files` (names or wildcards) and options.
  void AddDialog(const QStringList& files, std::function<void(TZipAddFilesForm&)> options = {}) {
    script_.OnModal([files, options](QDialog& d) {
      auto& add = dynamic_cast<TZipAddFilesForm&>(d);
      for (const QString& file : files) {
        add.Wildcards->setText(file);
        add.AddWildCardBtn->click();
      }
      if (options) options(add);
      QTest::mouseClick(add.findChild<QPushButton*>("OKBtn"), Qt::LeftButton);
      return add.result();
    });
  }
  void ExtractDialog(std::function<void(TZipExtractForm&)> options) {
    script_.OnModal([options](QDialog& d) {
      auto& extract = dynamic_cast<TZipExtractForm&>(d);
      options(extract);
      QTest::mouseClick(extract.findChild<QPushButton*>("OKBtn"), Qt::LeftButton);
      return extract.result();
    });
  }
  void CommentDialog(const QString& text) {
    script_.OnModal([text](QDialog& d) {
      auto& comment = dynamic_cast<TZipCommentForm&>(d);
      comment.CommentMemo->setPlainText(text);
      QTest::mouseClick(comment.BtnOK, Qt::LeftButton);
      return comment.result();
    });
  }

  // Notes the text the comment dialog comes with, then answers OK or Cancel.
  void CommentDialogShows(QString& shown, bool ok) {
    script_.OnModal([&shown, ok](QDialog& d) {
      auto& comment = dynamic_cast<TZipCommentForm&>(d);
      shown = comment.CommentMemo->toPlainText();
      QTest::mouseClick(ok ? comment.BtnOK : comment.BtnCancel, Qt::LeftButton);
      return comment.result();
    });
  }

  QTemporaryDir dir_;
  ui::TScriptedDialogs script_;
  TZipForm form_;
  QStringList opened_;
};

TEST_F(ZipFormTest, WalkCreatesAddsDeletesExtractsAndSplits) {
  const QByteArray licence = ReadFile("/usr/share/common-licenses/GPL-3");
  Make("src/licence.txt", licence);
  Make("src/docs/readme.txt", "read me");
  Make("src/docs/deeper/note.txt", "a note");
  Make("other/readme.txt", "another readme, same name");

  // A new archive of the folder with a password; report.txt becomes report.zip.
  script_.ChooseFile(Path("report.txt"));
  AddDialog({">" + Path("src/*")}, [&](TZipAddFilesForm& add) {
    EXPECT_EQ(add.windowTitle(), "Kw Zip - Add files to " + Path("report.zip"));
    EXPECT_EQ(add.RootDir->text(), dir_.path());
    add.RootDir->setText(Path("src"));
    add.SaveDirInfoChk->setChecked(true);
    add.RelativeDir->setChecked(true);
    add.Password->setText("s3cret");
  });
  Click("NewZipBtn");
  const QString zip = Path("report.zip");
  ASSERT_TRUE(QFileInfo::exists(zip));
  EXPECT_EQ(List()->count(), 3);
  EXPECT_EQ(Child<QLabel>("LblZipName")->text(), "report.zip");
  EXPECT_EQ(Child<QLabel>("LblNumOfFiles")->text(), "3 files");
  EXPECT_THAT(Report(), Contains("3 Files Zipped!"));
  ExpectPeersRead(zip, {{"licence.txt", licence}, {"docs/readme.txt", "read me"}, {"docs/deeper/note.txt", "a note"}},
                  "s3cret");

  // The archive comment.
  CommentDialog("made by the archiver");
  Click("ZipCommentBtn");
  QString comment;
  test::PythonEntries(zip, "s3cret", &comment);
  EXPECT_EQ(comment, "made by the archiver");

  // Two files named readme.txt without paths: the second is skipped with a report, not a failure.
  AddDialog({Path("other/readme.txt"), Path("src/docs/readme.txt"), Make("plain.txt", "plain")},
            [](TZipAddFilesForm& add) {
              add.SaveDirInfoChk->setChecked(false);
              add.RelativeDir->setChecked(false);
              add.Password->clear();
            });
  Click("BtnAddFileToZip");
  EXPECT_EQ(List()->count(), 5);
  EXPECT_THAT(Report(), Contains("...Skipping file readme.txt. Reason: Avoid Overwrite"));
  EXPECT_THAT(Report(), Contains("2 Files Zipped!"));

  // Delete two entries after confirming.
  Select({"licence.txt", "plain.txt"});
  script_.AnswerMessage(ui::mrOk);
  Click("BtnDelete");
  EXPECT_EQ(List()->count(), 3);
  std::map<QString, QByteArray> left{{"docs/readme.txt", "read me"}, {"docs/deeper/note.txt", "a note"},
                                     {"readme.txt", "another readme, same name"}};
  auto entries = test::PythonEntries(zip, "s3cret");
  EXPECT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries.count("licence.txt"), 0u);

  // Extract the selected entry with its folders.
  Select({"note.txt"});
  ExtractDialog([&](TZipExtractForm& extract) {
    EXPECT_TRUE(extract.SelectedFiles->isChecked());
    extract.DestDir->setText(Path("out"));
    extract.RecreateDir->setChecked(true);
    extract.Password->setText("s3cret");
  });
  Click("BtnExtractFiles");
  EXPECT_EQ(ReadFile(Path("out/docs/deeper/note.txt")), "a note");
  EXPECT_FALSE(QFileInfo::exists(Path("out/docs/readme.txt")));
  EXPECT_THAT(Report(), Contains("1 Files Unzipped"));

  // A new archive split into numbered parts.
  form_.Zipper->MultiZipInfo().FirstBlockSize = 5000;
  form_.Zipper->MultiZipInfo().BlockSize = 5000;
  script_.ChooseFile(Path("parts.zip"));
  AddDialog({Path("src/licence.txt"), Path("plain.txt")}, [](TZipAddFilesForm& add) {
    add.MultiMode->setChecked(true);
    add.Password->clear();
  });
  Click("NewZipBtn");
  const QStringList parts = QDir(dir_.path()).entryList({"parts.0*"}, QDir::Files, QDir::Name);
  ASSERT_GE(parts.size(), 3);
  EXPECT_EQ(Child<QLabel>("LblZipName")->text(), parts.last());
  EXPECT_EQ(List()->count(), 2);
  QStringList partPaths;
  for (const QString& part : parts) partPaths << Path(part);
  test::ExpectPartsJoinClean(partPaths, dir_.path(), {{"licence.txt", licence}, {"plain.txt", "plain"}});

  // Parts cannot be changed: a clear message, the parts stay.
  const QByteArray last = ReadFile(partPaths.last());
  AddDialog({Path("plain.txt")});
  script_.AnswerMessage(ui::mrOk);
  Click("BtnAddFileToZip");
  EXPECT_THAT(script_.Messages().join('\n').toStdString(), HasSubstr("cannot be changed"));
  EXPECT_TRUE(ReadFile(partPaths.last()) == last);

  // Extracting all entries from the parts.
  ExtractDialog([&](TZipExtractForm& extract) {
    extract.AllFilesRBtn->setChecked(true);
    extract.DestDir->setText(Path("fromparts"));
  });
  Click("BtnExtractFiles");
  EXPECT_TRUE(ReadFile(Path("fromparts/licence.txt")) == licence);
  EXPECT_TRUE(script_.Unexpected().isEmpty()) << script_.Unexpected().join('\n').toStdString();
}

TEST(ZipAddFilesForm, EnterOnATypedWildcardAddsItAndKeepsTheDialogOpen) {
  TZipAddFilesForm add;
  add.show();
  add.Wildcards->setFocus();
  QTest::keyClicks(add.Wildcards, "*.txt");
  QTest::keyClick(add.Wildcards, Qt::Key_Return);
  // Typed, it stays a pattern: the writer gets it with its "|" (this folder) switch.
  EXPECT_EQ(add.SelectedNames(), QStringList{"|*.txt"});
  EXPECT_TRUE(add.Wildcards->text().isEmpty());
  EXPECT_TRUE(add.isVisible());
  EXPECT_EQ(add.result(), 0);
  // With nothing typed, Enter is the dialog's OK again.
  QTest::keyClick(add.Wildcards, Qt::Key_Return);
  EXPECT_EQ(add.result(), int(QDialog::Accepted));
}

// A wildcard with a folder part, typed in the dialog, is found in the Root Directory the dialog
// shows (not in the program's working folder); one that matches nothing says so.
TEST_F(ZipFormTest, TypedWildcardWithAFolderIsFoundInTheRootDirectory) {
  Make("src/a.txt", "a");
  Make("src/sub/b.txt", "b");
  Make("keep/c.txt", "c");
  script_.ChooseFile(Path("folders.zip"));
  script_.OnModal([](QDialog& d) {
    auto& add = dynamic_cast<TZipAddFilesForm&>(d);
    for (const char* typed : {"src/*", "nothere/*.txt"}) {
      QTest::keyClicks(add.Wildcards, typed);
      QTest::mouseClick(add.AddWildCardBtn, Qt::LeftButton);
    }
    // Ticked by a click on the box (at the left, where it lies).
    for (QCheckBox* box : {add.RecurseChk, add.SaveDirInfoChk, add.RelativeDir})
      if (!box->isChecked()) QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    EXPECT_TRUE(add.RecurseChk->isChecked() && add.SaveDirInfoChk->isChecked() && add.RelativeDir->isChecked());
    QTest::mouseClick(add.findChild<QPushButton*>("OKBtn"), Qt::LeftButton);
    return add.result();
  });
  Click("NewZipBtn");
  EXPECT_THAT(Report(), Contains("2 Files Zipped!"));
  EXPECT_THAT(Report(), Contains("...No file matches " + Path("nothere/*.txt")));
  ExpectPeersRead(Path("folders.zip"), {{"src/a.txt", "a"}, {"src/sub/b.txt", "b"}});
  EXPECT_TRUE(script_.Unexpected().isEmpty()) << script_.Unexpected().join('\n').toStdString();
}

// A new archive named over a file marked read-only asks first: "No" keeps the file and adds nothing.
TEST_F(ZipFormTest, ANewArchiveOverAReadOnlyFileAsksFirst) {
  const QString zip = Make("locked.zip", "old");
  ASSERT_TRUE(QFile::setPermissions(zip, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
  script_.ChooseFile(zip);
  script_.AnswerMessage(ui::mrNo);
  Click("NewZipBtn");
  EXPECT_EQ(script_.Messages(), QStringList{zip + " is read-only.\r\nDo you want to replace it anyway?"});
  EXPECT_EQ(ReadFile(zip), "old");
  EXPECT_TRUE(script_.Unexpected().isEmpty()) << script_.Unexpected().join('\n').toStdString();
}

TEST_F(ZipFormTest, CancellingAnAddLeavesTheArchiveByteIdenticalAndTheNextAddRuns) {
  Make("a.txt", "a");
  script_.ChooseFile(Path("keep.zip"));
  AddDialog({Path("a.txt")});
  Click("NewZipBtn");
  const QByteArray before = ReadFile(Path("keep.zip"));
  ASSERT_FALSE(before.isEmpty());

  // The user clicks Cancel while the second file is being zipped.
  auto gauge = form_.Zipper->OnFilePercentDone;
  int files = 0;
  form_.Zipper->OnStartZip = [&, start = form_.Zipper->OnStartZip](QObject* sender, const QString& name,
                                                                    TZipHeaderInfo& header, bool& skip) {
    start(sender, name, header, skip);
    ++files;
  };
  form_.Zipper->OnFilePercentDone = [&](QObject* sender, int percent) {
    gauge(sender, percent);
    if (files == 2) Child<QToolButton>("BtnCancel")->click();
  };
  AddDialog({Make("big1.txt", ReadFile("/usr/share/common-licenses/GPL-3")),
             Make("big2.txt", ReadFile("/usr/share/common-licenses/GPL-2"))});
  Click("BtnAddFileToZip");
  EXPECT_TRUE(ReadFile(Path("keep.zip")) == before);
  EXPECT_THAT(Report(), Contains("Zipping cancelled; the archive was left as it was."));
  EXPECT_FALSE(Child<QToolButton>("BtnCancel")->isEnabled());
  EXPECT_EQ(List()->count(), 1);

  // The next add runs to its end.
  files = 0;
  AddDialog({Path("big1.txt")});
  Click("BtnAddFileToZip");
  EXPECT_EQ(List()->count(), 2);
  ExpectPeersRead(Path("keep.zip"), {{"a.txt", "a"}, {"big1.txt", ReadFile(Path("big1.txt"))}});
}

TEST_F(ZipFormTest, ATextFileNamedZipIsSaidToBeNoArchiveAndIsNeverWrittenOver) {
  Make("a.txt", "a");
  script_.ChooseFile(Path("keep.zip"));
  AddDialog({Path("a.txt")});
  Click("NewZipBtn");
  const QString text = Make("notazip.zip", "a letter, not an archive\n");

  script_.ChooseFile(text);
  script_.AnswerMessage(ui::mrOk);
  Click("OpenZipBtn");
  EXPECT_EQ(script_.Messages(), QStringList{text + " is not a zip archive."});
  EXPECT_EQ(Child<QLabel>("LblZipName")->text(), "keep.zip");

  // Add goes on with the archive the window shows.
  AddDialog({Make("b.txt", "b")});
  Click("BtnAddFileToZip");
  EXPECT_EQ(ReadFile(text), "a letter, not an archive\n");
  ExpectPeersRead(Path("keep.zip"), {{"a.txt", "a"}, {"b.txt", "b"}});
  EXPECT_TRUE(script_.Unexpected().isEmpty()) << script_.Unexpected().join('\n').toStdString();
}

// A pipe or a device picked as an archive is refused at once: nothing waits for a writer or reads
// without end, and the window keeps its archive.
// A new archive's name typed with another extension is written with ".zip": the real chooser
// checks that name, so a pipe there is told while the chooser is open, with the name kept.
TEST_F(ZipFormTest, TheChooserChecksTheArchiveNameWithItsExtension) {
  const QString pipe = Path("letters.zip");
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  ui::DialogService* const scripted = ui::InstallDialogService(nullptr);
  const auto restore = qScopeGuard([&] { ui::InstallDialogService(scripted); });
  const QString typed = Path("letters.txt");
  const kw::test::TTypedIntoChooser chooser(typed);
  kw::test::QueueClick(Child<QToolButton>("NewZipBtn"));
  kw::test::DeliverQueuedInput();
  EXPECT_TRUE(QTest::qWaitFor([] { return !QApplication::activeModalWidget(); }));
  EXPECT_EQ(chooser.Shown, QStringList{"Cannot write \"" + pipe + "\": it is not an ordinary file."});
  EXPECT_EQ(chooser.Kept, typed);
  EXPECT_FALSE(QFileInfo::exists(typed));
}

// Renaming an entry that exists onto another name that exists: the real chooser does not ask
// whether to replace it, the archiver tells "File already exists!" once and asks again; the entry
// then goes under the free name picked next, and both files that were there stay as they were.
TEST_F(ZipFormTest, RenamingOntoAnExistingNameIsRefusedOnceAndAskedAgain) {
  WriteFile(Path("x.zip"), test::BuildZip({{"a.txt", "from the archive"}}));
  Make("out/a.txt", "mine a");
  Make("out/b.txt", "mine b");
  // A link of the user's that leads nowhere is a name that exists all the same.
  ASSERT_TRUE(QFile::link(Path("out/nowhere.txt"), Path("out/link.txt")));
  script_.ChooseFile(Path("x.zip"));
  Click("OpenZipBtn");
  ASSERT_EQ(List()->count(), 1);

  ui::DialogService* const scripted = ui::InstallDialogService(nullptr);
  const auto restore = qScopeGuard([&] { ui::InstallDialogService(scripted); });
  const kw::test::TOnShown extract("kw::zip::TZipExtractForm", [this](QWidget& w) {
    auto& form = static_cast<TZipExtractForm&>(w);
    form.AllFilesRBtn->setChecked(true);
    form.DestDir->setText(Path("out"));
    QTest::mouseClick(form.findChild<QPushButton*>("OKBtn"), Qt::LeftButton);
  });
  int asked = 0;
  const kw::test::TOnShown overwrite("kw::zip::TZipOvrWriteForm", [&asked](QWidget& w) {
    ++asked;
    QTest::mouseClick(static_cast<TZipOvrWriteForm&>(w).BtnRename, Qt::LeftButton);
  });
  QStringList typed{"b.txt", "link.txt", "c.txt"};
  const kw::test::TOnShown chooser("QFileDialog", [&typed](QWidget& box) {
    auto* edit = box.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    ASSERT_FALSE(typed.isEmpty());
    // Typed where the user types: the name the chooser came with is then no longer picked.
    box.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    edit->setFocus();
    edit->setText(typed.takeFirst());
    kw::test::QueueKey(&box, Qt::Key_Return);
  });
  QStringList shown;
  const kw::test::TOnShown boxes("QMessageBox", [&shown](QWidget& w) {
    auto& box = static_cast<QMessageBox&>(w);
    shown << box.text();
    // A replace question is agreed to, as a user who wants that name would.
    if (QAbstractButton* yes = box.button(QMessageBox::Yes)) yes->click();
    else box.accept();
  });
  kw::test::QueueClick(Child<QToolButton>("BtnExtractFiles"));
  kw::test::DeliverQueuedInput();
  ASSERT_TRUE(QTest::qWaitFor([] { return !QApplication::activeModalWidget(); }));
  EXPECT_EQ(shown, QStringList({"File already exists!", "File already exists!"}));
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(ReadFile(Path("out/c.txt")), "from the archive");
  EXPECT_EQ(ReadFile(Path("out/a.txt")), "mine a");
  EXPECT_EQ(ReadFile(Path("out/b.txt")), "mine b");
  EXPECT_EQ(QFileInfo(Path("out/link.txt")).symLinkTarget(), Path("out/nowhere.txt"));
  EXPECT_FALSE(QFileInfo::exists(Path("out/nowhere.txt")));
}

TEST_F(ZipFormTest, APipeOrADeviceIsNoArchiveAndNothingWaits) {
  Make("a.txt", "a");
  script_.ChooseFile(Path("keep.zip"));
  AddDialog({Path("a.txt")});
  Click("NewZipBtn");
  ASSERT_EQ(::mkfifo(QFile::encodeName(Path("pipe.zip")).constData(), 0600), 0);
  ASSERT_TRUE(QFile::link("/dev/zero", Path("zero.zip")));
  for (const QString& picked : {Path("pipe.zip"), Path("zero.zip")}) {
    script_.ChooseFile(picked);
    script_.AnswerMessage(ui::mrOk);
    Click("OpenZipBtn");
    EXPECT_EQ(script_.Messages().value(script_.Messages().size() - 1),
              "Cannot open file \"" + picked + "\". It is not an ordinary file");
    EXPECT_EQ(Child<QLabel>("LblZipName")->text(), "keep.zip");
  }
  EXPECT_TRUE(script_.Unexpected().isEmpty()) << script_.Unexpected().join('\n').toStdString();
}

// Sizes up to 4 GiB (ten figures) fit the Size and Zipped columns inside the cell's padding, and
// the largest archive size and entry count fit the status bar.
TEST_F(ZipFormTest, TenFigureSizesAndTheStatusFitTheirPlaces) {
  const QFontMetrics metrics(form_.font());
  for (int section : {3, 4})
    EXPECT_GE(Child<THeaderControl>("Header1")->sectionSize(section) - 8, metrics.horizontalAdvance("4294967295"))
        << section;
  const std::pair<QLabel*, QString> labels[] = {{Child<QLabel>("ZipSizeLabel"), "4294967295 bytes"},
                                                {Child<QLabel>("LblNumOfFiles"), "65535 files"}};
  for (const auto& [label, text] : labels) {
    label->setText(text);
    EXPECT_GE(label->contentsRect().width(), metrics.horizontalAdvance(text)) << text.toStdString();
  }
}

// The boxes of a damaged entry, a refused password and an unknown method carry their own captions.
TEST_F(ZipFormTest, CrcAndPasswordBoxesCarryTheirCaptions) {
  test::TinyEntry damaged{"bad.txt", "some text that will not check"};
  damaged.corruptByte = 3;
  test::TinyEntry locked{"locked.txt", "classified"};
  locked.password = "right";
  test::TinyEntry odd{"odd.bin", "bzip2 data"};
  odd.method = 12;
  odd.packed = "not decoded here";
  WriteFile(Path("mixed.zip"), test::BuildZip({damaged, locked, odd}));
  script_.ChooseFile(Path("mixed.zip"));
  Click("OpenZipBtn");
  ASSERT_EQ(List()->count(), 3);

  ExtractDialog([&](TZipExtractForm& extract) {
    extract.AllFilesRBtn->setChecked(true);
    extract.DestDir->setText(Path("out"));
    extract.Password->setText("wrong");
  });
  script_.AnswerMessage(ui::mrOk);  // the bad CRC
  script_.OnModal([](QDialog& d) {
    QTest::mouseClick(d.findChild<QPushButton*>("BtnCancel"), Qt::LeftButton);
    return d.result();
  });
  for (int box = 0; box < 3; ++box) script_.AnswerMessage(ui::mrOk);  // the password refused, the method, its CRC
  Click("BtnExtractFiles");
  EXPECT_EQ(script_.Messages(), (QStringList{"Bad CRC for file bad.txt", "Invalid Password for file locked.txt",
                                             "Unknown Compression Method", "Bad CRC for file odd.bin"}));
  EXPECT_EQ(script_.Captions(), (QStringList{"CRC Error", "Password Error", "Zip Error", "CRC Error"}));
  EXPECT_TRUE(script_.Unexpected().isEmpty()) << script_.Unexpected().join('\n').toStdString();
}

// Without an overwrite handler the reader asks through the suite's boxes, with its own caption.
TEST(ZipDialogPrompts, ReplaceQuestionCarriesItsCaption) {
  QTemporaryDir dir;
  WriteFile(dir.filePath("x.zip"), test::BuildZip({{"a.txt", "new"}}));
  QDir().mkpath(dir.filePath("out"));
  WriteFile(dir.filePath("out/a.txt"), "old");
  TZipDialogPrompts prompts;
  TKwUnZip zip;
  zip.Prompts = &prompts;
  zip.SetZipName(dir.filePath("x.zip"));
  zip.SetDestDir(dir.filePath("out"));
  zip.DoAll = true;
  ui::TScriptedDialogs script;
  script.AnswerMessage(ui::mrNo);
  EXPECT_EQ(zip.UnZip(), 0);
  EXPECT_EQ(script.Messages(), QStringList{"Replace existing file a.txt?"});
  EXPECT_EQ(script.Captions(), QStringList{"File Exists Alert"});
  EXPECT_EQ(ReadFile(dir.filePath("out/a.txt")), "old");
}

TEST_F(ZipFormTest, WrongPasswordIsAskedMaskedAndEmpty) {
  Make("secret.txt", "classified");
  ASSERT_EQ(kw::test::RunProgram("zip", {"-q", "-P", "right", "locked.zip", "secret.txt"}, {}, 60000, dir_.path()).exitCode, 0);
  script_.ChooseFile(Path("locked.zip"));
  Click("OpenZipBtn");
  ASSERT_EQ(List()->count(), 1);

  ExtractDialog([&](TZipExtractForm& extract) {
    extract.DestDir->setText(Path("out"));
    extract.Password->setText("wrong");
  });
  QString shown = "not asked";
  QLineEdit::EchoMode echo = QLineEdit::Normal;
  script_.OnModal([&](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), "Wrong Password for secret.txt");
    auto* edit = d.findChild<QLineEdit*>("Edit");
    shown = edit->text();
    echo = edit->echoMode();
    edit->setText("right");
    QTest::mouseClick(d.findChild<QPushButton*>("BtnOK"), Qt::LeftButton);
    return d.result();
  });
  Click("BtnExtractFiles");
  EXPECT_EQ(shown, "");
  EXPECT_EQ(echo, QLineEdit::Password);
  EXPECT_EQ(ReadFile(Path("out/secret.txt")), "classified");
  EXPECT_THAT(Report(), Contains("1 Files Unzipped"));
}

TEST_F(ZipFormTest, ViewingUsesAPrivateCopyAndRefusesPrograms) {
  Make("doc.txt", "text to read");
  Make("sub/doc.txt", "another doc of the same name");
  Make("run.sh", "#!/bin/sh\necho hi\n");
  QFile::setPermissions(Path("run.sh"), QFile::permissions(Path("run.sh")) | QFile::ExeOwner);
  ASSERT_EQ(kw::test::RunProgram("zip", {"-q", "view.zip", "doc.txt", "sub/doc.txt", "run.sh"}, {}, 60000, dir_.path()).exitCode, 0);
  script_.ChooseFile(Path("view.zip"));
  Click("OpenZipBtn");
  ASSERT_EQ(List()->count(), 3);

  auto view = [&](const QString& entry) {
    for (int i = 0; i < List()->count(); ++i)
      if (form_.Zipper->EntryFullName(i) == entry) {
        const QPoint at = List()->visualItemRect(List()->item(i)).center();
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, at);
        return;
      }
    ADD_FAILURE() << "no entry " << entry.toStdString();
  };
  auto extractions = [&] { return Report().filter("Unzipping ").size(); };

  view("doc.txt");
  ASSERT_EQ(opened_.size(), 1);
  const QString copy = opened_[0];
  EXPECT_EQ(ReadFile(copy), "text to read");
  const auto ownerAndOthers = [](const QString& path) { return int(QFile::permissions(path) & 0x7077); };
  EXPECT_EQ(ownerAndOthers(copy), QFile::ReadOwner | QFile::WriteOwner);
  // The private folder, holding a folder for each entry's place in the archive.
  const QString folder = QFileInfo(QFileInfo(copy).absolutePath()).absolutePath();
  EXPECT_EQ(ownerAndOthers(folder), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  EXPECT_FALSE(copy.startsWith(dir_.path()));

  view("doc.txt");
  EXPECT_EQ(opened_, (QStringList{copy, copy}));
  EXPECT_EQ(extractions(), 1) << "the copy is opened again without a new extraction";

  view("sub/doc.txt");
  ASSERT_EQ(opened_.size(), 3);
  EXPECT_NE(opened_[2], copy);
  EXPECT_EQ(ReadFile(opened_[2]), "another doc of the same name");

  view("run.sh");
  EXPECT_EQ(opened_.size(), 3);
  EXPECT_THAT(script_.Messages().join('\n').toStdString(), HasSubstr("run.sh is a program or a script"));

  form_.close();
  EXPECT_FALSE(QFileInfo::exists(copy));
  EXPECT_FALSE(QFileInfo::exists(folder));
}

// An entry the user picks is matched by its exact name, though the name holds * ? [ < >; only a
// typed mask is a pattern.
TEST_F(ZipFormTest, PickedEntriesAreNamesNotPatterns) {
  const QStringList names{"report*.txt", "report-final.txt", "report2023.txt", "notes <draft>.txt", "a?[1].txt",
                          "ab[1].txt"};
  QStringList files;
  for (const QString& name : names) files << Make("in/" + name, name.toUtf8());
  script_.ChooseFile(Path("odd.zip"));
  script_.ChooseFile(std::optional<QStringList>(files));
  script_.OnModal([](QDialog& d) {
    auto& add = dynamic_cast<TZipAddFilesForm&>(d);
    add.SelectFilesBtn->click();
    QTest::mouseClick(add.findChild<QPushButton*>("OKBtn"), Qt::LeftButton);
    return add.result();
  });
  Click("NewZipBtn");
  ASSERT_EQ(List()->count(), 6);

  Select({"report*.txt"});
  script_.AnswerMessage(ui::mrOk);
  Click("BtnDelete");
  EXPECT_EQ(List()->count(), 5);
  const auto left = test::PythonEntries(Path("odd.zip"));
  EXPECT_EQ(left.count("report*.txt"), 0u);
  EXPECT_EQ(left.count("report-final.txt") + left.count("report2023.txt"), 2u);

  Select({"a?[1].txt"});
  ExtractDialog([&](TZipExtractForm& extract) { extract.DestDir->setText(Path("out")); });
  Click("BtnExtractFiles");
  EXPECT_EQ(test::FilesBelow(Path("out")), QStringList{"a?[1].txt"});
  EXPECT_THAT(Report(), Contains("1 Files Unzipped"));

  for (int i = 0; i < List()->count(); ++i)
    if (form_.Zipper->EntryFullName(i) == "notes <draft>.txt") {
      const QPoint at = List()->visualItemRect(List()->item(i)).center();
      QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, at);
      QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, at);
    }
  ASSERT_EQ(opened_.size(), 1);
  EXPECT_EQ(ReadFile(opened_[0]), "notes <draft>.txt");
  EXPECT_TRUE(script_.Unexpected().isEmpty()) << script_.Unexpected().join('\n').toStdString();
}

// a.zip and A.zip are two archives: New Zip as A.zip makes it and leaves the open a.zip whole, and
// after a failed Open of a damaged A.zip the window works on with a.zip.
TEST_F(ZipFormTest, ArchivesWhoseNamesDifferInCaseAreTwoArchives) {
  Make("one.txt", "1");
  Make("two.txt", "2");
  ASSERT_EQ(kw::test::RunProgram("zip", {"-q", "a.zip", "one.txt", "two.txt"}, {}, 60000, dir_.path()).exitCode, 0);
  script_.ChooseFile(Path("a.zip"));
  Click("OpenZipBtn");
  ASSERT_EQ(List()->count(), 2);

  script_.ChooseFile(Path("A.zip"));
  AddDialog({Make("new.txt", "new")});
  Click("NewZipBtn");
  EXPECT_EQ(Child<QLabel>("LblZipName")->text(), "A.zip");
  ExpectPeersRead(Path("a.zip"), {{"one.txt", "1"}, {"two.txt", "2"}});
  ExpectPeersRead(Path("A.zip"), {{"new.txt", "new"}});

  script_.ChooseFile(Path("a.zip"));
  Click("OpenZipBtn");
  WriteFile(Path("A.zip"), "damaged\n");
  script_.ChooseFile(Path("A.zip"));
  script_.AnswerMessage(ui::mrOk);
  Click("OpenZipBtn");
  EXPECT_EQ(form_.Zipper->ZipName(), Path("a.zip"));
  EXPECT_EQ(Child<QLabel>("LblZipName")->text(), "a.zip");
  AddDialog({Make("three.txt", "3")});
  Click("BtnAddFileToZip");
  EXPECT_EQ(List()->count(), 3);
  ExpectPeersRead(Path("a.zip"), {{"one.txt", "1"}, {"two.txt", "2"}, {"three.txt", "3"}});
  EXPECT_EQ(ReadFile(Path("A.zip")), "damaged\n");
}

// Cancel during an extraction stops at the next piece, of stored data too, or before the next
// entry; the report says it was cancelled and how many files came out whole.
TEST_F(ZipFormTest, CancelStopsAnExtractionAtItsNextPiece) {
  for (const char* name : {"a.bin", "b.bin", "c.bin"}) Make(name, kw::test::RandomBytes(40000, name[0]));
  ASSERT_EQ(kw::test::RunProgram("zip", {"-q", "-0", "stored.zip", "a.bin", "b.bin", "c.bin"}, {}, 60000, dir_.path())
                .exitCode,
            0);
  script_.ChooseFile(Path("stored.zip"));
  Click("OpenZipBtn");
  ASSERT_EQ(List()->count(), 3);
  int entries = 0;
  int cancelAt = 0;
  form_.Zipper->OnStartUnZip = [&, start = form_.Zipper->OnStartUnZip](QObject* sender, int index, const QString& name,
                                                                        bool& skip) {
    start(sender, index, name, skip);
    ++entries;
  };
  form_.Zipper->OnFilePercentDone = [&, gauge = form_.Zipper->OnFilePercentDone](QObject* sender, int percent) {
    gauge(sender, percent);
    // Pieces of 16000 bytes: 40, 80 and 100 percent.
    if (entries == 2 && percent == cancelAt) Child<QToolButton>("BtnCancel")->click();
  };
  const struct {
    int percent;
    const char* folder;
    QStringList whole;
  } cases[] = {{40, "mid", {"a.bin"}}, {100, "end", {"a.bin", "b.bin"}}};
  for (const auto& c : cases) {
    entries = 0;
    cancelAt = c.percent;
    List()->clearSelection();
    ExtractDialog([&](TZipExtractForm& extract) { extract.DestDir->setText(Path(c.folder)); });
    Click("BtnExtractFiles");
    EXPECT_THAT(Report(), Contains(QStringLiteral("Cancelled after unzipping %1 files").arg(c.whole.size())))
        << c.folder;
    EXPECT_EQ(test::FilesBelow(Path(c.folder)), c.whole) << c.folder;
    for (const QString& name : c.whole) EXPECT_EQ(ReadFile(Path(c.folder + ("/" + name))), ReadFile(Path(name)));
  }
  EXPECT_FALSE(Child<QToolButton>("BtnCancel")->isEnabled());
}

// Input that reaches the window while an operation runs: a user's clicks and keys, sent from
// inside the operation, where its Cancel checks let events in.
enum class TOperation { Add, ExtractAll, Delete, View };
enum class TInput { DoubleClickEntry, ClickSizeHeader, ClickExtract, ClickOpen, ClickAdd, SelectAndDeleteKey, Escape, Close };

struct TBusyCase {
  const char* name;
  TOperation operation;
  TInput input;
};

class ZipFormBusyTest : public ZipFormTest, public testing::WithParamInterface<TBusyCase> {
 protected:
  void SetUp() override {
    ZipFormTest::SetUp();
    data_ = {{"f1.bin", kw::test::RandomBytes(300000, 1)},
             {"f2.bin", kw::test::RandomBytes(4000000, 2)},
             {"f3.txt", "three"}};
    for (const auto& [name, bytes] : data_) Make(name, bytes);
    ASSERT_EQ(kw::test::RunProgram("zip", {"-q", "-X", "sound.zip", "f1.bin", "f2.bin", "f3.txt"}, {}, 60000, dir_.path())
                  .exitCode,
              0);
    script_.ChooseFile(Path("sound.zip"));
    Click("OpenZipBtn");
    ASSERT_EQ(List()->count(), 3);
    ASSERT_EQ(List()->item(0)->text().section('\t', 0, 0), "f1.bin");
  }

  QPoint RowCenter(int row) { return List()->visualItemRect(List()->item(row)).center(); }
  // As a user's double-click comes: a click, then the double-click.
  void DoubleClick(int row) {
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, RowCenter(row));
    QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, RowCenter(row));
  }

  // What the user does while the operation runs, through the window system's queue: input the
  // operation's waits held back would come after it.
  void Intrude() {
    QWidget* rows = List()->viewport();
    switch (GetParam().input) {
      case TInput::DoubleClickEntry:
        kw::test::QueueClick(rows, RowCenter(0));
        kw::test::QueueClick(rows, RowCenter(0));
        break;
      case TInput::ClickSizeHeader: {
        auto* header = Child<THeaderControl>("Header1");
        kw::test::QueueClick(header->viewport(), QPoint(header->sectionViewportPosition(3) + 5, header->height() / 2));
        break;
      }
      case TInput::ClickExtract:
        kw::test::QueueClick(Child<QToolButton>("BtnExtractFiles"));
        break;
      case TInput::ClickOpen:
        kw::test::QueueClick(Child<QToolButton>("OpenZipBtn"));
        break;
      case TInput::ClickAdd:
        kw::test::QueueClick(Child<QToolButton>("BtnAddFileToZip"));
        break;
      case TInput::SelectAndDeleteKey:
        kw::test::QueueClick(rows, RowCenter(1));
        List()->setFocus();
        kw::test::QueueKey(&form_, Qt::Key_Delete);
        break;
      case TInput::Escape:
        List()->setFocus();
        kw::test::QueueKey(&form_, Qt::Key_Escape);
        break;
      case TInput::Close:
        kw::test::QueueClose(&form_);
        break;
    }
  }

  // Runs the case's operation with the input sent once, in its course.
  void RunWithIntrusion() {
    bool sent = false;
    const auto once = [this, &sent] {
      if (sent) return;
      sent = true;
      EXPECT_TRUE(ui::TInputHold::Holds(List()));
      Intrude();
    };
    form_.Zipper->OnTotalPercentDone = [once, gauge = form_.Zipper->OnTotalPercentDone](QObject* sender, int percent) {
      gauge(sender, percent);
      once();
    };
    // Taking an entry out copies the others without progress events.
    form_.Zipper->OnDeleteEntry = [once](QObject*, const QString&, bool&) { once(); };
    StartOperation();
    kw::test::DeliverQueuedInput();
    ASSERT_TRUE(sent);
    // The window that was asked to close goes once the operation has ended.
    QApplication::processEvents();
  }

  void StartOperation() {
    switch (GetParam().operation) {
      case TOperation::Add:
        AddDialog({Make("add.bin", kw::test::RandomBytes(3000000, 3))});
        Click("BtnAddFileToZip");
        break;
      case TOperation::ExtractAll:
        ExtractDialog([&](TZipExtractForm& extract) {
          extract.AllFilesRBtn->setChecked(true);
          extract.DestDir->setText(Path("out"));
        });
        Click("BtnExtractFiles");
        break;
      case TOperation::Delete:
        Select({"f1.bin"});
        script_.AnswerMessage(ui::mrOk);
        Click("BtnDelete");
        break;
      case TOperation::View:
        DoubleClick(1);
        break;
    }
  }

  std::map<QString, QByteArray> data_;
};

TEST_P(ZipFormBusyTest, InputDuringAnOperationStartsNothingAndTheArchiveStaysSound) {
  const bool cancels = GetParam().input == TInput::Escape || GetParam().input == TInput::Close;
  RunWithIntrusion();
  std::map<QString, QByteArray> archive = data_;
  switch (GetParam().operation) {
    case TOperation::Add:
      if (!cancels) archive["add.bin"] = ReadFile(Path("add.bin"));
      EXPECT_THAT(Report(), Contains(cancels ? "Zipping cancelled; the archive was left as it was." : "1 Files Zipped!"));
      break;
    case TOperation::ExtractAll:
      if (cancels) {
        EXPECT_THAT(Report(), Contains("Cancelled after unzipping 0 files"));
        EXPECT_EQ(test::FilesBelow(Path("out")), QStringList());
      } else {
        EXPECT_THAT(Report(), Contains("3 Files Unzipped"));
        EXPECT_EQ(test::FilesBelow(Path("out")), (QStringList{"f1.bin", "f2.bin", "f3.txt"}));
        for (const auto& [name, bytes] : data_) EXPECT_TRUE(ReadFile(Path("out/" + name)) == bytes) << name.toStdString();
      }
      break;
    case TOperation::Delete:
      if (!cancels) archive.erase("f1.bin");
      else EXPECT_THAT(Report(), Contains("Deleting cancelled; the archive was left as it was."));
      break;
    case TOperation::View:
      ASSERT_EQ(opened_.size(), 1);
      EXPECT_TRUE(ReadFile(opened_[0]) == data_["f2.bin"]);
      break;
  }
  ExpectPeersRead(Path("sound.zip"), archive);
  // Nothing else was started: no dialog, no second run, no other archive.
  EXPECT_TRUE(script_.Unexpected().isEmpty()) << script_.Unexpected().join('\n').toStdString();
  EXPECT_TRUE(script_.AllAnswered());
  EXPECT_EQ(Report().filter("Number of files to be").size(), GetParam().operation == TOperation::Delete ? 0 : 1);
  EXPECT_EQ(form_.Zipper->ZipName(), Path("sound.zip"));
  EXPECT_EQ(form_.isVisible(), GetParam().input != TInput::Close);
  if (GetParam().input == TInput::Close) return;
  // The window takes input again, in the order it had.
  EXPECT_FALSE(ui::TInputHold::Holds(List()));
  EXPECT_FALSE(Child<QToolButton>("BtnCancel")->isEnabled());
  QStringList names;
  for (int i = 0; i < List()->count(); ++i) names << List()->item(i)->text().section('\t', 0, 0);
  QStringList byName = names;
  byName.sort();
  EXPECT_EQ(names, byName);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ZipFormBusyTest,
    testing::Values(TBusyCase{"AddThenViewAnEntry", TOperation::Add, TInput::DoubleClickEntry},
                    TBusyCase{"AddThenExtract", TOperation::Add, TInput::ClickExtract},
                    TBusyCase{"AddThenSort", TOperation::Add, TInput::ClickSizeHeader},
                    TBusyCase{"AddThenDeleteKey", TOperation::Add, TInput::SelectAndDeleteKey},
                    TBusyCase{"AddThenEscape", TOperation::Add, TInput::Escape},
                    TBusyCase{"ExtractThenSort", TOperation::ExtractAll, TInput::ClickSizeHeader},
                    TBusyCase{"ExtractThenViewAnEntry", TOperation::ExtractAll, TInput::DoubleClickEntry},
                    TBusyCase{"ExtractThenDeleteKey", TOperation::ExtractAll, TInput::SelectAndDeleteKey},
                    TBusyCase{"ExtractThenOpen", TOperation::ExtractAll, TInput::ClickOpen},
                    TBusyCase{"ExtractThenEscape", TOperation::ExtractAll, TInput::Escape},
                    TBusyCase{"ExtractThenClose", TOperation::ExtractAll, TInput::Close},
                    TBusyCase{"DeleteThenViewAnEntry", TOperation::Delete, TInput::DoubleClickEntry},
                    TBusyCase{"DeleteThenExtract", TOperation::Delete, TInput::ClickExtract},
                    TBusyCase{"DeleteThenEscape", TOperation::Delete, TInput::Escape},
                    TBusyCase{"ViewThenSort", TOperation::View, TInput::ClickSizeHeader},
                    TBusyCase{"ViewThenAdd", TOperation::View, TInput::ClickAdd},
                    TBusyCase{"ViewThenOpen", TOperation::View, TInput::ClickOpen}),
    [](const testing::TestParamInfo<TBusyCase>& info) { return std::string(info.param.name); });

// Input given in an operation's last phase, the flush to disk, which lets no events in: the window
// system queues it meanwhile. It never reaches the window after the operation, and Escape there
// still counts as Cancel: the viewer does not open, and a finished extraction says it came too late.
class ZipFormLastPhaseTest : public ZipFormBusyTest {
 protected:
  void PostKey(int key, Qt::KeyboardModifiers modifiers = {}) {
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
      QCoreApplication::postEvent(List(), new QKeyEvent(type, key, modifiers));
  }
};

TEST_P(ZipFormLastPhaseTest, InputQueuedAtTheEndIsNeverDeliveredAfterAndEscapeStillCounts) {
  const bool escape = GetParam().input == TInput::Escape;
  List()->clearSelection();
  bool posted = false;
  form_.Zipper->OnTotalPercentDone = [&, gauge = form_.Zipper->OnTotalPercentDone](QObject* sender, int percent) {
    gauge(sender, percent);
    // The last piece of the last entry: what follows is the flush to disk.
    if (form_.Zipper->TotalDone < form_.Zipper->TotalBytes || posted) return;
    posted = true;
    if (escape) {
      PostKey(Qt::Key_Escape);
      return;
    }
    PostKey(Qt::Key_A, Qt::ControlModifier);
    PostKey(Qt::Key_Delete);
  };
  StartOperation();
  ASSERT_TRUE(posted);
  QApplication::processEvents();
  EXPECT_TRUE(form_.isVisible());
  EXPECT_TRUE(script_.Unexpected().isEmpty()) << script_.Unexpected().join('\n').toStdString();
  EXPECT_TRUE(List()->selectedItems().size() <= 1);
  ExpectPeersRead(Path("sound.zip"), data_);
  if (GetParam().operation == TOperation::View) {
    EXPECT_EQ(opened_.size(), escape ? 0 : 1);
    return;
  }
  EXPECT_EQ(test::FilesBelow(Path("out")), (QStringList{"f1.bin", "f2.bin", "f3.txt"}));
  if (escape)
    EXPECT_THAT(Report(), Contains("Cancel came too late: the work was already done."));
  else
    EXPECT_THAT(Report(), Contains("3 Files Unzipped"));
}

INSTANTIATE_TEST_SUITE_P(Inputs, ZipFormLastPhaseTest,
                         testing::Values(TBusyCase{"ExtractThenEscape", TOperation::ExtractAll, TInput::Escape},
                                         TBusyCase{"ExtractThenSelectAllAndDelete", TOperation::ExtractAll,
                                                   TInput::SelectAndDeleteKey},
                                         TBusyCase{"ViewThenEscape", TOperation::View, TInput::Escape},
                                         TBusyCase{"ViewThenSelectAllAndDelete", TOperation::View,
                                                   TInput::SelectAndDeleteKey}),
                         [](const testing::TestParamInfo<TBusyCase>& info) { return std::string(info.param.name); });

TEST(ZipCommentFormTest, ShowingBringsTheEndOfTheTextIntoView) {
  TZipCommentForm form;
  QStringList lines;
  for (int i = 1; i <= 200; ++i) lines << QStringLiteral("log line %1").arg(i);
  form.CommentMemo->setPlainText(lines.join('\n'));
  form.show();
  QApplication::processEvents();
  QScrollBar* bar = form.CommentMemo->verticalScrollBar();
  EXPECT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_EQ(form.CommentMemo->textCursor().position(), form.CommentMemo->document()->characterCount() - 1);

  TZipCommentForm empty;
  empty.show();
  QApplication::processEvents();
  EXPECT_EQ(empty.CommentMemo->verticalScrollBar()->value(), 0);
}

// An entry whose name this file system cannot hold is named in the report and skipped; the rest
// are extracted and the skipped ones counted.
TEST_F(ZipFormTest, ANameTooLongIsReportedAndCounted) {
  const QByteArray longFolder(300, 'x');
  WriteFile(Path("long.zip"), test::BuildZip({{"a.txt", "A"}, {longFolder + "/b.txt", "B"}, {"c.txt", "C"}}));
  script_.ChooseFile(Path("long.zip"));
  Click("OpenZipBtn");
  ExtractDialog([&](TZipExtractForm& extract) {
    extract.AllFilesRBtn->setChecked(true);
    extract.DestDir->setText(Path("out"));
    extract.RecreateDir->setChecked(true);
  });
  Click("BtnExtractFiles");
  EXPECT_THAT(Report(), Contains("...Skipping file " + QString::fromLatin1(longFolder) + "/b.txt. Reason: Name Too Long"));
  EXPECT_THAT(Report(), Contains("2 Files Unzipped"));
  EXPECT_THAT(Report(), Contains("1 Files Skipped: names too long for this file system"));
  EXPECT_EQ(ReadFile(Path("out/c.txt")), "C");
  EXPECT_TRUE(script_.Unexpected().isEmpty()) << script_.Unexpected().join('\n').toStdString();
}


// A comment that cannot be saved (the archive is a part of a set) is reported once and dropped; the
// window then opens and makes archives as before. OK on a comment left as it was writes nothing.
TEST_F(ZipFormTest, AFailedCommentSaveIsReportedOnceAndTheWindowGoesOn) {
  form_.Zipper->MultiZipInfo().FirstBlockSize = 5000;
  form_.Zipper->MultiZipInfo().BlockSize = 5000;
  script_.ChooseFile(Path("span.zip"));
  AddDialog({Make("licence.txt", ReadFile("/usr/share/common-licenses/GPL-3"))},
            [](TZipAddFilesForm& add) { add.MultiMode->setChecked(true); });
  Click("NewZipBtn");
  const QStringList parts = QDir(dir_.path()).entryList({"span.0*"}, QDir::Files, QDir::Name);
  ASSERT_GE(parts.size(), 3);
  const QByteArray last = ReadFile(Path(parts.last()));
  CommentDialog("a new comment");
  script_.AnswerMessage(ui::mrOk);
  Click("ZipCommentBtn");
  ASSERT_EQ(script_.Messages().size(), 1);
  EXPECT_THAT(script_.Messages()[0].toStdString(), HasSubstr("cannot be changed"));
  EXPECT_TRUE(ReadFile(Path(parts.last())) == last);
  EXPECT_EQ(List()->count(), 1);
  EXPECT_EQ(form_.Zipper->ZipComment(), "");

  test::PythonWrites(Path("other.zip"), "z.writestr('o.txt', 'o'); z.comment = b'first line\\r\\nsecond line'");
  script_.ChooseFile(Path("other.zip"));
  Click("OpenZipBtn");
  EXPECT_EQ(Child<QLabel>("LblZipName")->text(), "other.zip");
  const QByteArray other = ReadFile(Path("other.zip"));
  script_.OnModal([](QDialog& d) {
    auto& comment = dynamic_cast<TZipCommentForm&>(d);
    EXPECT_EQ(comment.CommentMemo->toPlainText(), "first line\nsecond line");
    QTest::mouseClick(comment.BtnOK, Qt::LeftButton);
    return comment.result();
  });
  Click("ZipCommentBtn");
  EXPECT_TRUE(ReadFile(Path("other.zip")) == other) << "an untouched comment was written again";

  script_.ChooseFile(Path("new.zip"));
  AddDialog({Make("n.txt", "n")});
  Click("NewZipBtn");
  ExpectPeersRead(Path("new.zip"), {{"n.txt", "n"}});
  EXPECT_EQ(script_.Messages().size(), 1);
  EXPECT_TRUE(script_.Unexpected().isEmpty()) << script_.Unexpected().join('\n').toStdString();
}

// A comment longer than a zip record holds is refused with its size, and the dialog comes back with
// the text as typed.
TEST_F(ZipFormTest, ACommentThatDoesNotFitIsRefusedAndTheDialogComesBack) {
  test::PythonWrites(Path("c.zip"), "z.writestr('c.txt', 'c')");
  script_.ChooseFile(Path("c.zip"));
  Click("OpenZipBtn");
  const QString letters = QString::fromUtf8("\xc5\x99").repeated(40000);
  CommentDialog(letters);
  script_.AnswerMessage(ui::mrOk);
  script_.OnModal([&](QDialog& d) {
    auto& comment = dynamic_cast<TZipCommentForm&>(d);
    EXPECT_TRUE(comment.CommentMemo->toPlainText() == letters);
    comment.CommentMemo->setPlainText(letters.left(100));
    QTest::mouseClick(comment.BtnOK, Qt::LeftButton);
    return comment.result();
  });
  Click("ZipCommentBtn");
  ASSERT_EQ(script_.Messages().size(), 1);
  EXPECT_THAT(script_.Messages()[0].toStdString(), HasSubstr("at most 65535 bytes (80000 now)"));
  EXPECT_EQ(form_.Zipper->ZipComment(), letters.left(100));
  QString comment;
  test::PythonEntries(Path("c.zip"), {}, &comment);
  EXPECT_EQ(comment.size(), 200) << "100 letters of two bytes each";
  EXPECT_TRUE(script_.Unexpected().isEmpty()) << script_.Unexpected().join('\n').toStdString();
}

// In an archive holding one name twice, the row picked is the entry extracted and deleted.
// An archive opened through a chain of links is updated and pruned where the links lead: the links
// stay links, and the archive keeps its owner and access rights (the window runs as root here).
TEST_F(ZipFormTest, AnArchiveOpenedThroughLinksIsChangedWhereTheyLead) {
  ASSERT_EQ(::geteuid(), 0u) << "giving the archive to another user needs root";
  ASSERT_TRUE(QDir(dir_.path()).mkdir("real"));
  const QString real = Path("real/arch.zip");
  test::PythonWrites(real, "z.writestr('a.txt', 'a'); z.writestr('b.txt', 'b')");
  ASSERT_EQ(::chown(QFile::encodeName(real).constData(), 12345, 12345), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0640), 0);
  ASSERT_TRUE(QFile::link("real/arch.zip", Path("b.zip")));
  ASSERT_TRUE(QFile::link(Path("b.zip"), Path("a.zip")));
  const auto expectLinksAndOwner = [&] {
    EXPECT_EQ(QFileInfo(Path("a.zip")).symLinkTarget(), Path("b.zip"));
    EXPECT_TRUE(QFileInfo(Path("b.zip")).isSymLink());
    struct stat info{};
    ASSERT_EQ(::lstat(QFile::encodeName(real).constData(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_uid, 12345u);
    EXPECT_EQ(info.st_gid, 12345u);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{"a.zip", "b.zip", "c.txt", "real"}));
    EXPECT_EQ(QDir(Path("real")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{"arch.zip"})
        << "no work file left";
  };

  script_.ChooseFile(Path("a.zip"));
  Click("OpenZipBtn");
  ASSERT_EQ(List()->count(), 2);
  AddDialog({Make("c.txt", "c")});
  Click("BtnAddFileToZip");
  EXPECT_THAT(Report(), Contains("1 Files Zipped!"));
  ExpectPeersRead(real, {{"a.txt", "a"}, {"b.txt", "b"}, {"c.txt", "c"}});
  expectLinksAndOwner();

  Select({"a.txt"});
  script_.AnswerMessage(ui::mrOk);
  Click("BtnDelete");
  EXPECT_EQ(List()->count(), 2);
  ExpectPeersRead(real, {{"b.txt", "b"}, {"c.txt", "c"}});
  EXPECT_THAT(kw::test::RunProgram("unzip", {"-l", real}).out.toStdString(), Not(HasSubstr("a.txt")));
  expectLinksAndOwner();
}

TEST_F(ZipFormTest, EntriesThatShareANameAreActedOnOneByOne) {
  test::PythonWrites(Path("dup.zip"), "z.writestr('a.txt', 'first'); z.writestr('a.txt', 'second'); z.writestr('b.txt', 'b')");
  script_.ChooseFile(Path("dup.zip"));
  Click("OpenZipBtn");
  ASSERT_EQ(List()->count(), 3);
  List()->clearSelection();
  List()->item(0)->setSelected(true);
  ExtractDialog([&](TZipExtractForm& extract) { extract.DestDir->setText(Path("out")); });
  Click("BtnExtractFiles");
  EXPECT_THAT(Report(), Contains("1 Files Unzipped"));
  const QByteArray picked = ReadFile(Path("out/a.txt"));
  ASSERT_TRUE(picked == "first" || picked == "second") << picked.toStdString();

  List()->clearSelection();
  List()->item(0)->setSelected(true);
  script_.AnswerMessage(ui::mrOk);
  Click("BtnDelete");
  EXPECT_EQ(List()->count(), 2);
  EXPECT_EQ(kw::test::RunProgram("unzip", {"-p", Path("dup.zip"), "a.txt"}).out, picked == "first" ? "second" : "first");
  EXPECT_EQ(kw::test::RunProgram("unzip", {"-p", Path("dup.zip"), "b.txt"}).out, "b");

  // The file comment goes to the one row selected, not to the current row.
  List()->setCurrentRow(0);
  List()->selectionModel()->select(List()->model()->index(1, 0), QItemSelectionModel::ClearAndSelect);
  CommentDialog("note for b");
  Click("FileCommentBtn");
  const auto entries = test::PythonEntries(Path("dup.zip"));
  EXPECT_EQ(entries.at("b.txt").second, "note for b");
  EXPECT_EQ(entries.at("a.txt").second, "");
  EXPECT_TRUE(script_.Unexpected().isEmpty()) << script_.Unexpected().join('\n').toStdString();
}

// A typed mask is a pattern even where a file is named exactly like it.
TEST_F(ZipFormTest, ATypedMaskIsAPatternEvenWhereAFileHasThatName) {
  for (const char* name : {"*.txt", "a.txt", "b.txt"}) Make(QStringLiteral("in/") + name, name);
  script_.ChooseFile(Path("m.zip"));
  AddDialog({"in/*.txt"});
  Click("NewZipBtn");
  EXPECT_THAT(Report(), Contains("3 Files Zipped!"));
  ExpectPeersRead(Path("m.zip"), {{"*.txt", "*.txt"}, {"a.txt", "a.txt"}, {"b.txt", "b.txt"}});
}

// Span Disks never turns a file the user did not name into a part without asking.
TEST_F(ZipFormTest, SpanDisksAsksBeforeReplacingAnExistingPartFile) {
  form_.Zipper->MultiZipInfo().FirstBlockSize = 5000;
  form_.Zipper->MultiZipInfo().BlockSize = 5000;
  const QString notes = Make("parts2/report.002", "my own notes, not a zip part");
  script_.ChooseFile(Path("parts2/report.zip"));
  AddDialog({Make("licence.txt", ReadFile("/usr/share/common-licenses/GPL-3"))},
            [](TZipAddFilesForm& add) { add.MultiMode->setChecked(true); });
  script_.AnswerMessage(ui::mrNo);
  Click("NewZipBtn");
  ASSERT_EQ(script_.Messages().size(), 1);
  EXPECT_THAT(script_.Messages()[0].toStdString(), HasSubstr("report.002 already exists"));
  EXPECT_EQ(ReadFile(notes), "my own notes, not a zip part");
  EXPECT_TRUE(script_.Unexpected().isEmpty()) << script_.Unexpected().join('\n').toStdString();
}

// The list shows an entry's date and time as the user's locale writes them, in columns wide enough.
TEST_F(ZipFormTest, DatesAndTimesShowInTheLocalesFormat) {
  struct TLocaleBack {
    QLocale previous;
    ~TLocaleBack() { QLocale::setDefault(previous); }
  } back;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  test::PythonWrites(Path("d.zip"), "z.writestr(zipfile.ZipInfo('<b>bold.txt', (2026, 3, 15, 14, 30, 0)), 'b')");
  script_.ChooseFile(Path("d.zip"));
  Click("OpenZipBtn");
  ASSERT_EQ(List()->count(), 1);
  // The list lays its rows out from the event loop, before the user sees them.
  QApplication::processEvents();
  EXPECT_THAT(TDrawnTexts(*List()->viewport()).Texts(),
              testing::IsSupersetOf({QString("<b>bold.txt"), QString("15.03.26"), QString("14:30")}));

  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
  const TZipForm wide;
  const QFontMetrics metrics(wide.font());
  const auto* header = wide.findChild<THeaderControl*>("Header1");
  EXPECT_GE(header->sectionSize(1) - 8, metrics.horizontalAdvance(QLocale().toString(QDate(2026, 12, 28), QLocale::ShortFormat)));
}

// A name typed without ".zip" becomes one; an archive of that name, which the chooser never asked
// about, is replaced only when the user says so.
TEST_F(ZipFormTest, TheZipNameMadeFromATypedNameIsReplacedOnlyWhenTheUserSaysSo) {
  test::PythonWrites(Path("backup.zip"), "z.writestr('precious.txt', 'p')");
  const QByteArray precious = ReadFile(Path("backup.zip"));
  script_.ChooseFile(Path("backup.txt"));
  script_.AnswerMessage(ui::mrNo);
  Click("NewZipBtn");
  ASSERT_EQ(script_.Messages().size(), 1);
  EXPECT_THAT(script_.Messages()[0].toStdString(), HasSubstr("backup.zip already exists"));
  EXPECT_TRUE(ReadFile(Path("backup.zip")) == precious);

  script_.ChooseFile(Path("backup"));
  script_.AnswerMessage(ui::mrYes);
  AddDialog({Make("n.txt", "n")});
  Click("NewZipBtn");
  ExpectPeersRead(Path("backup.zip"), {{"n.txt", "n"}});
  EXPECT_FALSE(QFileInfo::exists(Path("backup")));

  // A link to nothing holds its name too.
  ASSERT_TRUE(QFile::link(Path("gone.zip"), Path("linked.zip")));
  script_.ChooseFile(Path("linked"));
  script_.AnswerMessage(ui::mrNo);
  Click("NewZipBtn");
  ASSERT_EQ(script_.Messages().size(), 3);
  EXPECT_THAT(script_.Messages()[2].toStdString(), HasSubstr("linked.zip already exists"));
  EXPECT_EQ(QFileInfo(Path("linked.zip")).symLinkTarget(), Path("gone.zip"));
  EXPECT_TRUE(script_.Unexpected().isEmpty()) << script_.Unexpected().join('\n').toStdString();
}

// Another program changes the archive between two clicks: every action works on the archive as it
// is on disk now, says that it read it again, and never writes back the old copy.
TEST_F(ZipFormTest, AnArchiveAnotherProgramReplacedIsReadAgainBeforeEveryAction) {
  Make("a.txt", "a");
  Make("b.txt", "b");
  Make("theirs.txt", "theirs");
  Make("mine.txt", "mine");
  script_.ChooseFile(Path("t.zip"));
  AddDialog({Path("a.txt"), Path("b.txt")});
  Click("NewZipBtn");
  ASSERT_EQ(List()->count(), 2);
  const auto theyRun = [this](const QStringList& args, const QByteArray& input = {}) {
    const auto result = kw::test::RunProgram("zip", QStringList{"-q"} + args, input, 60000, dir_.path());
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
  };

  theyRun({"t.zip", "theirs.txt"});
  AddDialog({Path("mine.txt")});
  Click("BtnAddFileToZip");
  EXPECT_THAT(Report(), Contains("t.zip was changed by another program; it was read again."));
  EXPECT_THAT(Report(), Contains("1 Files Zipped!"));
  ExpectPeersRead(Path("t.zip"), {{"a.txt", "a"}, {"b.txt", "b"}, {"theirs.txt", "theirs"}, {"mine.txt", "mine"}});

  // A picked entry the other program deleted: nothing is deleted, the user is told, the list is new.
  Select({"a.txt"});
  theyRun({"-d", "t.zip", "a.txt"});
  script_.AnswerMessage(ui::mrOk);
  Click("BtnDelete");
  ASSERT_EQ(script_.Messages().size(), 2);
  EXPECT_THAT(script_.Messages()[1].toStdString(), HasSubstr("entries you picked are no longer in it"));
  EXPECT_EQ(List()->count(), 3);
  ExpectPeersRead(Path("t.zip"), {{"b.txt", "b"}, {"theirs.txt", "theirs"}, {"mine.txt", "mine"}});

  // A comment typed while the archive changed is not laid over it; the user is told, and the typed
  // comment comes back at the next edit.
  script_.OnModal([&](QDialog& d) {
    auto& comment = dynamic_cast<TZipCommentForm&>(d);
    comment.CommentMemo->setPlainText("our comment");
    theyRun({"t.zip", "a.txt"});
    QTest::mouseClick(comment.BtnOK, Qt::LeftButton);
    return comment.result();
  });
  Click("ZipCommentBtn");
  ASSERT_EQ(script_.Messages().size(), 3);
  EXPECT_THAT(script_.Messages()[2].toStdString(), HasSubstr("The comments were not saved"));
  EXPECT_EQ(List()->count(), 4);
  ExpectPeersRead(Path("t.zip"), {{"a.txt", "a"}, {"b.txt", "b"}, {"theirs.txt", "theirs"}, {"mine.txt", "mine"}});
  QString shown;
  CommentDialogShows(shown, false);
  Click("ZipCommentBtn");
  EXPECT_EQ(shown, "our comment");

  // Changed before a click on File Comment: no comment is read or written for any entry.
  theyRun({"-z", "t.zip"}, "their archive comment\n");
  Select({"b.txt"});
  Click("FileCommentBtn");
  ASSERT_EQ(script_.Messages().size(), 4);
  EXPECT_THAT(script_.Messages()[3].toStdString(), HasSubstr("was changed by another program"));
  EXPECT_TRUE(script_.Unexpected().isEmpty()) << script_.Unexpected().join('\n').toStdString();
}

// Another program adds entries and Extract All reads the archive again: the list, its count and
// the rows picked afterwards are of the new archive, so a Delete takes the entry the user sees.
TEST_F(ZipFormTest, AfterAnActionReadTheArchiveAgainTheListAndItsPicksAreOfTheNewArchive) {
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) Make(name, name);
  script_.ChooseFile(Path("t.zip"));
  AddDialog({Path("b.txt"), Path("c.txt"), Path("d.txt")});
  Click("NewZipBtn");
  ASSERT_EQ(List()->count(), 3);
  ASSERT_EQ(kw::test::RunProgram("zip", {"-q", "t.zip", "a.txt", "e.txt"}, {}, 60000, dir_.path()).exitCode, 0);
  ExtractDialog([this](TZipExtractForm& d) {
    d.DestDir->setText(Path("out"));
    d.AllFilesRBtn->setChecked(true);
  });
  Click("BtnExtractFiles");
  EXPECT_THAT(Report(), Contains("5 Files Unzipped"));
  ASSERT_EQ(List()->count(), 5);
  EXPECT_EQ(Child<QLabel>("LblNumOfFiles")->text(), "5 files");
  EXPECT_EQ(ReadFile(Path("out/e.txt")), "e.txt");
  Select({"d.txt"});
  script_.AnswerMessage(ui::mrOk);
  Click("BtnDelete");
  ExpectPeersRead(Path("t.zip"), {{"a.txt", "a.txt"}, {"b.txt", "b.txt"}, {"c.txt", "c.txt"}, {"e.txt", "e.txt"}});
  EXPECT_EQ(List()->count(), 4);
}

// An update while another program appends to the archive in place, at the update's first turn
// of events: nothing is written, the user is told, and the list shows their archive.
TEST_F(ZipFormTest, AnUpdateDuringAnotherProgramsWriteWritesNothingAndSaysSo) {
  test::PythonWrites(Path("t.zip"),
                     "for n in ('f1.bin', 's.txt', 'f2.bin', 'f3.bin'):\n"
                     "    i = zipfile.ZipInfo(n, (2020, 1, 1, 0, 0, 0)); i.comment = b'about ' + n.encode()\n"
                     "    z.writestr(i, n)");
  script_.ChooseFile(Path("t.zip"));
  Click("OpenZipBtn");
  ASSERT_EQ(List()->count(), 4);
  const auto appendInPlace = [this] {
    const auto result = kw::test::RunProgram(
        "python3", {"-c", "import zipfile\nwith zipfile.ZipFile('t.zip', 'a') as z: z.writestr('theirs.txt', 'theirs')"},
        {}, 60000, dir_.path());
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
  };
  // Posted when the dialog closes; the window lets one turn pass before the update begins.
  AddDialog({Make("f2.bin", "newer f2")}, [&](TZipAddFilesForm&) {
    QMetaObject::invokeMethod(qApp, [&] { QMetaObject::invokeMethod(qApp, appendInPlace, Qt::QueuedConnection); },
                              Qt::QueuedConnection);
  });
  Click("BtnAddFileToZip");
  ASSERT_EQ(script_.Messages().size(), 1);
  EXPECT_THAT(script_.Messages()[0].toStdString(), HasSubstr("was changed by another program"));
  EXPECT_THAT(Report(), Not(Contains("1 Files Zipped!")));
  ExpectPeersRead(Path("t.zip"), {{"f1.bin", "f1.bin"}, {"s.txt", "s.txt"}, {"f2.bin", "f2.bin"}, {"f3.bin", "f3.bin"},
                                  {"theirs.txt", "theirs"}});
  EXPECT_EQ(List()->count(), 5);
}

// Another program rewrites the archive in place to the same size with other entries and sets its
// times back, as a write within one tick of the file system's clock leaves them: a Delete picked
// before, and an update during which it happens, see the change, write nothing and say so.
TEST_F(ZipFormTest, ASameSizeRewriteThatKeepsTheTimesIsSeen) {
  const auto rewriteInPlace = [this] {
    const auto result = kw::test::RunProgram(
        "python3", {"-c",
                    "import os, sys, zipfile\n"
                    "p = sys.argv[1]; before = os.stat(p)\n"
                    "with zipfile.ZipFile(p, 'w') as z:\n"
                    "    for n, d in (('g1.bin', 'uno'), ('g2.bin', 'dos')): z.writestr(zipfile.ZipInfo(n, (2020, 1, 1, 0, 0, 0)), d)\n"
                    "os.utime(p, ns=(before.st_atime_ns, before.st_mtime_ns))\n"
                    "after = os.stat(p)\n"
                    "assert (after.st_ino, after.st_size, after.st_mtime_ns) == (before.st_ino, before.st_size, before.st_mtime_ns)\n",
                    Path("t.zip")});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
  };
  for (const bool duringUpdate : {false, true}) {
    SCOPED_TRACE(duringUpdate ? "during an update" : "before a Delete");
    test::PythonWrites(Path("t.zip"), "for n, d in (('f1.bin', 'one'), ('f2.bin', 'two')): z.writestr(zipfile.ZipInfo(n, (2020, 1, 1, 0, 0, 0)), d)");
    script_.ChooseFile(Path("t.zip"));
    Click("OpenZipBtn");
    ASSERT_EQ(List()->count(), 2);
    const qsizetype messages = script_.Messages().size();
    if (duringUpdate) {
      // Posted when the dialog closes; the window lets one turn pass before the update begins.
      AddDialog({Make("f2.bin", "newer f2")}, [&](TZipAddFilesForm&) {
        QMetaObject::invokeMethod(qApp, [&] { QMetaObject::invokeMethod(qApp, rewriteInPlace, Qt::QueuedConnection); },
                                  Qt::QueuedConnection);
      });
      Click("BtnAddFileToZip");
      EXPECT_THAT(Report(), Not(Contains("1 Files Zipped!")));
    } else {
      Select({"f1.bin"});
      rewriteInPlace();
      script_.AnswerMessage(ui::mrOk);
      Click("BtnDelete");
    }
    ASSERT_GT(script_.Messages().size(), messages);
    EXPECT_THAT(script_.Messages().last().toStdString(), HasSubstr("was changed by another program"));
    ExpectPeersRead(Path("t.zip"), {{"g1.bin", "uno"}, {"g2.bin", "dos"}});
    EXPECT_EQ(List()->count(), 2);
    EXPECT_EQ(List()->findItems("g1.bin", Qt::MatchContains).size(), 1) << "the list shows their archive";
  }
  EXPECT_TRUE(script_.Unexpected().isEmpty()) << script_.Unexpected().join('\n').toStdString();
}

// A second view of an entry looks at the archive first: after another program changed it, nothing
// is opened, the user is told and the list is new; the next view shows the entry as it is now.
TEST_F(ZipFormTest, ASecondViewLooksAtTheArchiveFirst) {
  Make("doc.txt", "text to read");
  Make("theirs.txt", "theirs");
  ASSERT_EQ(kw::test::RunProgram("zip", {"-q", "v.zip", "doc.txt"}, {}, 60000, dir_.path()).exitCode, 0);
  script_.ChooseFile(Path("v.zip"));
  Click("OpenZipBtn");
  const auto view = [this] {
    const QPoint at = List()->visualItemRect(List()->item(0)).center();
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, at);
  };
  view();
  ASSERT_EQ(opened_.size(), 1);
  Make("doc.txt", "changed");
  ASSERT_EQ(kw::test::RunProgram("zip", {"-q", "v.zip", "doc.txt", "theirs.txt"}, {}, 60000, dir_.path()).exitCode, 0);
  view();
  EXPECT_EQ(opened_.size(), 1);
  ASSERT_EQ(script_.Messages().size(), 1);
  EXPECT_THAT(script_.Messages()[0].toStdString(), HasSubstr("was changed by another program"));
  EXPECT_EQ(List()->count(), 2);
  view();
  ASSERT_EQ(opened_.size(), 2);
  EXPECT_EQ(ReadFile(opened_[1]), "changed");
}

// Another program moved the archive away after the list was shown: a Delete of a row or a Freshen
// makes no new empty archive in its place, says so, and leaves no rows of the old one to pick.
TEST_F(ZipFormTest, DeleteOrFreshenOfAnArchiveMovedAwayMakesNoNewOne) {
  for (const bool freshen : {false, true}) {
    SCOPED_TRACE(freshen ? "freshen" : "delete");
    QFile::remove(Path("moved.zip"));
    Make("a.txt", "a");
    Make("b.txt", "b");
    script_.ChooseFile(Path("t.zip"));
    AddDialog({Path("a.txt"), Path("b.txt")});
    Click("NewZipBtn");
    ASSERT_EQ(List()->count(), 2);
    ASSERT_TRUE(QFile::rename(Path("t.zip"), Path("moved.zip")));
    if (freshen) {
      AddDialog({Path("a.txt")}, [](TZipAddFilesForm& d) { d.ZipAction->setCurrentIndex(int(TZipAction::zaFreshen)); });
      Click("BtnAddFileToZip");
    } else {
      Select({"b.txt"});
      script_.AnswerMessage(ui::mrOk);
      Click("BtnDelete");
    }
    EXPECT_FALSE(QFileInfo::exists(Path("t.zip")));
    ASSERT_FALSE(script_.Messages().isEmpty());
    EXPECT_THAT(script_.Messages().last().toStdString(), HasSubstr("was moved or deleted by another program"));
    EXPECT_EQ(List()->count(), 0);
    EXPECT_EQ(Child<QLabel>("LblNumOfFiles")->text(), "0 files");
    EXPECT_EQ(Child<QLabel>("ZipSizeLabel")->text(), "");
    ExpectPeersRead(Path("moved.zip"), {{"a.txt", "a"}, {"b.txt", "b"}});
  }
}

// Cancel while a comment is saved: the archive stays, no error box, and the typed comment comes
// back at the next edit.
TEST_F(ZipFormTest, ACancelledCommentSaveKeepsTheTypedComment) {
  script_.ChooseFile(Path("c.zip"));
  AddDialog({Make("a.txt", "a")});
  Click("NewZipBtn");
  const QByteArray before = ReadFile(Path("c.zip"));
  script_.OnModal([this](QDialog& d) {
    auto& comment = dynamic_cast<TZipCommentForm&>(d);
    comment.CommentMemo->setPlainText("typed with care");
    QTest::mouseClick(comment.BtnOK, Qt::LeftButton);
    // Seen when the save lets events in.
    QMetaObject::invokeMethod(Child<QToolButton>("BtnCancel"), &QAbstractButton::click, Qt::QueuedConnection);
    return comment.result();
  });
  Click("ZipCommentBtn");
  EXPECT_TRUE(ReadFile(Path("c.zip")) == before);
  EXPECT_THAT(Report().join(QLatin1Char('\n')).toStdString(), HasSubstr("Saving the comment cancelled; the archive was left as it was."));
  EXPECT_TRUE(script_.Messages().isEmpty()) << script_.Messages().join('\n').toStdString();
  QString shown;
  CommentDialogShows(shown, true);
  Click("ZipCommentBtn");
  EXPECT_EQ(shown, "typed with care");
  QString comment;
  test::PythonEntries(Path("c.zip"), {}, &comment);
  EXPECT_EQ(comment, "typed with care");
}

// New Zip over an existing archive with a mask that matches nothing: the old archive stays.
TEST_F(ZipFormTest, ANewArchiveThatTookNoFileLeavesTheOldOne) {
  test::PythonWrites(Path("old.zip"), "z.writestr('precious.txt', 'p')");
  const QByteArray precious = ReadFile(Path("old.zip"));
  script_.ChooseFile(Path("old.zip"));
  AddDialog({Path("*.nothing")});
  Click("NewZipBtn");
  EXPECT_THAT(Report(), Contains("No files were Zipped!"));
  EXPECT_THAT(Report(), Contains("old.zip was left as it was."));
  EXPECT_TRUE(ReadFile(Path("old.zip")) == precious);
}

}  // namespace
}  // namespace kw::zip
