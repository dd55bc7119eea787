/*
 * Checks a fax viewer widget and the RotateFaxBitmap function it is compared against, mostly by
 * looking at single pixels. BlackPixels turns a bitmap into a list of coordinates, so pages can be
 * compared whatever their row padding. The viewer tests share a fixture that converts a three-page
 * text to a fax file in a temporary folder, shows a small viewer and records its page changes and
 * error codes in two lists. Tests then load the file, send mouse, key and drop events, and compare
 * the viewer's state with those lists and with unpacked pages. The fixture holds a widget, so a
 * QApplication must exist before a test starts.
 */
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "fax/FaxErrors.h"
#include "fax/KfxFile.h"
#include "fax/viewer/FaxViewer.h"
#include "tests/fax/FaxTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace kw::fax;

namespace {

// A 16 x 3 page (1 bits white) with black pixels at (2, 0) and (5, 2).
TFaxBitmap SmallPage() {
  TFaxBitmap page;
  page.width = 16;
  page.height = 3;
  page.stride = 2;
  page.inverted = true;
  page.bits.assign(6, 0xFF);
  page.bits[0] &= ~(0x80 >> 2);
  // With a stride of 2 bytes, row 2 starts at byte 4. Column 5 is bit 0x80 >> 5 = 0x04 of that
  // byte, and clearing it makes the pixel black because the page is inverted.
  page.bits[4] &= ~(0x80 >> 5);
  return page;
}

// Walks rows first, then columns, so the list comes out in the order that expected lists must
// follow. Only columns below the width are read, which keeps padding bits at the end of a row out
// of the comparison.
std::vector<std::pair<int, int>> BlackPixels(const TFaxBitmap& b) {
  std::vector<std::pair<int, int>> black;
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x)
      if (b.IsBlack(x, y)) black.emplace_back(x, y);
  return black;
}

// One turn of SmallPage: the number of quarter turns, then the size and black pixels expected
// afterwards. The name becomes the last part of the test's name, so it must be unique and hold
// only characters gtest allows there.
struct TurnCase {
  const char* name;
  int quarters;
  int width, height;
  std::vector<std::pair<int, int>> black;  // sorted by row, then column
};

class RotateFaxBitmapTest : public ::testing::TestWithParam<TurnCase> {};

TEST_P(RotateFaxBitmapTest, PixelsLandWhereTheTurnPutsThem) {
  const TurnCase& c = GetParam();
  const TFaxBitmap turned = RotateFaxBitmap(SmallPage(), c.quarters);
  EXPECT_EQ(turned.width, c.width);
  EXPECT_EQ(turned.height, c.height);
  EXPECT_EQ(BlackPixels(turned), c.black);
}

// A half turn of a quarter-turned page (narrower than its padded rows) is the three-quarter turn.
TEST(RotateFaxBitmap, AHalfTurnAfterAQuarterTurnKeepsEveryPixel) {
  // The quarter-turned page is 3 pixels wide, so its rows do not fill a byte. A half turn that
  // mirrored whole bytes would bring padding into the picture and shift the pixels.
  const TFaxBitmap quarter = RotateFaxBitmap(SmallPage(), 1);
  const TFaxBitmap half = RotateFaxBitmap(quarter, 2);
  const TFaxBitmap direct = RotateFaxBitmap(SmallPage(), 3);
  EXPECT_EQ(QSize(half.width, half.height), QSize(direct.width, direct.height));
  EXPECT_EQ(BlackPixels(half), BlackPixels(direct));
  // Two half turns cancel out, so the quarter-turned page must come back.
  EXPECT_EQ(BlackPixels(RotateFaxBitmap(half, 2)), BlackPixels(quarter));
}

