// Line arrows: the end marks (arrow heads, diamonds, boxes, bars) that a line
// draws at its source and target ends.
#pragma once

#include "geometry/Types.h"
#include "model/DiagramControl.h"
#include "platform/Classes.h"
#include "platform/Graphics.h"

class TCustomDiagramLine;

// Written into files by name: keep the value names.
enum TArrowShape {
  asNone,
  asSolidArrow,
  asLineArrow,
  asDiamond,
  asRectangle,
  asEllipse,
  asHalfLine,
  asAngledDiamond
};
const TEnumInfo& ArrowShapeInfo();

// What the line hands an arrow to draw: the end segment, converted into
// window pixels, and the line's zoom factor.
struct TArrowDrawInfo {
  TDot From;
  TDot To;
  double Zoom = 1;
};

// An arrow's brush. It starts black (or in its line's pen colour), not in the
// white that a brush declares as its default, so its colour is always written:
// a white arrow comes back white.
class TArrowBrush : public TBrush {
  T_CLASS(TArrowBrush)
};

class TLineArrow : public TPersistent {
  T_CLASS(TLineArrow)
 public:
  // ADiagramLine: the owning line (may be null for a free-standing arrow).
  explicit TLineArrow(TCustomDiagramLine* ADiagramLine);
  ~TLineArrow() override;

  TCustomDiagramLine* DiagramLine() const { return FDiagramLine; }
  TArrowShape Shape() const { return FShape; }
  void SetShape(TArrowShape Value);
  int Width() const { return FWidth; }
  void SetWidth(int Value);
  int Height() const { return FHeight; }
  void SetHeight(int Value);
  bool ShowGuide() const { return FShowGuide; }
  void SetShowGuide(bool Value);
  TBrush* Brush() const { return FBrush; }
  void SetBrush(const TBrush* Value);
  TPen* Pen() const { return FPen; }
  void SetPen(const TPen* Value);

  // The segment the mark sits on, in diagram units; DrawTo is the line end.
  TDot DrawFrom() const { return FDrawFrom; }
  void SetDrawFrom(TDot Value) { FDrawFrom = Value; }
  TDot DrawTo() const { return FDrawTo; }
  void SetDrawTo(TDot Value) { FDrawTo = Value; }

  // Shape none, 10 by 10, solid brush; the line's pen colour and pen when
  // the line is in a diagram, black otherwise.
  void RestoreDefaults();
  // Shape, size, brush and pen (not ShowGuide).
  void Assign(const TPersistent* Source) override;

  // Draws the mark over the line end; only when the line is in a diagram.
  virtual void Draw(const TDiagramDrawInfo& AInfo, const TArrowDrawInfo& AArrow);

 private:
  void Changed();

  TArrowShape FShape = asNone;
  int FHeight = 10;
  int FWidth = 10;
  TBrush* FBrush = nullptr;
  TPen* FPen = nullptr;
  TCustomDiagramLine* FDiagramLine = nullptr;
  TDot FDrawFrom;
  TDot FDrawTo;
  bool FShowGuide = false;
};

// A factory of arrows for a line: what a line class uses for its two arrows.
using TLineArrowClass = TLineArrow* (*)(TCustomDiagramLine* ALine);
