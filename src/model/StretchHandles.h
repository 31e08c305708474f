// Stretch handles: the grips by which a control is resized, rotated or
// reshaped, and the appearance they are drawn with.
#pragma once

#include "geometry/Types.h"
#include "platform/Classes.h"
#include "platform/Graphics.h"

#include <cstdint>
#include <memory>

class TCanvas;
class TDiagramControl;

// Written into files by name: keep the value names.
enum THandleStyle { hsSize, hsRotate, hsRotCenter, hsCustom };
const TEnumInfo& HandleStyleInfo();

enum THandleAppearanceStyle {
  hhRectangle,
  hhEllipse,
  hhDiamond,
  hhCrossedEllipse,
  hhRectangleX,
  hhEllipseX
};
const TEnumInfo& HandleAppearanceStyleInfo();

class TStretchHandles;

// ---------------------------------------------------------------- TStretchHandle

// One handle. It finds its control through its collection (none in a scratch
// collection) and reports its changes to it.
class TStretchHandle : public TCollectionItem {
  T_CLASS(TStretchHandle)
 public:
  explicit TStretchHandle(TCollection* ACollection);
  // Tells the control (HandleDestroying) before the handle leaves its collection.
  ~TStretchHandle() override;

  // Position: in the control's frame for blocks, in diagram units for lines.
  double OrX() const { return FOrX; }
  void SetOrX(double Value);
  double OrY() const { return FOrY; }
  void SetOrY(double Value);
  TDot OrPoint() const { return {FOrX, FOrY}; }
  void SetOrPoint(TDot Value);
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor Value) { FCursor = Value; }
  int32_t Data() const { return FData; }
  void SetData(int32_t Value) { FData = Value; }
  THandleStyle Style() const { return FStyle; }
  void SetStyle(THandleStyle Value);
  // Whether the handle is shown and hit now: the stored flag, and the
  // control (if any) is the selection frame or is selected on its own.
  bool Visible() const;
  void SetVisible(bool Value);
  // The stored flag alone.
  bool VisibleFlag() const { return FVisible; }
  bool AlwaysMovable() const { return FAlwaysMovable; }
  void SetAlwaysMovable(bool Value) { FAlwaysMovable = Value; }

  TStretchHandles* Handles() const;
  TDiagramControl* DControl() const;
  // The position in diagram units, as the control places it.
  TDot DiagramPoint() const;
  // Whether the user may drag the handle under the control's permissions.
  bool IsMovable() const;

  // From another handle: position, cursor and data (not style, visibility
  // or AlwaysMovable).
  void Assign(const TPersistent* Source) override;

 private:
  friend class TStretchHandles;
  double FOrX = 0;
  double FOrY = 0;
  TCursor FCursor = crSizeNWSE;
  int32_t FData = 0;
  THandleStyle FStyle = hsSize;
  bool FVisible = true;
  bool FAlwaysMovable = false;
};

// ---------------------------------------------------------------- TStretchHandles

// The handles of a control; every change is reported to its HandlesChanged.
class TStretchHandles : public TOwnedCollection {
  T_CLASS(TStretchHandles)
 public:
  // ADControl: the owning control, or null for a scratch collection.
  explicit TStretchHandles(TDiagramControl* ADControl);
  // Frees the handles without reporting to the control (it may be half destroyed).
  ~TStretchHandles() override;

  TDiagramControl* DControl() const { return FDControl; }
  TStretchHandle* Items(int Index) const;
  TStretchHandle* Add();
  TStretchHandle* Add(double AOrX, double AOrY, TCursor ACursor, int32_t AData,
                      THandleStyle AStyle);

  // The first handle with that data number, or null.
  TStretchHandle* FindByData(int32_t AData) const;
  // The first handle of style hsRotate / hsRotCenter, or null.
  TStretchHandle* RotateHandle() const;
  TStretchHandle* RotCenterHandle() const;

  // From another handle collection with both sides holding more than one
  // handle, the end handles keep their identity (they take the source's end
  // positions) and middle handles are assigned, inserted before the last or
  // deleted from before the last. Otherwise the items are replaced.
  void Assign(const TPersistent* Source) override;

