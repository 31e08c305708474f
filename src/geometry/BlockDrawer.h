// The block drawer: maps points from a control's own frame onto its current
// rectangle, rotates them by the control's angle and draws rotated figures on
// a classic canvas. Also the block outline shapes and the classic drawing of
// a block's outline and of its hsVisio selection frame.
#pragma once

#include "geometry/Types.h"
#include "platform/TypInfo.h"

#include <initializer_list>
#include <memory>
#include <vector>

class TCanvas;

// Outline figure of a block.
enum TBlockShape : int { bsNoShape, bsRectangle, bsEllipse, bsRoundRect, bsDiamond, bsSquareRound };

const TEnumInfo& BlockShapeInfo();  // "TBlockShape"

class TBlockDrawer {
 public:
  TBlockDrawer();
  virtual ~TBlockDrawer();
  TBlockDrawer(const TBlockDrawer&) = delete;
  TBlockDrawer& operator=(const TBlockDrawer&) = delete;

  // Current rectangle R: where the frame is mapped to.
  const TSquare& CurRect() const { return FRect; }
  void SetCurRect(const TSquare& Value) { FRect = Value; }
  // Frame rectangle O: the coordinate system of the points passed in.
  const TSquare& OriginalRect() const { return FOrRect; }
  void SetOriginalRect(const TSquare& Value) { FOrRect = Value; }
  // Degrees, positive clockwise on the screen.
  double Angle() const { return FAngle; }
  void SetAngle(double Value);
  double RadAngle() const { return FRadAngle; }
  double SinAngle() const { return FSinAngle; }
  double CosAngle() const { return FCosAngle; }
  // Target of the drawing operations; null makes them do nothing. Not owned.
  TCanvas* Canvas() const { return FCanvas; }
  void SetCanvas(TCanvas* Value) { FCanvas = Value; }
  TRotationType RotationType() const { return FRotationType; }
  void SetRotationType(TRotationType Value) { FRotationType = Value; }
  TDot RotationCenter() const { return FRotationCenter; }
  void SetRotationCenter(TDot Value) { FRotationCenter = Value; }
  // The point rotations turn about.
  TDot RotationPivot() const;

  // Frame to current rectangle.
  double PXS(double X) const;
  double PYS(double Y) const;
  virtual int PX(double X) const;
  virtual int PY(double Y) const;
  TDot PP(TDot P) const { return {PXS(P.X), PYS(P.Y)}; }
  TDot PPX(TDot P) const { return PP(P); }
  TDotArray PPPoints(const TDotArray& Points) const;

  // Current rectangle back to the frame.
  double UnPXS(double X) const;
  double UnPYS(double Y) const;
  int UnPX(double X) const;
  int UnPx(double X) const { return UnPX(X); }
  int UnPY(double Y) const;
  TDot UnPP(TDot P) const { return {UnPXS(P.X), UnPYS(P.Y)}; }
  TDot UnPPX(TDot P) const { return UnPP(P); }

  // Offsets from the top-left corner, unscaled.
  int LX(double X) const;
  int LY(double Y) const;
  TPoint LP(TDot P) const { return {LX(P.X), LY(P.Y)}; }
  // Offsets from the bottom-right corner, unscaled.
  int RX(double X) const;
  int RY(double Y) const;
  TPoint RP(TDot P) const { return {RX(P.X), RY(P.Y)}; }

  // Rotation by Angle about RotationPivot(); an angle of 0 returns P as is.
  TDot RotX(TDot P) const;
  TDot UnrotX(TDot P) const;
  TPoint Rot(TDot P) const;
  TDotArray RotPoly(const TDotArray& Points) const;
  // Rect moved along with its centre, size kept.
  TSquare RotByCenter(const TSquare& Rect) const;

  // Drawing with the canvas's pen and brush.
  void DrawRotRect(double X1, double Y1, double X2, double Y2);
  // X3 x Y3: size of the corner ellipse.
  void DrawRotRoundRect(double X1, double Y1, double X2, double Y2, double X3, double Y3);
  void DrawRotEllipse(int X1, int Y1, int X2, int Y2);
  void DrawRotPoly(const TDotArray& Points);
  void DrawRotPoly(std::initializer_list<TDot> Points) { DrawRotPoly(TDotArray(Points)); }
  void CanvasPolygon(const TPointArray& Points);
  void CanvasPolyLine(const TPointArray& Points);
  // The same figures with frame coordinates.
  void AutoRotRect(double X1, double Y1, double X2, double Y2);
  void AutoEllipse(double X1, double Y1, double X2, double Y2);
  void AutoRoundRect(double X1, double Y1, double X2, double Y2, double X3, double Y3);

  // Copies angle, rotation type and centre, both rectangles and the canvas.
  void Assign(const TBlockDrawer* Source);
  void PushState();
  // Restores the state saved last; nothing when none is saved.
  void PopState();
  int StateCount() const { return static_cast<int>(FStack.size()); }

 protected:
  TSquare FRect{0, 0, 100, 100};
  TSquare FOrRect{0, 0, 100, 100};
  double FAngle = 0;
  double FRadAngle = 0;
  double FSinAngle = 0;
  double FCosAngle = 1;
  TCanvas* FCanvas = nullptr;
  TRotationType FRotationType = rtCurRectCenter;
  TDot FRotationCenter{0, 0};
  std::vector<std::unique_ptr<TBlockDrawer>> FStack;

 private:
  TDot RotateBy(TDot P, double Sin, double Cos) const;
};

// A block's outline figure on the classic canvas. The drawer holds the
// block's canvas rectangle as CurRect, its frame as OriginalRect, its angle
// and the canvas with the pen and brush to use.
void DrawBlockShape(TBlockDrawer& Drawer, TBlockShape Shape, double CornerRadius);

// The hsVisio selection frame on the classic canvas: the block's canvas
// bounds at Angle about their centre, solid fuchsia when the block is part of
// a multiple selection, else dotted lime; a line from the rotation centre to
// the rotation handle when the block can rotate and stands alone. The
// drawer's state and the canvas's pen and brush are kept.
struct TVisioFrameInfo {
  TSquare Bounds;  // canvas coordinates
  double Angle = 0;
  bool InMultiSelection = false;
  bool CanRotate = false;
  TDot RotationCenter;  // canvas coordinates
  TDot RotateHandle;    // canvas coordinates
};
void DrawVisioSelectionFrame(TBlockDrawer& Drawer, const TVisioFrameInfo& Info);