// A quarter turn is clockwise and takes (x, y) to (2 - y, x): (2, 0) lands on (2, 2) and (5, 2) on
// (0, 5). The half turn takes it to (15 - x, 2 - y), so (2, 0) lands on (13, 2). The three-quarter
// turn takes it to (y, 15 - x), so (5, 2) lands on (2, 10).
INSTANTIATE_TEST_SUITE_P(Turns, RotateFaxBitmapTest,
                         ::testing::Values(TurnCase{"quarter", 1, 3, 16, {{2, 2}, {0, 5}}},
                                           TurnCase{"half", 2, 16, 3, {{10, 0}, {13, 2}}},
                                           TurnCase{"threeQuarters", 3, 3, 16, {{2, 10}, {0, 13}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two pages taller than the window and a short third one.
QByteArray ThreePages() {
  // The form feed after each block of 40 lines starts a new page, so the closing line stands alone
  // on page 3.
  QByteArray text;
  for (int page = 1; page <= 2; ++page) {
    for (int line = 1; line <= 40; ++line) text += "Page " + QByteArray::number(page) + " line " + QByteArray::number(line) + QByteArray(50, 'x') + "\n";
    text += "\f";
  }
  return text + "Third page\n";
}

// gtest builds a new fixture for each test, so the folder, the viewer and both lists start fresh
// every time.
class FaxViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    kfx_ = kw::fax::test::ConvertText(dir_.path(), ThreePages(),
                                      [&](TFxCustomFaxConverter& c) { c.SetOutFileName(dir_.filePath("three.kfx")); });
    viewer_.resize(400, 300);
    // The handlers are set before any file is loaded, so the page change that a load itself causes
    // is recorded too.
    viewer_.OnPageChange = [this](TFxFaxViewer*) { pageChanges_.push_back(viewer_.CurrentPage()); };
    viewer_.OnViewerError = [this](TFxFaxViewer*, int code) { errors_.push_back(code); };
    viewer_.show();
  }

  QTemporaryDir dir_;
  QString kfx_;
  // Declared after dir_, so the viewer is destroyed before the folder with its fax file is
  // removed.
  TFxFaxViewer viewer_;
  std::vector<int> pageChanges_;
  std::vector<int> errors_;
};

// The two ways to load differ on failure: LoadFile returns a code and leaves the shown fax alone,
// while SetFileName throws and leaves the viewer empty. An empty name is no failure; it unloads
// the fax.
TEST_F(FaxViewerTest, LoadsShowsPagesAndRefusesWhatIsNoFax) {
  EXPECT_EQ(viewer_.GetPage(), 0);
  EXPECT_EQ(viewer_.SetPage(1), ecBadArgument);
  EXPECT_EQ(viewer_.CopyBlock(), ecNoImageLoaded);
  ASSERT_EQ(viewer_.LoadFile(kfx_), 0);
  EXPECT_EQ(viewer_.GetPageCount(), 3);
  EXPECT_EQ(viewer_.GetPage(), 1);
  const QRect page = viewer_.GetPageRect();
  EXPECT_EQ(page.left(), 0);
  EXPECT_GT(page.width(), 800);
  EXPECT_EQ(viewer_.SetPage(0), ecBadArgument);
  EXPECT_EQ(viewer_.SetPage(4), ecBadArgument);
  EXPECT_EQ(viewer_.SetPage(3), 0);
  // The load reports page 1 and SetPage(3) reports page 3. The refused pages 0 and 4 must not
  // leave an entry.
  EXPECT_EQ(pageChanges_, (std::vector<int>{1, 3}));

  const QString text = dir_.filePath("plain.kfx");
  kw::test::WriteFile(text, "not a fax at all, just some words of text");
  EXPECT_EQ(viewer_.LoadFile(text), ecFaxBadFormat);
  EXPECT_EQ(viewer_.LoadFile(dir_.filePath("missing.kfx")), ecFileNotFound);
  EXPECT_EQ(viewer_.GetPage(), 3) << "the page shown stays";
  EXPECT_EQ(viewer_.FileName(), kfx_);
  EXPECT_THROW(viewer_.SetFileName(text), EFaxBadFormat);
  EXPECT_EQ(viewer_.PageCount(), 0) << "a name that failed shows nothing";

  EXPECT_EQ(viewer_.LoadFile(QString()), 0);
  EXPECT_EQ(viewer_.GetPageCount(), 0);
  EXPECT_TRUE(viewer_.FileName().isEmpty());
}

// A file whose header counts no page is no fax to show.
TEST_F(FaxViewerTest, AFileWithoutPagesIsNoFax) {
  ASSERT_EQ(viewer_.LoadFile(kfx_), 0);
  const QString empty = dir_.filePath("empty.kfx");
  kw::test::WriteFile(empty, TKfxFileHeader{}.Serialize());
  EXPECT_EQ(viewer_.LoadFile(empty), ecFaxBadFormat);
  EXPECT_EQ(viewer_.FileName(), kfx_);
  EXPECT_THROW(viewer_.SetFileName(empty), EFaxBadFormat);
  EXPECT_EQ(viewer_.PageCount(), 0);
}

// The unpacker lets events in: a second load that comes while the first unpacks is refused, and
// the first file's page is what shows.
TEST_F(FaxViewerTest, ASecondLoadDuringAnUnpackIsRefused) {
  const QString other = kw::fax::test::ConvertText(dir_.path(), "Another fax\n",
                                                   [&](TFxCustomFaxConverter& c) { c.SetOutFileName(dir_.filePath("other.kfx")); });
  bool tried = false;
  // A zero timer fires the next time events are processed. It is started after the conversion of
  // the other file, and the test runs no event loop itself, so it can fire only inside the
  // SetFileName call below.
  QTimer::singleShot(0, &viewer_, [&] {
    tried = true;
    viewer_.SetFileName(other);
    viewer_.LoadFile(other);
  });
  viewer_.SetFileName(kfx_);
  ASSERT_TRUE(tried) << "the second load came during the unpack";
  EXPECT_EQ(viewer_.FileName(), kfx_);
  EXPECT_EQ(viewer_.PageCount(), 3);
  // A second viewer loads the same file undisturbed and gives the page size to compare with.
  TFxFaxViewer alone;
  ASSERT_EQ(alone.LoadFile(kfx_), 0);
  EXPECT_EQ(viewer_.GetPageRect(), alone.GetPageRect());
  EXPECT_EQ(pageChanges_, std::vector<int>{1});
}

// A dropped file loads as a named one: a fax is shown and becomes the file, anything else leaves
// the viewer as it was; the drop is reported either way.
TEST_F(FaxViewerTest, DroppedFilesLoadOrLeaveTheViewerAsItWas) {
  std::vector<QString> dropped;
  viewer_.OnDropFile = [&](TFxFaxViewer*, const QString& name) { dropped.push_back(name); };
  EXPECT_TRUE(viewer_.AcceptDragged());
  // Sends the drag and the drop straight to the viewport. sendEvent returns only after the event
  // is handled, so the mime data on the stack lives long enough.
  const auto drop = [&](const QString& file) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file)});
    // The drop goes where the drag was taken in.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewer_.viewport(), &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewer_.viewport(), &drop);
  };
  const QString text = dir_.filePath("notes.txt");
  kw::test::WriteFile(text, "some words, no fax");
  viewer_.SetFileName(kfx_);
  viewer_.SetCurrentPage(2);
  drop(text);
  EXPECT_EQ(viewer_.FileName(), kfx_);
  EXPECT_EQ(viewer_.CurrentPage(), 2) << "the page shown stays";
  EXPECT_FALSE(viewer_.ImageSize().isEmpty());
  // A refused drop stays silent: it does not reach OnViewerError.
  EXPECT_TRUE(errors_.empty());

  viewer_.LoadFile(QString());
  drop(kfx_);
  EXPECT_EQ(viewer_.FileName(), kfx_);
  EXPECT_EQ(viewer_.PageCount(), 3);
  // The first entry comes from the refused text file: the name reported is that of the fax still
  // shown, not of the file dropped.
  EXPECT_EQ(dropped, (std::vector<QString>{kfx_, kfx_}));
}