 protected:
  void Update(TCollectionItem* Item) override;

 private:
  TStretchHandle* FindByStyle(THandleStyle AStyle) const;

  TDiagramControl* FDControl;
};

// ---------------------------------------------------------------- appearance

// How one kind of handle is drawn. Size is half the side of the shape in pixels.
class THandleAppearance : public TPersistent {
  T_CLASS(THandleAppearance)
 public:
  THandleAppearance();
  ~THandleAppearance() override;

  TPen* Pen() const { return FPen.get(); }
  void SetPen(const TPen* Value) { FPen->Assign(Value); }
  TBrush* Brush() const { return FBrush.get(); }
  void SetBrush(const TBrush* Value) { FBrush->Assign(Value); }
  TPen* DisabledPen() const { return FDisabledPen.get(); }
  void SetDisabledPen(const TPen* Value) { FDisabledPen->Assign(Value); }
  TBrush* DisabledBrush() const { return FDisabledBrush.get(); }
  void SetDisabledBrush(const TBrush* Value) { FDisabledBrush->Assign(Value); }
  double Size() const { return FSize; }
  void SetSize(double Value) { FSize = Value; }
  THandleAppearanceStyle Style() const { return FStyle; }
  void SetStyle(THandleAppearanceStyle Value) { FStyle = Value; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value) { FVisible = Value; }

  // Draws the shape centred on ACentre (canvas pixels) with the enabled or
  // the disabled pen and brush. The canvas keeps them afterwards.
  void Draw(TCanvas* ACanvas, TPoint ACentre, bool AEnabled) const;

  void Assign(const TPersistent* Source) override;

 private:
  std::unique_ptr<TPen> FPen;
  std::unique_ptr<TBrush> FDisabledBrush;
  std::unique_ptr<TBrush> FBrush;
  double FSize = 0;
  THandleAppearanceStyle FStyle = hhRectangle;
  std::unique_ptr<TPen> FDisabledPen;
  bool FVisible = true;
};

// The appearances of the four handle styles of a control.
class THandlesAppearance : public TPersistent {
  T_CLASS(THandlesAppearance)
 public:
  THandlesAppearance();
  ~THandlesAppearance() override;

  THandleAppearance* Custom() const { return FCustom.get(); }
  void SetCustom(const THandleAppearance* Value) { FCustom->Assign(Value); }
  THandleAppearance* Rotate() const { return FRotate.get(); }
  void SetRotate(const THandleAppearance* Value) { FRotate->Assign(Value); }
  THandleAppearance* RotCenter() const { return FRotCenter.get(); }
  void SetRotCenter(const THandleAppearance* Value) { FRotCenter->Assign(Value); }
  THandleAppearance* Size() const { return FSize.get(); }
  void SetSize(const THandleAppearance* Value) { FSize->Assign(Value); }

  // The appearance of a handle style.
  THandleAppearance* ForStyle(THandleStyle AStyle) const;

  // The two looks of the diagram's HandlesStyle; ARatio is the screen DPI
  // ratio, AMember selects the group-member variant of the Visio look.
  void ResetVisio(double ARatio, bool AMember);
  void ResetClassic(double ARatio);
  // Resets from AControl's diagram HandlesStyle (Visio without a diagram)
  // and group membership. AScreenDPIRatio: the diagram's, 1 without one.
  void Update(const TDiagramControl* AControl, double AScreenDPIRatio);

  // The appearance AHandle is drawn with and whether it is enabled, by its
  // style and its control's permissions; null when it is not drawn.
  THandleAppearance* Choose(const TStretchHandle* AHandle, bool& AEnabled) const;
  // Choose, then Draw at ACentre (canvas pixels). False when nothing was drawn.
  bool DrawHandle(TCanvas* ACanvas, const TStretchHandle* AHandle, TPoint ACentre) const;

  void Assign(const TPersistent* Source) override;

 private:
  std::unique_ptr<THandleAppearance> FCustom;
  std::unique_ptr<THandleAppearance> FRotate;
  std::unique_ptr<THandleAppearance> FRotCenter;
  std::unique_ptr<THandleAppearance> FSize;
};
