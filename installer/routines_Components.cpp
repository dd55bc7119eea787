/*
 * Names a component so that it differs from its siblings: the wanted name is checked once, then
 * candidates are tried until the owner accepts one.
 */
#include "installer/routines_Components.h"

#include "platform/core/Exception.h"

#include <QRegularExpression>

namespace kw::installer {
namespace {

bool IsValidComponentName(const QString& name) {
  static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  return identifier.match(name).hasMatch();
}

// The owner refuses a name that another of its components carries.
bool OwnerAccepts(const QObject& component, const QString& candidate) {
  if (!component.parent()) return true;
  // The component itself is skipped, so it can keep a name it already carries.
  for (const QObject* sibling : component.parent()->children())
    if (sibling != &component && sibling->objectName().compare(candidate, Qt::CaseInsensitive) == 0) return false;
  return true;
}

}  // namespace

void SetUniqueName(QObject& component, const QString& name) {
  if (!IsValidComponentName(name))
    throw kw::Exception(QStringLiteral("''%1'' is not a valid component name").arg(name));
  // With siblings Page and page1, a wish for Page fails on Page and Page1 and settles on Page2.
  for (int k = 0;; ++k) {
    const QString candidate = k == 0 ? name : name + QString::number(k);
    if (OwnerAccepts(component, candidate)) {
      component.setObjectName(candidate);
      return;
    }
  }
}

}  // namespace kw::installer
