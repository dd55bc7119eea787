/*
 * Shows the lines of a gpg key listing in one list box and runs gpg actions on the line selected
 * there. A listing button fills the list through Listing and ShowLines, a click on a line enables
 * the buttons that suit its kind, and the action then cuts the key out of that line's text. The
 * list text is thus the state the actions share, and no separate table of keys is kept. Actions
 * that run gpg enter through the wrapper made in the constructor, which holds back input until
 * they return. Failures arrive as EPgpError and are shown by the handler that made the call.
 */
#include "mail/ui/PgpFrm.h"

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <utility>

#include "controls/PasswordInputQuery.h"
#include "mail/GpgListing.h"
#include "mail/ui/PgpActions.h"
#include "platform/files/FileNames.h"
#include "platform/files/OrdinaryFile.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/InputHold.h"
#include "platform/ui/Named.h"

namespace kw::mail {

using ui::Named;

namespace {

// How many characters SelectedId takes from a listing line, starting at kIdentityColumn. The two
// describe fixed columns, so they must change together with the layout of the listing.
constexpr int kIdentityLength = 48;

QString Joined(const QStringList& lines) { return lines.join(QStringLiteral("\r\n")); }

// GnuPG writes the key file itself, straight into the name given: the chooser checks this one.
QString KeyFileFor(const QString& chosen) {
  // Only the last suffix is replaced: "keys.old.txt" becomes "keys.old.asc" and "bob" becomes
  // "bob.asc", in the same folder. A name that already ends in ".asc" keeps its file name.
  const QFileInfo info(chosen);
  return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".asc");
}

// A key file holds keys and their signatures: far less than this.
constexpr qint64 kMaxKeyFileSize = 64 * 1024 * 1024;

// Copies the key file the user chose into `copy`, so that the keys shown before adding are the
// keys added, whatever happens to the file meanwhile. Throws EPgpError when it is no ordinary file
// or too large for a key file.
void CopyKeyFile(const QString& path, const QString& copy) {
  // Declared outside the block because the size check and the write below need the bytes after the
  // source file is closed.
  QByteArray keys;
  try {
    QFile file;
    // AutoCloseHandle gives the opened handle to the QFile, which closes it when the block ends.
    if (!file.open(files::OpenOrdinaryFile(path), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
      throw EPgpError(QStringLiteral("Cannot read \"%1\": %2").arg(path, file.errorString()));
    // One byte over the limit is asked for, so that an oversized file shows itself without being
    // read whole. A file of exactly 67108864 bytes passes; a longer one yields 67108865 bytes and
    // is refused below.
    keys = file.read(kMaxKeyFileSize + 1);
  } catch (const files::EFileError& error) {
    // Turned into the one exception type the button handlers catch, so that a refused file is
    // reported like a failed gpg run.
    throw EPgpError(QString::fromUtf8(error.what()));
  }
  if (keys.size() > kMaxKeyFileSize)
    throw EPgpError(QStringLiteral("\"%1\" is larger than a key file can be").arg(path));
  // A short write counts as a failure. The flush belongs to the test because QFile buffers: a full
  // disk might otherwise show up only in the destructor, which cannot report it.
  QFile out(copy);
  if (!out.open(QIODevice::WriteOnly) || out.write(keys) != keys.size() || !out.flush())
    throw EPgpError(QStringLiteral("Cannot write \"%1\": %2").arg(copy, out.errorString()));
}

}  // namespace

// The form keeps its own TPgpProgram, moved in, so the caller need not keep one alive while the
// window is open.
TPgpForm::TPgpForm(TPgpProgram program, QWidget* owner) : TGradientForm(owner), program_(std::move(program)) {
  setObjectName(QStringLiteral("PgpForm"));
  setWindowTitle(QStringLiteral("    PGP actions"));
  auto* layout = new QVBoxLayout(this);
  ListBoxKeys = Named<QListWidget>("ListBoxKeys", this);
  // The listing is in columns.
  ListBoxKeys->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  ListBoxKeys->setMinimumHeight(129);
  ListBoxKeys->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  layout->addWidget(ListBoxKeys, 1);

  // Object name and caption are separate: the name repeats the member's name, while the caption is
  // what the user reads.
  const auto button = [this](const char* name, const char* caption) {
    auto* b = Named<QPushButton>(name, QString::fromLatin1(caption), this);
    b->setMinimumSize(150, 36);
    return b;
  };
  BtnPubKeys = button("BtnPubKeys", "Show Public Keys");
  BtnAddPubKeyfile = button("BtnAddPubKeyfile", "Add a Public Key file");
  BtnSecKeys = button("BtnSecKeys", "Show Secret Keys");
  BtnConvEncrypt = button("BtnConvEncrypt", "Convential Encrypt");
  BtnPubKeysVfy = button("BtnPubKeysVfy", "Public Keys - Verifiers");
  BtnMakePubKeyfile = button("BtnMakePubKeyfile", "Create Public Key file");
  BtnMakeSecKeyfile = button("BtnMakeSecKeyfile", "Create Secret Key File");
  BtnViewFingPrint = button("BtnViewFingPrint", "Show Key Fingerprint");
  BtnRmvPubKey = button("BtnRmvPubKey", "Remove a Public Key");
  BtnMakeKeyPair = button("BtnMakeKeyPair", "Create New Key Pair");
  BtnOK = Named<QPushButton>("BtnOK", style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this);
  BtnOK->setMinimumSize(75, 28);
  auto* grid = new QGridLayout;
  // The position in these lists is the position in the grid. The last two rows have three buttons,
  // which leaves row 2, column 3 free for OK below.
  const QList<QList<QPushButton*>> rows{{BtnPubKeys, BtnAddPubKeyfile, BtnSecKeys, BtnConvEncrypt},
                                        {BtnPubKeysVfy, BtnMakePubKeyfile, BtnMakeSecKeyfile},
                                        {BtnViewFingPrint, BtnRmvPubKey, BtnMakeKeyPair}};
  for (int r = 0; r < rows.size(); ++r)
    for (int c = 0; c < rows[r].size(); ++c) grid->addWidget(rows[r][c], r, c);
  grid->addWidget(BtnOK, 2, 3, Qt::AlignRight | Qt::AlignBottom);
  layout->addLayout(grid);
  // The list is still empty, so no action that needs a selected key may be offered.
  EnableSelectionButtons(false, false);
  resize(680, 340);

  // Each action runs gpg, whose wait lets events in: nothing else in the window takes input meanwhile.
  // The wait holds the user's input back, so what was given then meets the hold before it ends,
  // never the window after.
  const auto held = [this](void (TPgpForm::*action)()) {
    // The member pointer is copied into the inner lambda because the parameter is gone by the time
    // a click arrives. The inner lambda takes no arguments, so it fits both clicked and
    // itemClicked; Qt drops what those signals pass.
    return [this, action] {
      const kw::ui::TInputHold hold;
      (this->*action)();
      // Must run while `hold` still exists: it is destroyed only at the closing brace, after the
      // waiting input has been dealt with.
      kw::ui::TInputHold::Drain();
    };
  };
  connect(BtnPubKeys, &QPushButton::clicked, this, held(&TPgpForm::BtnPubKeysClick));
  connect(BtnPubKeysVfy, &QPushButton::clicked, this, held(&TPgpForm::BtnPubKeysVfyClick));
  connect(BtnSecKeys, &QPushButton::clicked, this, held(&TPgpForm::BtnSecKeysClick));
  connect(BtnAddPubKeyfile, &QPushButton::clicked, this, held(&TPgpForm::BtnAddPubKeyfileClick));
  connect(BtnMakePubKeyfile, &QPushButton::clicked, this, held(&TPgpForm::BtnMakePubKeyfileClick));
  connect(BtnMakeSecKeyfile, &QPushButton::clicked, this, held(&TPgpForm::BtnMakeSecKeyfileClick));
  connect(BtnViewFingPrint, &QPushButton::clicked, this, held(&TPgpForm::BtnViewFingPrintClick));
  connect(BtnRmvPubKey, &QPushButton::clicked, this, held(&TPgpForm::BtnRmvPubKeyClick));
  connect(BtnConvEncrypt, &QPushButton::clicked, this, held(&TPgpForm::BtnConvEncryptClick));
  connect(BtnMakeKeyPair, &QPushButton::clicked, this, held(&TPgpForm::BtnMakeKeyPairClick));
  connect(ListBoxKeys, &QListWidget::itemClicked, this, held(&TPgpForm::ListBoxKeysClick));
  // Closes the window without running gpg, so it needs no hold.
  connect(BtnOK, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrOk); });
}

