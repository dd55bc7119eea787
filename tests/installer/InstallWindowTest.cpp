// The installer's main window: moved out of sight or maximised, and the run started at its first
// activation as the root's properties say.

#include "installer/ui/InstallMainWindow.h"
#include "tests/installer/InstallFixture.h"

#include <QCoreApplication>
#include <QTest>
#include <QWidget>

namespace kw::installer::test {
namespace {

struct WindowCase {
  const char* name;
  bool runAutomatic;
  bool hideMainForm;
  bool maximised;
  bool runs;
};

class InstallWindowTest : public InstallFixture, public ::testing::WithParamInterface<WindowCase> {
 protected:
  void SetUp() override {
    InstallFixture::SetUp();
    OneFileScript(NewScript())->Compress(coMirrorArchives | coBuild | coForceNetFilesLocal | coIncludeAll);
  }
  // The script on a window of its own, as the installer's form owns it; with `webFrom` a web
  // distribution from that host.
  std::pair<QWidget*, TInstall*> ScriptOnWindow(const QString& webFrom = {}) {
    auto* form = new QWidget;
    form->resize(435, 300);
    script_.reset(form);
    if (webFrom.isEmpty()) return {form, OneFileScript(form)};
    auto* location = new TNetInstallLocation(form);
    location->LoginInformation.Hostname = webFrom;
    return {form, OneFileScript(form, location, dtWeb)};
  }
};

TEST_P(InstallWindowTest, FirstActivationMaximisesAndRuns) {
  const WindowCase& c = GetParam();
  auto [form, root] = ScriptOnWindow();
  root->RunAutomatic = c.runAutomatic;
  root->SetHideMainForm(c.hideMainForm);
  int runs = 0;
  root->OnAfterNotifyGoodInstall = [&](TCustomInstall&) { ++runs; };
  TInstallMainWindow window(*root);
  EXPECT_EQ(window.MainWindow(), form);
  if (c.hideMainForm) {
    EXPECT_EQ(form->pos(), QPoint(-870, -600));
  }
  form->show();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  QCoreApplication::sendPostedEvents();  // the run follows the activation
  EXPECT_EQ(form->isMaximized(), c.maximised);
  EXPECT_EQ(runs, c.runs ? 1 : 0);
  // Later activations change nothing.
  form->hide();
  form->showNormal();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(runs, c.runs ? 1 : 0);
  EXPECT_FALSE(form->isMaximized());
}

INSTANTIATE_TEST_SUITE_P(Windows, InstallWindowTest,
                         ::testing::Values(WindowCase{"Defaults", true, false, true, true},
                                           WindowCase{"WithoutRunAutomaticOnlyMaximises", false, false, true, false},
                                           WindowCase{"HiddenRunsWithoutMaximising", true, true, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InstallWindowTest, MaximisedAndHiddenExcludeEachOtherOutsideLoading) {
  TInstall* root = OneFileScript(NewScript());
  EXPECT_TRUE(root->AutoMaximizeWindow());
  EXPECT_FALSE(root->HideMainForm());
  EXPECT_TRUE(root->RunAutomatic);
  root->SetHideMainForm(true);
  EXPECT_FALSE(root->AutoMaximizeWindow());
  root->SetAutoMaximizeWindow(true);
  EXPECT_FALSE(root->HideMainForm());
  // While the script is streamed in, the values are only stored.
  NewScript();
  TInstall* loading = nullptr;
  {
    TScriptLoading streaming;
    loading = OneFileScript(script_.get());
    loading->SetHideMainForm(true);
    loading->SetAutoMaximizeWindow(true);
    EXPECT_TRUE(loading->HideMainForm());
  }
  EXPECT_TRUE(loading->AutoMaximizeWindow());
  EXPECT_TRUE(loading->HideMainForm());
}

TEST_F(InstallWindowTest, WithoutAWindowOnlyAManualRunIsPossible) {
  TInstall* root = OneFileScript(NewScript());
  try {
    TInstallMainWindow window(*root);
    ADD_FAILURE() << "no error";
  } catch (const IEInstall& e) {
    EXPECT_EQ(e.Message(), "Application.MainForm is undefined and the TInstall is not on a form. Therefore, therefore the TInstall can't run the installation automatically");
  }
  root->RunAutomatic = false;
  EXPECT_EQ(TInstallMainWindow(*root).MainWindow(), nullptr);
}

// Records the calls the root sends its children, with the window's cursor at each.
class CallRecorder : public TInstallObject {
 public:
  CallRecorder(QObject* owner, QWidget& window, QStringList& log) : TInstallObject(owner), window_(window), log_(log) {}
  int RegisteredType() const override { return rtDialog; }
  void ReceiveComponentCall(TInstallContainer*, int code, TObject*) override {
    log_ << QString("%1 %2").arg(code).arg(window_.cursor().shape() == Qt::WaitCursor ? "busy" : "arrow");
  }

 private:
  QWidget& window_;
  QStringList& log_;
};

// A container's install (here the root's own) shows the busy cursor; the end of the run takes it back.
TEST_F(InstallWindowTest, AContainersInstallShowsTheBusyCursor) {
  auto [form, root] = ScriptOnWindow();
  form->setCursor(Qt::PointingHandCursor);
  TInstallMainWindow window(*root);
  QStringList log;
  (new CallRecorder(form, *form, log))->SetContainer(root);
  root->Process();
  EXPECT_TRUE(log.contains("-992 busy")) << log.join(", ").toStdString();
  EXPECT_FALSE(log.contains("-992 arrow")) << log.join(", ").toStdString();
  EXPECT_EQ(form->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(InstallWindowTest, ReadingTheArchiveInformationShowsTheBusyCursorBetweenItsEvents) {
  for (const bool fails : {false, true}) {
    // The list of a net distribution cannot be fetched when nobody listens there.
    auto [form, root] = ScriptOnWindow(fails ? "127.0.0.1:1" : "");
    form->setCursor(Qt::PointingHandCursor);
    TInstallMainWindow window(*root);
    QStringList log;
    (new CallRecorder(form, *form, log))->SetContainer(root);
    const auto cursor = [&] { return QString(form->cursor().shape() == Qt::WaitCursor ? "busy" : "arrow"); };
    root->OnBeforeReadArchiveInfo = [&](TCustomInstall&) { log << "before " + cursor(); };
    root->OnAfterReadArchiveInfo = [&](TCustomInstall&) { log << "after " + cursor(); };
    if (fails) {
      EXPECT_ANY_THROW(root->ReadArchiveInfo());
      EXPECT_EQ(log, QStringList({"before arrow", "-984 arrow", "-974 busy", "-973 busy"}));
    } else {
      root->ReadArchiveInfo();
      EXPECT_EQ(log, QStringList({"before arrow", "-984 arrow", "-974 busy", "-973 busy", "after arrow", "-983 arrow"}));
      // Read once in a run.
      root->ReadArchiveInfo();
      EXPECT_EQ(log.size(), 6);
    }
    EXPECT_EQ(form->cursor().shape(), Qt::PointingHandCursor);
  }
}

}  // namespace
}  // namespace kw::installer::test