TEST_F(FaxViewerTest, ScalesAtPaintTimeAndTurnsRelativeToThePageAsUnpacked) {
  viewer_.SetFileName(kfx_);
  const QRect page = viewer_.GetPageRect();
  viewer_.verticalScrollBar()->setValue(40);
  // Holds back the rebuild while the five setters run, so no half-set scale is shown.
  // EndScaleUpdate then does a single rebuild, which also sends the scroll bar from 40 back to 0.
  viewer_.BeginScaleUpdate();
  viewer_.SetScaling(true);
  viewer_.SetHorizMult(50);
  viewer_.SetHorizDiv(100);
  viewer_.SetVertMult(50);
  viewer_.SetVertDiv(100);
  const size_t changes = pageChanges_.size();
  viewer_.EndScaleUpdate();
  EXPECT_EQ(pageChanges_.size(), changes + 1) << "one rebuild";
  EXPECT_EQ(viewer_.ImageSize(), QSize(page.width() / 2, page.height() / 2));
  EXPECT_EQ(viewer_.verticalScrollBar()->value(), 0);
  EXPECT_EQ(viewer_.SetScalingFactors(200, 200, 1, 1), 0);
  EXPECT_EQ(viewer_.ImageSize(), page.size()) << "equal factors store 1 and 1";

  viewer_.SetPageRotation(1);
  EXPECT_EQ(viewer_.GetPageRect().size(), QSize(page.height(), page.width()));
  const TFaxBitmap quarter = viewer_.GetPageBitmap(1);
  viewer_.SetPageRotation(2);
  // The rotation is a position, not an amount to add: going from 1 to 2 turns the bitmap by one
  // more quarter.
  EXPECT_EQ(BlackPixels(viewer_.GetPageBitmap(1)), BlackPixels(RotateFaxBitmap(quarter, 1)))
      << "90 then 180 turns once more by a quarter";
  const TFaxBitmap half = viewer_.GetPageBitmap(1);
  viewer_.SetPageRotation(3);
  viewer_.SetPageRotation(0);
  // Going from 3 to 0 must end upright, which is the half-turned page turned by another half.
  EXPECT_EQ(BlackPixels(viewer_.GetPageBitmap(1)), BlackPixels(RotateFaxBitmap(half, 2)));

  // Another page is unpacked afresh and turned by the rotation in force.
  viewer_.SetPageRotation(1);
  viewer_.SetCurrentPage(2);
  EXPECT_EQ(viewer_.PageRotation(), 1);
  EXPECT_LT(viewer_.GetPageRect().width(), viewer_.GetPageRect().height());
  // Loading resets turn and factors.
  viewer_.SetFileName(QString());
  viewer_.SetFileName(kfx_);
  EXPECT_EQ(viewer_.PageRotation(), 0);
  EXPECT_EQ(viewer_.GetPageRect(), page);
}