// The public flag governs three buttons and the secret flag one; the other buttons work without a
// selection. Whatever clears the list must call this with both false, since the selected line is
// gone.
void TPgpForm::EnableSelectionButtons(bool pub, bool sec) {
  BtnMakePubKeyfile->setEnabled(pub);
  BtnViewFingPrint->setEnabled(pub);
  BtnRmvPubKey->setEnabled(pub);
  BtnMakeSecKeyfile->setEnabled(sec);
}

// Replaces the list by the lines of `text`. With `keysOnly`, empty lines and those whose first
// character is '9' or lower in code are left out, which covers spaces and digits; without it every
// line is shown.
void TPgpForm::ShowLines(const QString& text, bool keysOnly, bool indentSignatures) {
  ListBoxKeys->clear();
  EnableSelectionButtons(false, false);
  for (QString line : text.split('\n')) {
    // Splitting at '\n' leaves the '\r' of a CRLF line end behind, and it would become part of the
    // text the key is later cut from.
    if (line.endsWith('\r')) line.chop(1);
    // Key listings show the lines that begin with a letter: the key, signature and header lines.
    if (keysOnly && (line.isEmpty() || line[0].unicode() <= '9')) continue;
    // Comes after the filter on purpose: an indented line begins with a space and would be dropped
    // by it.
    if (indentSignatures && line.startsWith(QLatin1String("sig"))) line.prepend(QString(6, ' '));
    ListBoxKeys->addItem(line);
  }
}

