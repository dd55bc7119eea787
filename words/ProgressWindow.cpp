#include "words/ProgressWindow.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/core/Exception.h"
#include "platform/core/MainThread.h"

namespace kw::words {

TProgressWindow::TProgressWindow(QWidget* owner, const QString& name, const QString& title) : dialog_(owner) {
  dialog_.setObjectName(name);
  dialog_.setWindowTitle(title);
  label_ = new QLabel(&dialog_);
  label_->setMinimumWidth(200);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), &dialog_);
  cancel->setObjectName(QStringLiteral("BtnCancel"));
  auto* layout = new QVBoxLayout(&dialog_);
  layout->addWidget(label_);
  layout->addWidget(cancel, 0, Qt::AlignHCenter);
  QObject::connect(cancel, &QPushButton::clicked, &dialog_, [this] { cancelled_ = true; });
  QObject::connect(&dialog_, &QDialog::rejected, &dialog_, [this] { cancelled_ = true; });
  hold_.emplace(std::vector<QWidget*>{cancel}, [this] { cancelled_ = true; });
}

void TProgressWindow::Show(const QString& text) {
  label_->setText(text);
  if (!dialog_.isVisible()) dialog_.show();
}

void TProgressWindow::Close() {
  dialog_.hide();
  kw::ui::TInputHold::Drain();
}

namespace {

// Runs `work` with what goes between its pieces, as LoadInPieces says.
void RunInPieces(QWidget* owner, const TPiecesWindow& window,
                 const std::function<void(const kw::richedit::TLoadProgress& between)>& work) {
  constexpr qint64 kBeforeProgress = qint64(1) << 20;
  TProgressWindow progress(owner, window.name, window.title);
  try {
    work([&](qint64 done, qint64 total) {
      // Once cancelled, what is told is how much of the work is still to be taken back.
      const QString doing = progress.Cancelled() ? QStringLiteral("Cancelling") : window.doing;
      if (total >= kBeforeProgress) progress.Show(QStringLiteral("%1: %2%").arg(doing).arg(done * 100 / total));
      kw::core::ProcessMessages();
      if (progress.Cancelled()) return false;
      // The last check: what follows can no longer be stopped, so the window no longer offers Cancel.
      if (done >= total) progress.Close();
      return true;
    });
  } catch (...) {
    // Taking the pieces back let no events in either.
    progress.Close();
    throw;
  }
  // The last piece let no events in: what was given meanwhile meets the hold, not the document.
  progress.Close();
}

}  // namespace

kw::richedit::TLoadCut LoadInPieces(QWidget* owner, const TPiecesWindow& window,
                                    const std::function<kw::richedit::TLoadCut(const kw::richedit::TLoadProgress& between)>& load) {
  kw::richedit::TLoadCut cut = kw::richedit::lcWhole;
  RunInPieces(owner, window, [&](const kw::richedit::TLoadProgress& between) { cut = load(between); });
  return cut;
}

kw::richedit::TChangeMade ChangeInPieces(
    QWidget* owner, const TPiecesWindow& window,
    const std::function<kw::richedit::TChangeMade(const kw::richedit::TLoadProgress& between)>& change) {
  kw::richedit::TChangeMade made = kw::richedit::cmMade;
  RunInPieces(owner, window, [&](const kw::richedit::TLoadProgress& between) { made = change(between); });
  return made;
}

bool PagesWithProgress(QWidget* owner, const QString& name, const QString& title,
                       const std::function<void(const TPageStep& between)>& work) {
  constexpr int kPagesBeforeProgress = 20;
  TProgressWindow progress(owner, name, title);
  try {
    work([&](const QString& text, int pages) {
      if (pages >= kPagesBeforeProgress) progress.Show(text);
      kw::core::ProcessMessages();
      if (progress.Cancelled()) throw kw::EAbort();
    });
  } catch (const kw::EAbort&) {
    progress.Close();
    return false;
  } catch (...) {
    progress.Close();
    throw;
  }
  // The last page let no events in: what was given meanwhile meets the hold, not what comes next.
  progress.Close();
  return !progress.Cancelled();
}

bool PrintWithProgress(kw::richedit::TRichEdit& editor, const QString& title, int fromPage, int toPage) {
  return PagesWithProgress(editor.window(), QStringLiteral("PrintProgress"), QStringLiteral("Print"), [&](const TPageStep& between) {
    editor.Print(title, fromPage, toPage, [&](int page, int done) { between(QStringLiteral("Printing page %1").arg(page), done); });
  });
}

void PasteInPieces(kw::richedit::TRichEdit& editor) {
  editor.OnLongInsert = [&editor](const auto& insert) {
    const TPiecesWindow window{QStringLiteral("PasteProgress"), QStringLiteral("Paste"), QStringLiteral("Pasting")};
    try {
      LoadInPieces(editor.window(), window, [&](const kw::richedit::TLoadProgress& between) {
        insert(between);
        return kw::richedit::lcWhole;
      });
    } catch (const kw::EAbort&) {
      // stopped: the text is as it was
    }
  };
}

}  // namespace kw::words