TEST_F(FaxViewerTest, MarksWithTheMouseAndCopiesTheBlockAsShown) {
  viewer_.SetFileName(kfx_);
  QWidget* port = viewer_.viewport();
  QTest::mouseClick(port, Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_TRUE(viewer_.MarkedBlock().isEmpty()) << "a click marks nothing";
  EXPECT_EQ(viewer_.CopyBlock(), ecNoImageBlockMarked);

  QTest::mousePress(port, Qt::LeftButton, {}, QPoint(150, 60));
  // A move event names no button of its own; the held left button is passed in the buttons
  // argument, which marks it as a drag.
  QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), QPointF(10, 10), Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(port, &move);
  QTest::mouseRelease(port, Qt::LeftButton, {}, QPoint(10, 10));
  // The drag runs up and to the left, yet the block has its corners in order. QRect built from two
  // points includes both, so it is 141 x 51 pixels.
  EXPECT_EQ(viewer_.MarkedBlock(), QRect(QPoint(10, 10), QPoint(150, 60))) << "normalised";

  // The first text line lies in the block: what is copied is the page's own pixels, black on white.
  ASSERT_EQ(viewer_.SelectBlock(QRect(0, 0, 400, 80)), 0);
  ASSERT_EQ(viewer_.CopyBlock(), 0);
  const QImage plain = QApplication::clipboard()->image().convertToFormat(QImage::Format_Mono);
  const TFaxBitmap page = viewer_.GetPageBitmap(1);
  ASSERT_EQ(plain.size(), QSize(400, 80));
  int blackSeen = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 400; ++x) {
      const bool black = qGray(plain.pixel(x, y)) < 128;
      // The block starts at (0, 0), so a pixel of the copy and the page pixel at the same
      // coordinates must match.
      ASSERT_EQ(black, page.IsBlack(x, y)) << x << "," << y;
      blackSeen += black;
    }
  EXPECT_GT(blackSeen, 100);
  // Zoomed, the copy is the block as shown: still black text on white, not a negative.
  viewer_.SetScalingFactors(2, 1, 2, 1);
  // The block is given in zoomed coordinates: 800 x 160 at double size covers the same 400 x 80
  // page pixels as before.
  viewer_.SelectBlock(QRect(0, 0, 800, 160));
  ASSERT_EQ(viewer_.CopyBlock(), 0);
  const QImage zoomed = QApplication::clipboard()->image();
  ASSERT_EQ(zoomed.size(), QSize(800, 160));
  int zoomedBlack = 0;
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 800; ++x) zoomedBlack += qGray(zoomed.pixel(x, y)) < 128;
  // Each black pixel becomes 2 x 2, so about four times as many are expected. The tolerance is a
  // quarter of that: 1000 black pixels allow 3000 to 5000.
  EXPECT_NEAR(zoomedBlack, 4 * blackSeen, blackSeen);
}

