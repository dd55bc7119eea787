/*
 * Lets the translator's component walk run without real widgets. Each control keeps its caption,
 * hint, lists and font in plain fields, and the access class casts the QObject it is given and
 * reads or writes those same fields, so a test can compare them directly afterwards. An object of
 * another type gets a neutral answer: false, no lists, or a restore function that does nothing.
 */
#pragma once
// Plain QObject stand-ins for the installer's controls, and a component access that knows them.

#include "installer/cmp_TTranslator.h"

#include <QObject>
#include <map>

namespace kw::installer::test {

class TestControl : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString text MEMBER text)
  Q_PROPERTY(QString hint MEMBER hint)
  Q_PROPERTY(QString name MEMBER name)
 public:
  TestControl(QObject* parent, const QString& objectName, const QString& caption) : QObject(parent), text(caption) {
    setObjectName(objectName);
  }
  QString text, hint, name;
  QStringList items;     // list box items
  QStringList lines;     // memo lines
  bool memo = false;
  bool form = false;
  int suspended = 0;     // Suspend calls not yet restored
  TLanguageFont font{"System", 6, 1};
};

// A control that carries a translation id.
class TestTranslateLabel : public TestControl {
  Q_OBJECT
  Q_PROPERTY(int GLID MEMBER glid)
 public:
  TestTranslateLabel(QObject* parent, const QString& objectName, const QString& caption, int id)
      : TestControl(parent, objectName, caption), glid(id) {}
  int glid = 0;
};

class TestAccess : public TComponentAccess {
 public:
  bool IsForm(const QObject& object) const override {
    auto* c = qobject_cast<const TestControl*>(&object);
    return c && c->form;
  }
  // The returned function undoes just this one call, so the count is back at 0 only when the
  // caller has run every one. It holds the raw pointer, so the control must outlive it.
  std::function<void()> Suspend(QObject& object) const override {
    auto* c = qobject_cast<TestControl*>(&object);
    if (!c) return [] {};
    ++c->suspended;
    return [c] { --c->suspended; };
  }
  std::vector<TTextList> TextLists(QObject& object) const override {
    auto* c = qobject_cast<TestControl*>(&object);
    if (!c) return {};
    // The pointer leads into the control itself, so the setter below changes the field a test
    // looks at.
    QStringList* list = c->memo ? &c->lines : &c->items;
    return {TTextList{[list] { return *list; }, [list](const QStringList& v) { *list = v; }, c->memo}};
  }
  bool IsWindowedControl(const QObject& object) const override { return qobject_cast<const TestControl*>(&object); }
  void ApplyFont(QObject& object, const TLanguageFont& font, bool whole) const override {
    auto* c = qobject_cast<TestControl*>(&object);
    if (!c) return;
    if (whole) {
      c->font = font;
      return;
    }
    c->font.Name = font.Name;
    c->font.Charset = font.Charset;
    // The size can only grow here: 6 with a font of 8 becomes 8, while 9 stays 9.
    c->font.Size = std::max(c->font.Size, font.Size);
  }
};

}  // namespace kw::installer::test