void TPgpForm::Listing(TKeyRing ring, bool withSignatures, bool indentSignatures) {
  // Emptied before gpg runs, so that a failed run leaves an empty list and not the lines of
  // another ring under the error message.
  ListBoxKeys->clear();
  EnableSelectionButtons(false, false);
  try {
    ShowLines(program_.ListKeys(ring, withSignatures), true, indentSignatures);
  } catch (const EPgpError& error) {
    ShowPgpError(QStringLiteral("The PGP program could not list the keys"), error);
  }
}

void TPgpForm::BtnPubKeysClick() { Listing(TKeyRing::Public, false, false); }
// Indenting sets the signature lines off from the key they belong to.
void TPgpForm::BtnPubKeysVfyClick() { Listing(TKeyRing::Public, true, true); }
void TPgpForm::BtnSecKeysClick() { Listing(TKeyRing::Secret, true, false); }

void TPgpForm::ListBoxKeysClick() {
  // The first three characters tell the kind of line: "pub" enables the public key actions and
  // "sec" the secret key one. Other lines, such as "uid" or an indented signature, disable all
  // four, as does having no current line.
  const QListWidgetItem* item = ListBoxKeys->currentItem();
  const QString kind = item ? item->text().left(3) : QString();
  EnableSelectionButtons(kind == QLatin1String("pub"), kind == QLatin1String("sec"));
}

QString TPgpForm::SelectedId() const {
  const QListWidgetItem* item = ListBoxKeys->currentItem();
  // mid() returns what there is when the line is shorter than the column range, and an empty
  // string when it ends before the column.
  return item ? item->text().mid(kIdentityColumn, kIdentityLength) : QString();
}

QString TPgpForm::SelectedKey() const {
  const QListWidgetItem* item = ListBoxKeys->currentItem();
  if (!item) return {};
  // The key the line shows: keys of one user ID are told apart by their key IDs.
  const QString keyId = KeyIdOfListingLine(item->text());
  // The user ID is only the fallback for a line in which no key ID was found.
  return keyId.isEmpty() ? SelectedId() : keyId;
}