TEST_F(FaxViewerTest, DraggingBelowTheWindowScrollsByTheStep) {
  viewer_.SetFileName(kfx_);
  QCoreApplication::processEvents();  // the scroll bars take their room
  QWidget* port = viewer_.viewport();
  const int bottom = port->height() - 1;
  QTest::mousePress(port, Qt::LeftButton, {}, QPoint(50, 50));
  const auto moveTo = [&](QPoint at) {
    QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(port, &move);
  };
  moveTo(QPoint(50, bottom + 5));
  // The first move outside the window scrolls one step of 8 at once, without waiting for the
  // timer.
  EXPECT_EQ(viewer_.verticalScrollBar()->value(), 8);
  moveTo(QPoint(50, bottom + 40));  // the timer runs: the step waits for it
  EXPECT_EQ(viewer_.verticalScrollBar()->value(), 8);
  EXPECT_TRUE(QTest::qWaitFor([&] { return viewer_.verticalScrollBar()->value() >= 8 + 2 * 16; }, 60000))
      << "two double steps at least";
  // After the first 8, only steps of 16 may follow: 8, 24, 40 and so on all leave a remainder of
  // 8.
  EXPECT_EQ(viewer_.verticalScrollBar()->value() % 16, 8);
  QTest::mouseRelease(port, Qt::LeftButton, {}, QPoint(50, bottom));
  // The block is kept in image coordinates, so its lower edge is the scroll position plus the
  // viewport row of the release.
  EXPECT_EQ(viewer_.MarkedBlock().bottom(), viewer_.verticalScrollBar()->value() + bottom);
  // The end of the page was not reached, so the remainder above comes from whole steps and not
  // from a value cut off at the maximum.
  EXPECT_LT(viewer_.verticalScrollBar()->value(), viewer_.verticalScrollBar()->maximum());
}

