#pragma once
// The parts of a report: its bands and the texts placed on them. Each is a named object of the
// window that owns the report, so the window's language list can change the texts before they
// print; a band prints its texts as they stand then, at the records its data sets stand on.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "platform/report/QuickRep.h"

namespace kw::db {
class TDataSet;
}

namespace kw::report {

class TQRBand : public QObject {
  Q_OBJECT
 public:
  TQRBand(TQrBandType type, double height, TQuickRep& report);

  TQrBandType BandType() const { return type_; }
  double Height() const { return height_; }
  // The band as it prints on page `page`: its texts in the order they were placed on it.
  TQrPrintedBand Render(int page) const;

 private:
  TQrBandType type_;
  double height_;
};

// A text placed on a band, at Left (where it ends when right-justified) and Top.
class TQRPrintable : public QObject {
  Q_OBJECT
 public:
  TQRPrintable(TQRBand& band, double left, double top);

  double Left, Top;
  int FontSize = 0;  // 0: the report's base size
  bool Bold = false;
  bool Underline = false;
  TQrAlignment Alignment = taLeftJustify;
  // Told the text about to print, which it may change.
  std::function<void(const TQRPrintable* sender, QString& text)> OnPrint;

  TQrPrintedText Printed(int page) const;

 protected:
  // The text as it prints on page `page`, before OnPrint; lines apart by '\n'.
  virtual QString Value(int page) const = 0;
};

// A fixed text.
class TQRLabel : public TQRPrintable {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
 public:
  TQRLabel(TQRBand& band, double left, double top, const QString& caption);
  QString Caption() const { return caption_; }
  void SetCaption(const QString& caption) { caption_ = caption; }

 protected:
  QString Value(int page) const override;

 private:
  QString caption_;
};

// The page number after a text of its own.
class TQRSysData : public TQRPrintable {
  Q_OBJECT
  Q_PROPERTY(QString Text READ Text WRITE SetText)
 public:
  TQRSysData(TQRBand& band, double left, double top, const QString& text);
  QString Text() const { return text_; }
  void SetText(const QString& text) { text_ = text; }

 protected:
  QString Value(int page) const override;

 private:
  QString text_;
};

// A value of the current record. A date or time field alone is shown through DisplayMask (d, dd,
// ddd, dddd, m, mm, mmm, mmmm, yy, yyyy for dates; h, hh, n, nn, s, ss, AM/PM, am/pm for times;
// text in quotes; m after an hour means minutes) when it has one; anything else prints as it stands.
class TQRValueLabel : public TQRPrintable {
  Q_OBJECT
 public:
  QString DisplayMask() const { return mask_; }
  void SetDisplayMask(const QString& mask) { mask_ = mask; }

  // A term is a field of `data` or, where `literal`, a text.
  struct TTerm {
    QString text;
    bool literal;
  };

 protected:
  TQRValueLabel(TQRBand& band, double left, double top, kw::db::TDataSet& data, std::vector<TTerm> terms);
  QString Value(int page) const override;

 private:
  kw::db::TDataSet& data_;
  std::vector<TTerm> terms_;
  QString mask_;
};

// A field of the current record.
class TQRDBText : public TQRValueLabel {
  Q_OBJECT
 public:
  TQRDBText(TQRBand& band, double left, double top, kw::db::TDataSet& data, const QString& field);
};

// Fields and quoted texts joined by "+": FirstName + ' ' + LastName. Throws kw::Exception for an
// expression of another form.
class TQRExpr : public TQRValueLabel {
  Q_OBJECT
 public:
  TQRExpr(TQRBand& band, double left, double top, kw::db::TDataSet& data, const QString& expression);
  QString Expression() const { return expression_; }

 private:
  QString expression_;
};

// Lines of text printed one below the other.
class TQRCustomLines : public TQRPrintable {
  Q_OBJECT
 public:
  QStringList Lines() const { return lines_; }
  void SetLines(const QStringList& lines) { lines_ = lines; }

 protected:
  TQRCustomLines(TQRBand& band, double left, double top, const QStringList& lines);
  QString Value(int page) const override;

 private:
  QStringList lines_;
};

class TQRMemo : public TQRCustomLines {
  Q_OBJECT
 public:
  TQRMemo(TQRBand& band, double left, double top, const QStringList& lines);
};

// Its lines print as plain text.
class TQRRichText : public TQRCustomLines {
  Q_OBJECT
 public:
  TQRRichText(TQRBand& band, double left, double top, const QStringList& lines);
};

// Qt's date and time format for a display mask.
QString QtDateTimeFormat(const QString& mask);

}  // namespace kw::report