void TPgpForm::BtnAddPubKeyfileClick() {
  ui::TFileDialog dialog;
  dialog.Title = QStringLiteral("Select key file to add to public key ring");
  if (!ui::Dialogs().OpenFile(dialog)) return;
  try {
    // Declared before the copy and the two calls that read it, so the work folder object outlives
    // them all.
    const TPgpWorkFolder work(program_.Settings().TempDir);
    const QString keyFile = work.File(QStringLiteral("KeyToAdd.asc"));
    CopyKeyFile(dialog.FileName, keyFile);
    // Both this question and AddKey get the copy. Giving either of them the chosen name would let
    // the keys shown differ from the keys added. A refusal ends here without a message.
    if (!ConfirmKeysToAdd(program_, keyFile)) return;
    program_.AddKey(keyFile);
  } catch (const EPgpError& error) {
    ShowPgpError(QStringLiteral("The key file could not be added to the public key ring"), error);
    return;
  }
  ui::ShowMessage(Joined({QStringLiteral("The key file"), QLatin1Char('"') + dialog.FileName + QLatin1Char('"'),
                          QStringLiteral("has been added to the public key ring.")}));
}

// Writes the selected key to a file, for either ring. The ring picks the titles and messages and
// is passed on to ExtractKey; the steps are the same.
void TPgpForm::MakeKeyFile(TKeyRing ring) {
  const QListWidgetItem* item = ListBoxKeys->currentItem();
  if (!item) return;
  const bool secret = ring == TKeyRing::Secret;
  ui::TFileDialog dialog;
  dialog.Title = secret ? QStringLiteral("Name for key file extracted from secret key ring")
                        : QStringLiteral("Name for key file extracted from public key ring");
  dialog.SavedAs = KeyFileFor;
  if (!ui::Dialogs().SaveFile(dialog)) return;
  // The dialog returns the name as chosen, so the real one is worked out again. For "bob.txt" gpg
  // writes "bob.asc": the names differ and the question below is asked if that file exists. For
  // "bob.asc" in the same folder they are equal and it is skipped.
  const QString keyFile = KeyFileFor(dialog.FileName);
  // The dialog asked about the name chosen, not about this one.
  if (keyFile != dialog.FileName && kw::files::NameTaken(keyFile) &&
      ui::MessageDlg(QStringLiteral("%1 already exists.\r\nDo you want to replace it?").arg(keyFile),
                     ui::TMsgDlgType::mtConfirmation, ui::mbYes | ui::mbNo) != ui::mrYes)
    return;
  // ExtractKey can fail in two ways: by an exception, which carries details, or by returning
  // false, which gets the plain message. Both return before the success message.
  bool made = false;
  try {
    made = program_.ExtractKey(SelectedKey(), keyFile, ring);
  } catch (const EPgpError& error) {
    ShowPgpError(QStringLiteral("Error creating key file"), error);
    return;
  }
  if (!made) {
    ui::ShowMessage(QStringLiteral("Error creating key file"));
    return;
  }
  // `item` is read again after gpg has run. The input hold around the click keeps the user from
  // starting another listing during the wait, which would have deleted it.
  ui::ShowMessage(Joined({secret ? QStringLiteral("The secret key file") : QStringLiteral("The public key file"),
                          QLatin1Char('"') + keyFile + QLatin1Char('"'), QStringLiteral("for the user ID"),
                          QLatin1Char('"') + item->text() + QLatin1Char('"'), QString(),
                          QStringLiteral("has been created!")}));
}

void TPgpForm::BtnMakePubKeyfileClick() { MakeKeyFile(TKeyRing::Public); }
void TPgpForm::BtnMakeSecKeyfileClick() { MakeKeyFile(TKeyRing::Secret); }

void TPgpForm::BtnViewFingPrintClick() {
  if (!ListBoxKeys->currentItem()) return;
  try {
    const QString text = program_.KeyFingerprint(SelectedKey());
    // The fingerprint replaces the listing, unfiltered because its lines may begin with spaces or
    // digits. SelectedKey has been read by then; afterwards a key must be listed again to act on
    // it. An empty answer leaves the listing as it is.
    if (!text.isEmpty()) ShowLines(text, false, false);
  } catch (const EPgpError& error) {
    ShowPgpError(QStringLiteral("The PGP program could not show the key's fingerprint"), error);
  }
}

