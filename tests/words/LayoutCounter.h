#pragma once
// An object in the text that counts how often its line is laid out: Qt sizes it each time.

#include <QAbstractTextDocumentLayout>
#include <QObject>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextObjectInterface>

namespace kw::test {

class TLayoutCounter : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)

 public:
  static constexpr int kObjectType = QTextFormat::UserObject + 7;

  explicit TLayoutCounter(QTextDocument& document) : QObject(&document) {
    document.documentLayout()->registerHandler(kObjectType, this);
  }
  // Puts one such object at the cursor.
  static void Insert(QTextCursor cursor) {
    QTextCharFormat format;
    format.setObjectType(kObjectType);
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
  }

  QSizeF intrinsicSize(QTextDocument*, int, const QTextFormat&) override {
    ++layouts;
    return {8, 8};
  }
  void drawObject(QPainter*, const QRectF&, QTextDocument*, int, const QTextFormat&) override {}

  int layouts = 0;
};

}  // namespace kw::test
