/*
 * Builds a dialog around one multi-line comment editor with OK and Cancel, which do no more than
 * set the modal result. Each time it is shown, the editor gets the focus with the cursor at the
 * end of the text it already holds.
 */
#include "zip/ui/ZipCommentFrm.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/ui/Dialogs.h"
#include "platform/ui/Named.h"

namespace kw::zip {

using ui::Named;

TZipCommentForm::TZipCommentForm(QWidget* owner) : TGradientForm(owner) {
  setObjectName(QStringLiteral("ZipCommentForm"));
  setWindowTitle(QStringLiteral("  Comments"));
  // This replaces the whole set of flags, so Qt::Dialog has to be named again; the minimize button
  // is left out.
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  resize(392, 214);

  Bevel1 = Named<QFrame>("Bevel1", this);
  Bevel1->setFrameShape(QFrame::Box);
  Bevel1->setFrameShadow(QFrame::Sunken);
  CommentMemo = Named<QPlainTextEdit>("CommentMemo", Bevel1);
  // Tab puts a tab character into the comment instead of moving to the buttons.
  CommentMemo->setTabChangesFocus(false);
  CommentMemo->setMinimumSize(360, 148);
  auto* bevelLayout = new QVBoxLayout(Bevel1);
  bevelLayout->setContentsMargins(6, 6, 6, 6);
  bevelLayout->addWidget(CommentMemo);

  BtnOK = Named<QPushButton>("BtnOK", style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this);
  BtnOK->setDefault(true);
  BtnCancel = Named<QPushButton>("BtnCancel", style()->standardIcon(QStyle::SP_DialogCancelButton),
                                 QStringLiteral("Cancel"), this);
  connect(BtnOK, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrOk); });
  connect(BtnCancel, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrCancel); });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BtnOK);
  buttons->addWidget(BtnCancel);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Bevel1, 1);
  layout->addLayout(buttons);
}

void TZipCommentForm::showEvent(QShowEvent* event) {
  TGradientForm::showEvent(event);
  CommentMemo->setFocus();
  if (CommentMemo->document()->isEmpty()) return;
  CommentMemo->moveCursor(QTextCursor::End);
  CommentMemo->ensureCursorVisible();
  // Scrolls fully down so that the last lines of a long comment show beside the cursor.
  CommentMemo->verticalScrollBar()->setValue(CommentMemo->verticalScrollBar()->maximum());
}

}  // namespace kw::zip
