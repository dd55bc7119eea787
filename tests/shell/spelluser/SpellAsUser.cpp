// spell_as_user PROGRAM_FOLDER TEXT: starts the suite on the program folder (ending in "/") as the
// program body does, checks TEXT with the Words tab's spell button in English, adds each questioned
// word to the dictionary and prints, one a line, "questioned: <word>" for each question and
// "message: <text>" for each message shown. Run as another user by the user dictionary's test.
#include <QAbstractButton>
#include <QComboBox>
#include <QTextStream>
#include <QToolButton>

#include "platform/ui/Application.h"
#include "platform/ui/ScriptedDialogs.h"
#include "shell/DataMod.h"
#include "shell/Globals.h"
#include "shell/MnForm.h"
#include "shell/Program.h"
#include "words/DataModWords.h"
#include "words/WordsTab.h"
#include "words/kwRich.h"
#include "words/spell/ui/AbsSpell.h"
#include "words/spell/ui/Spell32.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  kw::ui::TApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() != 3) return 2;
  QTextStream out(stdout);
  kw::ui::TScriptedDialogs dialogs;
  kw::ui::SetApplicationTitle(QString::fromLatin1(kApplicationTitle));
  CreateSuite(args[1] + QStringLiteral("kwoffice"));
  MnForm->show();
  MnForm->CompleteTabs();
  MnForm->MnComboBoxLang->setCurrentIndex(1);
  kw::spell::TSpellDlg* spell = DataMod->Words->SpellDlg1;
  QObject::connect(
      spell, &kw::spell::TSpellDlg::Questioned, spell,
      [&](const QString& word) {
        out << "questioned: " << word << '\n';
        dialogs.AnswerMessage(kw::ui::mrYes);
        spell->Dialog()->findChild<QAbstractButton*>(QStringLiteral("btnAdd"))->click();
      },
      Qt::QueuedConnection);
  MnForm->Words->RichEdit->SetText(args[2]);
  MnForm->Words->WpBtnSpellCk->click();
  for (QString message : dialogs.Messages()) out << "message: " << message.replace(QStringLiteral("\r\n"), QStringLiteral(" ")) << '\n';
  DestroySuite();
  return 0;
}
