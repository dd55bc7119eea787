/*
 * Lays out one read-only plain-text editor across the window, hands it the given text, and closes
 * on a double click that reaches the form itself.
 */
#include "mail/ui/MlBigViewFrm.h"

#include <QMenu>
#include <QVBoxLayout>

#include "mail/ui/ViewFill.h"
#include "platform/richedit/RichEdit.h"
#include "platform/ui/Named.h"

TMlBigViewForm::TMlBigViewForm(const QString& text, QMenu* menu, QWidget* owner) : TGradientForm(owner) {
  setObjectName(QStringLiteral("MlBigViewForm"));
  setWindowTitle(QStringLiteral("  Email Big View"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  auto* editor = kw::ui::Named<kw::richedit::TRichEdit>("MlBvRichEdit", this);
  editor->SetPlainText(true);
  editor->SetReadOnly(true);
  editor->SetScrollBars(kw::richedit::ssVertical);
  QFont font = editor->Font();
  font.setPixelSize(13);
  editor->SetFont(font);
  // Fills while the window is open, as the message view does.
  (new kw::mail::TViewFill(*editor))->Start(text);
  editor->SetSelStart(0);
  // The menu is only borrowed: the lambda keeps the bare pointer, so the menu must outlive this
  // window's use of it. A null menu is allowed and leaves the editor's context-menu policy alone.
  if (menu) {
    editor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(editor, &QWidget::customContextMenuRequested, this,
            [editor, menu](const QPoint& at) { menu->exec(editor->mapToGlobal(at)); });
  }
  layout->addWidget(editor);
  // The added 8 is the 4-pixel margin on both sides: 602 by 409 in all.
  resize(594 + 8, 401 + 8);
}

void TMlBigViewForm::mouseDoubleClickEvent(QMouseEvent* event) {
  TGradientForm::mouseDoubleClickEvent(event);
  close();
}