void TPgpForm::BtnRmvPubKeyClick() {
  QListWidgetItem* item = ListBoxKeys->currentItem();
  if (!item) return;
  // The question shows the user ID, which a person can recognise, while the removal below goes by
  // SelectedKey, which prefers the key ID.
  const QString id = SelectedId();
  if (ui::MessageDlg(QStringLiteral("Remove the public key\r\n") + id + QStringLiteral("  ?"),
                     ui::TMsgDlgType::mtConfirmation, ui::mbOKCancel) != ui::mrOk)
    return;
  try {
    program_.RemoveKey(SelectedKey());
  } catch (const EPgpError& error) {
    ShowPgpError(QStringLiteral("The public key could not be removed"), error);
    return;
  }
  // Reached only when RemoveKey did not throw. Destroying a QListWidgetItem also takes it out of
  // its list, so the row goes without a new listing.
  delete item;
}

void TPgpForm::BtnConvEncryptClick() {
  ui::TFileDialog dialog;
  dialog.Title = QStringLiteral("Select file to make secure");
  if (!ui::Dialogs().OpenFile(dialog)) return;
  QString passPhrase;
  if (!PasswordInputQuery(QStringLiteral("PGP Conventional Encrypt"), QStringLiteral("Enter password:  "), passPhrase,
                          program_.Settings().HidePassPhrase ? QChar('*') : QChar()))
    return;
  const QFileInfo file(dialog.FileName);
  // The result lies beside the source with the last suffix replaced: "report.v2.doc" gives
  // "report.v2.pgp". Files that differ only in suffix share one output name, one more reason to
  // ask before replacing.
  const QString output = file.path() + QLatin1Char('/') + file.completeBaseName() + QStringLiteral(".pgp");
  // The program runs without a window, so the question it would ask is asked here.
  if (kw::files::NameTaken(output) &&
      ui::MessageDlg(QStringLiteral("The file \"") + output + QStringLiteral("\"\r\nalready exists. Replace it?"),
                     ui::TMsgDlgType::mtConfirmation, ui::mbYes | ui::mbNo) != ui::mrYes)
    return;
  // The last question before the run; a refusal leaves without calling gpg.
  if (!ui::ReadOnlyReplaceAgreed(output)) return;
  try {
    program_.EncryptConventional(file.filePath(), output, passPhrase);
  } catch (const EPgpError& error) {
    ShowPgpError(QStringLiteral("The file could not be encrypted"), error);
    return;
  }
  ui::ShowMessage(Joined({QStringLiteral("The file"), QLatin1Char('"') + file.filePath() + QLatin1Char('"'),
                          QStringLiteral("has been encrypted with the password into"),
                          QLatin1Char('"') + output + QLatin1Char('"')}));
}

void TPgpForm::BtnMakeKeyPairClick() {
  // The window keeps painting while the key is made in the terminal; nothing else starts meanwhile.
  const QList<QPushButton*> buttons = findChildren<QPushButton*>();
  // Only the buttons enabled now are remembered. With no key selected the four selection buttons
  // are already off, and enabling every button afterwards would offer them without a key.
  QList<QPushButton*> enabled;
  for (QPushButton* button : buttons)
    if (button->isEnabled()) enabled.append(button);
  for (QPushButton* button : enabled) button->setEnabled(false);
  // Enables the buttons again from its destructor, so an exception cannot leave them off. It
  // refers to `enabled`, which is declared earlier and therefore outlives it. An error message
  // shown in the catch below still finds the buttons disabled.
  struct TEnableAgain {
    QList<QPushButton*>& buttons;
    ~TEnableAgain() {
      for (QPushButton* button : buttons) button->setEnabled(true);
    }
  } again{enabled};
  try {
    program_.GenerateKey();
  } catch (const EPgpError& error) {
    ShowPgpError(QStringLiteral("The PGP program could not be started"), error);
  }
}

// Without a usable program no window is made. The form lives on the stack, so it and its
// TPgpProgram last until the modal loop returns.
void ShowPgpForm(QWidget* owner) {
  std::optional<TPgpProgram> program = PgpProgramOrMessage();
  if (!program) return;
  TPgpForm form(std::move(*program), owner);
  ui::ShowModal(form);
}

}  // namespace kw::mail