TEST_F(FaxViewerTest, KeysPageAndScroll) {
  viewer_.SetFileName(kfx_);
  QTest::keyClick(&viewer_, Qt::Key_PageDown);
  EXPECT_EQ(viewer_.CurrentPage(), 2);
  QTest::keyClick(&viewer_, Qt::Key_Down, Qt::ControlModifier);
  // With Control an arrow key moves ten steps of 8; without it, as below, one step.
  EXPECT_EQ(viewer_.verticalScrollBar()->value(), 80);
  QTest::keyClick(&viewer_, Qt::Key_Right);
  EXPECT_EQ(viewer_.horizontalScrollBar()->value(), 8);
  viewer_.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(viewer_.verticalScrollBar()->value(), 160) << "a page of the bar is 10 steps";
  QTest::keyClick(&viewer_, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(viewer_.CurrentPage(), 3);
  // Moves away from the top, so that the return to 0 can be seen.
  QTest::keyClick(&viewer_, Qt::Key_Down);
  QTest::keyClick(&viewer_, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(viewer_.CurrentPage(), 3) << "already on the last page: to the top-left";
  EXPECT_EQ(viewer_.verticalScrollBar()->value(), 0);
  EXPECT_EQ(viewer_.horizontalScrollBar()->value(), 0);
  QTest::keyClick(&viewer_, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(viewer_.CurrentPage(), 1);
  QTest::keyClick(&viewer_, Qt::Key_PageUp);
  EXPECT_EQ(viewer_.CurrentPage(), 1);
}

TEST_F(FaxViewerTest, APageThatCannotBeUnpackedIsReportedAndEmptiesTheWindow) {
  // The file ends inside page 2's header: page 1 shows, page 2 fails.
  const auto contents = kw::fax::test::ReadKfx(kfx_);
  QFile file(kfx_);
  // The offset was read before the cut, while the file was still whole. The file header still
  // counts three pages afterwards, so the load succeeds.
  ASSERT_TRUE(file.resize(contents.pages[1].offset + 4));
  viewer_.SetFileName(kfx_);
  ASSERT_EQ(viewer_.PageCount(), 3);
  // The page number is valid, so SetPage returns 0 even though unpacking fails. The failure
  // arrives only through OnViewerError.
  EXPECT_EQ(viewer_.SetPage(2), 0);
  EXPECT_EQ(errors_, (std::vector<int>{ecFaxBadFormat}));
  EXPECT_EQ(viewer_.PageCount(), 0);
  EXPECT_TRUE(viewer_.ImageSize().isEmpty());
}

// Halving the width of a standard page keeps a black pixel of either neighbour, shown as well.
TEST_F(FaxViewerTest, HalfWidthPagesKeepEveryStroke) {
  viewer_.SetAutoScaleMode(asHalfWidth);
  viewer_.SetFileName(kfx_);
  std::unique_ptr<TUnpackRecord> unp;
  ASSERT_EQ(UnpCreate(unp, nullptr, {}), 0);
  UnpClearFlags(*unp, ufDoubleHeight | ufHalfWidth);
  TFaxBitmap plain;
  ASSERT_EQ(UnpPageToBitmap(*unp, kfx_, 1, false, &plain), 0);
  TFaxBitmap full;
  UnpSetFlags(*unp, ufDoubleHeight);
  ASSERT_EQ(UnpPageToBitmap(*unp, kfx_, 1, false, &full), 0);
  const TFaxBitmap shown = viewer_.GetPageBitmap(1);
  ASSERT_EQ(shown.height, plain.height);
  EXPECT_EQ(BlackPixels(shown), BlackPixels(plain));
  // Counts differences both ways: a stroke lost and a black pixel with no source. Columns x and x
  // + 1 of the full page fold into x / 2, and row 2 * y into y, so black at (6, 4) or (7, 4) must
  // give black at (3, 2).
  int missing = 0;
  for (int y = 0; y < plain.height; ++y)
    for (int x = 0; x + 1 < full.width; x += 2)
      missing += (full.IsBlack(x, 2 * y) || full.IsBlack(x + 1, 2 * y)) != plain.IsBlack(x / 2, y);
  EXPECT_EQ(missing, 0);
}

TEST_F(FaxViewerTest, WholeFaxLoadingKeepsEveryPageUnpacked) {
  viewer_.SetLoadWholeFax(true);
  viewer_.SetFileName(kfx_);
  viewer_.SetPageRotation(2);
  viewer_.SetCurrentPage(3);
  const TFaxBitmap third = viewer_.GetPageBitmap(3);
  viewer_.SetLoadWholeFax(false);
  // Leaving whole-fax mode must not change the page on show, including its turn.
  EXPECT_EQ(BlackPixels(viewer_.GetPageBitmap(3)), BlackPixels(third));
  viewer_.SetCurrentPage(1);
  viewer_.SetLoadWholeFax(true);
  EXPECT_EQ(BlackPixels(viewer_.GetPageBitmap(3)), BlackPixels(third)) << "pages unpacked later are turned too";
}

}  // namespace

// What is painted at each viewport pixel: the page pixel under it (scaled, scrolled), in the
// foreground or background colour, swapped inside the marked block.
TEST_F(FaxViewerTest, PaintsThePageScrolledScaledAndTheBlockInTheColoursSwapped) {
  viewer_.SetFileName(kfx_);
  viewer_.SetFGColor(QColor(200, 0, 0));
  viewer_.SetBGColor(QColor(240, 240, 200));
  struct Case {
    int mult, div;
    QPoint scroll;
  };
  for (const Case c : {Case{1, 1, {0, 0}}, Case{1, 1, {30, 50}}, Case{2, 1, {20, 10}}, Case{1, 2, {0, 0}}}) {
    SCOPED_TRACE(testing::Message() << c.mult << "/" << c.div << " at " << c.scroll.x() << "," << c.scroll.y());
    ASSERT_EQ(viewer_.SetScalingFactors(c.mult, c.div, c.mult, c.div), 0);
    QCoreApplication::processEvents();
    viewer_.horizontalScrollBar()->setValue(c.scroll.x());
    viewer_.verticalScrollBar()->setValue(c.scroll.y());
    // A scroll bar limits a value to its range, so the position is read back and the checks below
    // use what was really reached.
    const QPoint at(viewer_.horizontalScrollBar()->value(), viewer_.verticalScrollBar()->value());
    QWidget* port = viewer_.viewport();
    QTest::mousePress(port, Qt::LeftButton, {}, QPoint(40, 30));
    QMouseEvent move(QEvent::MouseMove, QPointF(200, 120), QPointF(200, 120), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(port, &move);
    QTest::mouseRelease(port, Qt::LeftButton, {}, QPoint(200, 120));
    ASSERT_EQ(viewer_.MarkedBlock(), QRect(at + QPoint(40, 30), at + QPoint(200, 120)));
    const QImage shot = port->grab().toImage();
    const TFaxBitmap page = viewer_.GetPageBitmap(1);
    // The image in viewport coordinates: scrolling by (30, 50) puts its top-left corner at (-30,
    // -50).
    const QRect image(QPoint(0, 0) - at, viewer_.ImageSize());
    int wrong = 0, fg = 0;
    for (int y = 0; y < shot.height(); y += 3)
      for (int x = 0; x < shot.width(); x += 3) {
        QRgb want = qRgb(240, 240, 200);
        if (image.contains(x, y)) {
          // Goes from the viewport back to the page: add the scroll position, then undo the scale.
          // At 2/1 scrolled by (20, 10), viewport pixel (15, 9) shows page pixel (35 / 2, 19 / 2)
          // = (17, 9).
          const bool black = page.IsBlack((x + at.x()) * c.div / c.mult, (y + at.y()) * c.div / c.mult);
          const bool inBlock = viewer_.MarkedBlock().contains(QPoint(x, y) + at);
          // Foreground is due for black outside the block or white inside it, so the two flags
          // must differ.
          want = black != inBlock ? qRgb(200, 0, 0) : qRgb(240, 240, 200);
        }
        fg += want == qRgb(200, 0, 0);
        // The mask drops the alpha byte and compares only the colours.
        wrong += (shot.pixel(x, y) & 0xFFFFFF) != (want & 0xFFFFFF);
      }
    // Enough foreground must be expected for the next limit to mean something; a blank page would
    // otherwise pass unnoticed.
    EXPECT_GT(fg, 1000);
    EXPECT_LT(wrong, fg / 50) << "off by a pixel at stretched edges at most";
  }
}
