#include "platform/richedit/PageFormatter.h"

#include "platform/richedit/DocumentCopy.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <memory>
#include <optional>

namespace kw::richedit {

namespace {

constexpr int kTwipsPerInch = 1440;
constexpr int kFirstChunk = 4096;
constexpr int kFirstParagraphs = 64;

// A device that measures fonts at 1440 dots per inch: layout lengths come out in twips.
QImage TwipsDevice() {
  QImage device(1, 1, QImage::Format_ARGB32);
  const int dotsPerMeter = qRound(kTwipsPerInch / 0.0254);
  device.setDotsPerMeterX(dotsPerMeter);
  device.setDotsPerMeterY(dotsPerMeter);
  return device;
}

std::unique_ptr<QTextDocument> CopyForPage(const QTextDocument& source, int start, int end, QImage& device, int width) {
  auto page = std::make_unique<QTextDocument>();
  page->setUndoRedoEnabled(false);
  page->documentLayout()->setPaintDevice(&device);
  page->setDefaultFont(source.defaultFont());
  page->setDefaultTextOption(source.defaultTextOption());
  page->setIndentWidth(source.indentWidth());
  page->setDocumentMargin(0);
  QTextCursor at(page.get());
  InsertRange(at, source, start, end);
  page->setTextWidth(width);
  return page;
}

struct Placement {
  std::optional<int> firstUnplaced;  // position in the page document
  qreal placedBottom = 0;
};

Placement Place(QTextDocument& page, qreal height) {
  Placement placement;
  QAbstractTextDocumentLayout* layout = page.documentLayout();
  for (QTextBlock block = page.begin(); block.isValid(); block = block.next()) {
    layout->blockBoundingRect(block);  // lays the block out
    const QTextLayout* lines = block.layout();
    for (int i = 0; lines && i < lines->lineCount(); ++i) {
      const QTextLine line = lines->lineAt(i);
      const qreal bottom = lines->position().y() + line.y() + line.height();
      if (bottom > height) {
        placement.firstUnplaced = block.position() + line.textStart();
        return placement;
      }
      placement.placedBottom = bottom;
    }
  }
  return placement;
}

}  // namespace

int FormatPage(const QTextDocument& document, int start, int stop, const TRect& rc, QPainter* painter) {
  const qint64 width = qint64(rc.right) - rc.left;
  const qint64 height = qint64(rc.bottom) - rc.top;
  if (width <= 0 || height <= 0 || start >= stop || width > INT_MAX) return start;

  QImage device = TwipsDevice();
  std::unique_ptr<QTextDocument> page;
  Placement placement;
  int end = stop;
  // Copy only about a page: grow the stretch until a line falls off the page or the text ends.
  // Each paragraph takes a line at least, so a stretch of many short ones ends by their number.
  const int firstParagraph = document.findBlock(start).blockNumber();
  for (qint64 chunk = kFirstChunk, paragraphs = kFirstParagraphs;; chunk *= 2, paragraphs *= 2) {
    const QTextBlock after = document.findBlockByNumber(int(std::min<qint64>(firstParagraph + paragraphs, INT_MAX)));
    const qint64 byParagraphs = after.isValid() ? after.position() : stop;
    end = int(std::min({qint64(stop), start + chunk, std::max<qint64>(byParagraphs, start + 1)}));
    page = CopyForPage(document, start, end, device, int(width));
    placement = Place(*page, qreal(height));
    if (placement.firstUnplaced || end == stop) break;
  }
  const int next = placement.firstUnplaced ? start + *placement.firstUnplaced : end;
  if (!painter || next == start) return next;

  // Drop what did not fit: a clip would hide it on paper but leave it in the PDF's text.
  if (placement.firstUnplaced) {
    QTextCursor rest(page.get());
    const int cut = *placement.firstUnplaced;
    rest.setPosition(page->findBlock(cut).position() == cut ? cut - 1 : cut);
    rest.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    rest.removeSelectedText();
  }
  const qreal scaleX = painter->device()->logicalDpiX() / qreal(kTwipsPerInch);
  const qreal scaleY = painter->device()->logicalDpiY() / qreal(kTwipsPerInch);
  painter->save();
  painter->translate(rc.left * scaleX, rc.top * scaleY);
  painter->scale(scaleX, scaleY);
  QAbstractTextDocumentLayout::PaintContext context;
  context.clip = QRectF(-qreal(width), 0, 3 * qreal(width), placement.placedBottom);
  context.palette.setColor(QPalette::Text, Qt::black);
  page->documentLayout()->draw(painter, context);
  painter->restore();
  return next;
}

}  // namespace kw::richedit
