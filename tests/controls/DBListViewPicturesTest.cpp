// The list view's picture mode over a table of real pictures (PNG and BMP files made here, each one
// colour): the large icons are thumbnails of each record's picture, checked on the drawn viewport.

#include <QAbstractItemView>
#include <QBuffer>
#include <QImage>
#include <QSet>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

#include "controls/adblist.h"
#include "platform/db/Table.h"
#include "tests/controls/DataFolder.h"

namespace kw::controls {
namespace {

using db::TTable;
using test::DataFolder;

constexpr int kPictures = 60;

QString Name(int i) { return QStringLiteral("Picture %1").arg(i, 2, 10, QLatin1Char('0')); }
QColor Colour(int i) { return QColor::fromHsv(i * 359 / kPictures, 255, 160 + i % 3 * 40); }

// A picture file of one colour, of a size other than the thumbnails'.
QByteArray PictureFile(const QColor& colour, const char* format, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format));
  return bytes;
}

// Record i holds a PNG or a BMP of colour i; one record has no picture and one bytes that are none.
constexpr int kNoPicture = 3, kNotAPicture = 4;

QByteArray PictureOf(int i) {
  if (i == kNotAPicture) return QByteArrayLiteral("not a picture\0after a zero");
  return i % 2 ? PictureFile(Colour(i), "BMP", QSize(120, 80)) : PictureFile(Colour(i), "PNG", QSize(31, 17));
}

DataFolder& PictureData() {
  static bool filled = false;
  DataFolder& data = DataFolder::Get();
  if (filled) return data;
  filled = true;
  data.Sql(QStringLiteral("CREATE TABLE pictures (Name VARCHAR(20), Picture BLOB, Icon INTEGER)"));
  TTable table;
  table.SetDatabaseName(QStringLiteral("Zazizo"));
  table.SetTableName(QStringLiteral("pictures"));
  table.Open();
  for (int i = 0; i < kPictures; ++i) table.AppendRecord({Name(i), i == kNoPicture ? QVariant() : QVariant(PictureOf(i)), 0});
  return data;
}

TEST(BlobField, StoresThePictureFileByteForByte) {
  DataFolder& data = PictureData();
  for (const int i : {0, 1, kNotAPicture}) {
    const QByteArray bytes = PictureOf(i);
    EXPECT_EQ(data.Sql(QStringLiteral("SELECT typeof(Picture), hex(Picture) FROM pictures WHERE Name = '%1'").arg(Name(i))),
              QStringLiteral("blob|") + QString::fromLatin1(bytes.toHex().toUpper()))
        << i;
  }
  TTable table;
  table.SetDatabaseName(QStringLiteral("Zazizo"));
  table.SetTableName(QStringLiteral("pictures"));
  table.Open();
  db::TField& picture = table.FieldByName(QStringLiteral("Picture"));
  EXPECT_EQ(picture.DataType(), db::TFieldType::ftBlob);
  EXPECT_EQ(picture.Value().toByteArray(), PictureOf(0));
  EXPECT_EQ(picture.DisplayText(), QStringLiteral("(BLOB)"));
  table.MoveBy(kNoPicture);
  EXPECT_TRUE(picture.IsNull());
}

struct PictureListFixture {
  TTable table;
  db::TDataSource source{&table};
  QWidget window;
  TDBListView* list = new TDBListView(&window);
  QHash<QString, QColor> colours;  // what each record's thumbnail shows; none for no picture

