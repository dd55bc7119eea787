#pragma once

#include <QObject>
#include <QString>

namespace kw::installer {

// Gives `component` the first of name, name1, name2 ... that no other component of its owner
// carries (names compared without case, as component names are). Throws kw::Exception when `name`
// is not a valid component name (a letter or "_", then letters, digits and "_").
void SetUniqueName(QObject& component, const QString& name);

}  // namespace kw::installer
