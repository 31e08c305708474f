// The page a diagram is laid out on: paper, orientation and margins, all in
// millimetres. Stored with the diagram.
#pragma once

#include "geometry/Types.h"
#include "platform/Classes.h"
#include "print/DiagramPrinter.h"

#include <QSize>
#include <QString>

class TdgDiagram;

const TEnumInfo& DiagramPageOrientationInfo();

class TDiagramPageSettings : public TPersistent {
  T_CLASS(TDiagramPageSettings)
 public:
  // ADiagram (may be null) gives the current printer.
  explicit TDiagramPageSettings(TdgDiagram* ADiagram = nullptr);

  const QString& PaperName() const { return FPaperName; }
  void SetPaperName(const QString& Value) { FPaperName = Value; }
  // The operating system's paper code; UserPaperId for a size of one's own.
  int PaperId() const { return FPaperId; }
  void SetPaperId(int Value) { FPaperId = Value; }
  // Portrait size.
  double PaperWidth() const { return FPaperWidth; }
  void SetPaperWidth(double Value) { FPaperWidth = Value; }
  double PaperHeight() const { return FPaperHeight; }
  void SetPaperHeight(double Value) { FPaperHeight = Value; }
  TDiagramPageOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TDiagramPageOrientation Value) { FOrientation = Value; }

  double LeftMargin() const { return FLeftMargin; }
  void SetLeftMargin(double Value) { FLeftMargin = Value; }
  double TopMargin() const { return FTopMargin; }
  void SetTopMargin(double Value) { FTopMargin = Value; }
  double RightMargin() const { return FRightMargin; }
  void SetRightMargin(double Value) { FRightMargin = Value; }
  double BottomMargin() const { return FBottomMargin; }
  void SetBottomMargin(double Value) { FBottomMargin = Value; }
  // The margins as text with "." as the only decimal separator: the shortest
  // text that reads back as the same number. Setting text that is no
  // number raises EConvertError and keeps the margin.
  QString LeftMarginStr() const { return MarginToStr(FLeftMargin); }
  void SetLeftMarginStr(const QString& Value) { FLeftMargin = StrToMargin(Value); }
  QString TopMarginStr() const { return MarginToStr(FTopMargin); }
  void SetTopMarginStr(const QString& Value) { FTopMargin = StrToMargin(Value); }
  QString RightMarginStr() const { return MarginToStr(FRightMargin); }
  void SetRightMarginStr(const QString& Value) { FRightMargin = StrToMargin(Value); }
  QString BottomMarginStr() const { return MarginToStr(FBottomMargin); }
  void SetBottomMarginStr(const QString& Value) { FBottomMargin = StrToMargin(Value); }
  static QString MarginToStr(double AValue);
  static double StrToMargin(const QString& AText);

  void Assign(const TPersistent* Source) override;
  // Letter with 25.4 margins, then the current printer's paper and
  // orientation when it has one; narrow papers get narrower margins.
  void SetDefaults();
  // Sets PaperId; the size and name follow when the current printer has
  // a paper of that code.
  void ChangePaperID(int APaperID);
  // The area inside the margins in printer pixels (at least 10 mm each way,
  // as far as the paper allows), landscape turned.
  TSquare PrintableRect() const;
  // The paper in printer pixels, landscape turned.
  QSize PaperSizePixels() const;

  TdgDiagram* Diagram() const { return FDiagram; }
  // The printer the settings are measured against: the diagram's, or the
  // process's current one; null when there is none.
  TDiagramPrinter* Printer() const;

 private:
  TdgDiagram* FDiagram;
  QString FPaperName;
  int FPaperId = 1;
  double FPaperWidth = 215.9;
  double FPaperHeight = 279.4;
  TDiagramPageOrientation FOrientation = dpoPortrait;
  double FLeftMargin = 25.4;
  double FTopMargin = 25.4;
  double FRightMargin = 25.4;
  double FBottomMargin = 25.4;
};