  PictureListFixture() {
    // The cases that change pictures leave them changed: the colours are read from the file.
    const QString rows = PictureData().Sql(QStringLiteral("SELECT Name, hex(Picture) FROM pictures"));
    for (const QString& row : rows.split(QLatin1Char('\n'))) {
      const QImage picture = QImage::fromData(QByteArray::fromHex(row.section(QLatin1Char('|'), 1).toLatin1()));
      if (!picture.isNull()) colours.insert(row.section(QLatin1Char('|'), 0, 0), picture.pixelColor(0, 0));
    }
    EXPECT_GE(colours.size(), kPictures - 2);
    table.SetDatabaseName(QStringLiteral("Zazizo"));
    table.SetTableName(QStringLiteral("pictures"));
    table.Open();
    (new QVBoxLayout(&window))->addWidget(list);
    list->SetViewStyle(vsIcon);
    list->SetDataField(QStringLiteral("Name"));
    list->SetLargeImagesField(QStringLiteral("Picture"));
    list->SetDataSource(&source);
    window.resize(460, 330);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  ~PictureListFixture() { list->SetDataSource(nullptr); }

  // Every item shows its own record's picture as a thumbnail of `size`, and no
  // other record's (a record without a picture shows none), whichever rows the window holds.
  void ExpectThumbnails(QSize size, bool shown = true) const {
    ASSERT_GT(list->ItemCount(), 8);
    QSet<QRgb> known;
    for (const QColor& colour : colours) known.insert(colour.rgb());
    QCoreApplication::processEvents();  // a new window lays its items out on a posted event
    list->View()->clearFocus();          // the selection is hidden then: the current item is drawn plain too
    QWidget* viewport = list->View()->viewport();
    viewport->repaint();
    const QImage shot = viewport->grab().toImage();
    int checked = 0;
    for (int item = 0; item < list->ItemCount(); ++item) {
      const QRect rect = list->ItemRect(item).translated(-viewport->mapTo(list, QPoint(0, 0)));
      if (rect.isEmpty()) continue;
      const QString name = list->ItemText(item);
      const QRgb own = colours.value(name).rgb();
      int ownPixels = 0, otherPixels = 0;
      for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
          const QRgb pixel = shot.pixel(x, y);
          if (colours.contains(name) && pixel == own) ++ownPixels;
          else if (known.contains(pixel)) ++otherPixels;
        }
      EXPECT_EQ(ownPixels, shown && colours.contains(name) ? size.width() * size.height() : 0) << name.toStdString();
      EXPECT_EQ(otherPixels, 0) << name.toStdString();
      ++checked;
    }
    EXPECT_GT(checked, 6);
  }
};

struct PictureCase {
  const char* name;
  std::function<void(PictureListFixture&)> act;
  QSize thumbnail = QSize(50, 50);
};

class DBListViewPictures : public ::testing::TestWithParam<PictureCase> {};

TEST_P(DBListViewPictures, ItemsShowTheirRecordsPictures) {
  PictureListFixture fixture;
  ASSERT_NO_FATAL_FAILURE(fixture.ExpectThumbnails(QSize(50, 50)));
  GetParam().act(fixture);
  fixture.ExpectThumbnails(GetParam().thumbnail);
}

void Key(PictureListFixture& f, Qt::Key key, int times = 1) {
  for (int i = 0; i < times; ++i) QTest::keyClick(f.list->View(), key);
}

void SetPicture(PictureListFixture& f, const QColor& colour) {
  f.table.Edit();
  f.table.FieldByName(QStringLiteral("Picture")).SetValue(PictureFile(colour, "PNG", QSize(8, 8)));
  f.colours[f.table.FieldByName(QStringLiteral("Name")).AsString()] = colour;
}

