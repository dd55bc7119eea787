/*
 * Looks into Qt's private text engine for the layout's kept text data.
 */
#include "tests/support/TextLayouts.h"

#include <QTextLayout>
#include <private/qtextengine_p.h>

namespace kw::test {

bool HoldsShapedText(const QTextLayout& layout) { return layout.engine()->layoutData != nullptr; }

}  // namespace kw::test