const PictureCase kPictureCases[] = {
    // A move by less than a window keeps the thumbnails of the rows still shown and makes the others.
    {"ScrollForwardByARow", [](PictureListFixture& f) { Key(f, Qt::Key_Down, f.list->ItemCount() / 2 + 1); }},
    {"ScrollBackByARow", [](PictureListFixture& f) {
       f.table.Last();
       Key(f, Qt::Key_Up, f.list->ItemCount() / 2 + 1);
     }},
    {"JumpFar", [](PictureListFixture& f) { f.table.MoveBy(37); }},
    {"ChangedPictureWhileEditing", [](PictureListFixture& f) { SetPicture(f, QColor(10, 20, 30)); }},
    {"ChangedPicturePostedThenScrolledAway", [](PictureListFixture& f) {
       f.table.MoveBy(2);
       SetPicture(f, QColor(40, 50, 60));
       f.table.Post();
       Key(f, Qt::Key_Down, f.list->ItemCount());
       Key(f, Qt::Key_Home);
     }},
    {"PictureGivenToARecordWithout", [](PictureListFixture& f) {
       f.table.MoveBy(kNoPicture);
       SetPicture(f, QColor(70, 80, 90));
       f.table.Post();
     }},
    {"ImageHeight32", [](PictureListFixture& f) { f.list->IconOptions().SetImageHeight(32); }, QSize(50, 32)},
    {"ReportViewAndBack", [](PictureListFixture& f) {
       f.list->SetViewStyle(vsReport);
       EXPECT_EQ(f.list->ItemText(0, 1), QStringLiteral("(BLOB)"));
       f.list->SetViewStyle(vsIcon);
     }},
};

INSTANTIATE_TEST_SUITE_P(PictureList, DBListViewPictures, ::testing::ValuesIn(kPictureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A number field gives icons from the large image list, a text field none; a blob field turns that
// list off until another field is named. The items are measured anew for the images of each field.
TEST(DBListViewPictureMode, OnlyABlobFieldTakesTheImagesFromTheRecords) {
  PictureListFixture fixture;
  TImageList icons(20, 20);
  QPixmap grey(20, 20);
  grey.fill(QColor(1, 2, 3));
  icons.Add(grey);
  fixture.list->SetLargeImages(&icons);
  int asked = 0;
  fixture.list->OnSetImageIndex = [&](QObject*, int&) { ++asked; };
  fixture.ExpectThumbnails(QSize(50, 50));
  EXPECT_EQ(asked, 0) << "picture mode gives each item its own thumbnail";
  fixture.list->SetLargeImagesField(QStringLiteral("Name"));
  fixture.ExpectThumbnails(QSize(50, 50), false);
  EXPECT_GT(asked, 0);

  fixture.list->SetLargeImagesField(QStringLiteral("Icon"));
  fixture.ExpectThumbnails(QSize(50, 50), false);
  QWidget* viewport = fixture.list->View()->viewport();
  const QImage shot = viewport->grab().toImage();
  for (int item = 0; item < fixture.list->ItemCount(); ++item) {
    const QRect rect = fixture.list->ItemRect(item).translated(-viewport->mapTo(fixture.list, QPoint(0, 0)));
    if (rect.isEmpty()) continue;
    int iconPixels = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
      for (int x = rect.left(); x <= rect.right(); ++x) iconPixels += shot.pixelColor(x, y) == QColor(1, 2, 3);
    EXPECT_EQ(iconPixels, 20 * 20) << "the large image list's icon " << item;
  }
}

// An image list that goes is forgotten by the list that showed it, which draws on without it.
TEST(DBListViewPictureMode, AnImageListThatGoesIsForgotten) {
  PictureListFixture fixture;
  fixture.list->SetLargeImagesField(QStringLiteral("Icon"));
  for (const TViewStyle style : {vsIcon, vsReport}) {
    fixture.list->SetViewStyle(style);
    auto icons = std::make_unique<TImageList>(20, 20);
    QPixmap grey(20, 20);
    grey.fill(QColor(1, 2, 3));
    icons->Add(grey);
    fixture.list->SetLargeImages(icons.get());
    fixture.list->SetSmallImages(icons.get());
    fixture.list->SetStateImages(icons.get());
    icons.reset();
    EXPECT_EQ(fixture.list->LargeImages(), nullptr);
    EXPECT_EQ(fixture.list->SmallImages(), nullptr);
    EXPECT_EQ(fixture.list->StateImages(), nullptr);
    const QImage shot = fixture.list->View()->viewport()->grab().toImage();
    EXPECT_FALSE(shot.isNull());
  }
}

}  // namespace
}  // namespace kw::controls
