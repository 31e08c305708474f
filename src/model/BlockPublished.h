// The published property list the ready-made block classes share, with the
// variations between them. Only for the model's block classes.
#pragma once

#include "model/BlockSettings.h"
#include "model/DiagramBlock.h"
#include "model/LinkPoints.h"
#include "model/TextCells.h"
#include "platform/Pictures.h"
#include "platform/StringList.h"

// Chooses how AddBlockProperties lays out the shared list for one block class. Published order
// follows the order of the calls, so each flag moves or drops a group of properties rather than
// changing their values.
struct TBlockPublishedList {
  bool ColorsFirst = false;  // the caller declared Color and SelColor already
  // This is the default of both Color and SelColor. It is read only when ColorsFirst is false.
  TColor ColorDefault = clWhite;
  bool HasShape = false;
  // Read only when HasShape is true.
  TBlockShape ShapeDefault = bsRectangle;
  // LinkPointsAfterShape and LinkPointsAfterLayerName pick where LinkPoints is published. With
  // neither set, this list publishes no LinkPoints. With CallerEnds set, the second position is
  // never reached.
  bool LinkPointsAfterShape = false;
  bool LinkPointsAfterLayerName = false;
  TAlignment AlignmentDefault = taCenter;
  TVertAlign VertAlignDefault = vaCenter;
  TControlRestrictions RestrictionsDefault = 0;
  // When false, neither Visible nor Layer is published here.
  bool HasVisibleAndLayer = true;
  // The list stops after StringData (and Visible, Layer): the caller adds
  // Transparency and LayerName with its own properties between them.
  bool CallerEnds = false;
};

template <class B>
void AddColorProperties(TClassBuilder<B>& C, TColor ADefault) {
  // The template keyword is required because C's type depends on B. Both colours take ADefault as
  // their default.
  C.template Ident<TColor>("Color", TPropKind::Color, ColorIdentMap(), &B::Color, &B::SetColor,
                           ADefault)
      .template Ident<TColor>("SelColor", TPropKind::Color, ColorIdentMap(), &B::SelColor,
                              &B::SetSelColor, ADefault);
}

template <class B>
void AddBlockProperties(TClassBuilder<B>& C, const TBlockPublishedList& L) {
  // Each Stored call applies to the property declared just before it. Angle is stored only when it
  // is not 0, Font only when DiagramFont is off, and ShowHint only when ParentShowHint is off.
  C.Float("Angle", &B::Angle, &B::SetAngle)
      .Stored([](const B* Self) { return Self->Angle() != 0; })
      .template Object<TBrush>("Brush", &B::Brush)
      .template Object<TBrush>("SelBrush", &B::SelBrush);
  // With ColorsFirst the caller has already published both colours, so they are skipped here and
  // each name appears once.
  if (!L.ColorsFirst) AddColorProperties(C, L.ColorDefault);
  C.template Object<TPen>("Pen", &B::Pen);
  if (L.HasShape)
    C.template Enum<TBlockShape>("Shape", BlockShapeInfo(), &B::Shape, &B::SetShape,
                                 L.ShapeDefault);
  if (L.LinkPointsAfterShape) C.template Object<TLinkPoints>("LinkPoints", &B::LinkPoints);
  C.template Object<TStringList>("Strings", &B::Strings)
      .template Enum<TAlignment>("Alignment", AlignmentInfo(), &B::Alignment, &B::SetAlignment,
                                 L.AlignmentDefault)
      .template Enum<TVertAlign>("VertAlign", VertAlignInfo(), &B::VertAlign, &B::SetVertAlign,
                                 L.VertAlignDefault)
      .Bool("ClipText", &B::ClipText, &B::SetClipText, false)
      .Bool("WordWrap", &B::WordWrap, &B::SetWordWrap, true)
      .template Object<TTextCells>("TextCells", &B::TextCells)
      .template Set<TControlRestrictions>("Restrictions", ControlRestrictionInfo(),
                                          &B::Restrictions, &B::SetRestrictions,
                                          L.RestrictionsDefault)
      .template Object<TFont>("Font", &B::Font)
      .Stored([](const B* Self) { return !Self->DiagramFont(); })
      .Bool("DiagramFont", &B::DiagramFont, &B::SetDiagramFont, true)
      .template Int<int>("MinWidth", &B::MinWidth, &B::SetMinWidth, 40)
      .template Int<int>("MinHeight", &B::MinHeight, &B::SetMinHeight, 40)
      .template Object<TBlockShadow>("Shadow", &B::Shadow)
      .Bool("ShowHint", &B::ShowHint, &B::SetShowHint, false)
      .Stored([](const B* Self) { return !Self->ParentShowHint(); })
      .Bool("ParentShowHint", &B::ParentShowHint, &B::SetParentShowHint, true)
      .String("Hint", &B::Hint, &B::SetHint)
      .template Object<TDiagramGradient>("Gradient", &B::Gradient)
      .template Object<TBitmap>("Bitmap", &B::Bitmap)
      .template Enum<TBitmapMode>("BitmapMode", BitmapModeInfo(), &B::BitmapMode, &B::SetBitmapMode,
                                  bmStretch)
      .Bool("BitmapTransparent", &B::BitmapTransparent, &B::SetBitmapTransparent, false)
      .template Object<TMetafile>("Metafile", &B::Metafile)
      .template Object<TPicture>("Picture", &B::Picture)
      .template Enum<TPictureMode>("PictureMode", PictureModeInfo(), &B::PictureMode,
                                   &B::SetPictureMode, pmStretch)
      .Bool("Transparent", &B::Transparent, &B::SetTransparent, false)
      .template Ident<TCursor>("Cursor", TPropKind::Cursor, CursorIdentMap(), &B::Cursor,
                               &B::SetCursor, crDefault)
      .String("StringData", &B::StringData, &B::SetStringData);
  if (L.HasVisibleAndLayer)
    C.Bool("Visible", &B::Visible, &B::SetVisible, true)
        .template Int<int>("Layer", &B::Layer, &B::SetLayer, 0);
  // A CallerEnds class stops after Layer, or after StringData when there is no Visible or Layer.
  // LayerName, the late LinkPoints and Transparency are then left to it.
  if (L.CallerEnds) return;
  C.String("LayerName", &B::LayerName, &B::SetLayerName);
  // This later slot is for classes that publish LinkPoints after LayerName. Setting both
  // LinkPoints flags would declare LinkPoints twice.
  if (L.LinkPointsAfterLayerName) C.template Object<TLinkPoints>("LinkPoints", &B::LinkPoints);
  C.template Int<int>("Transparency", &B::Transparency, &B::SetTransparency, 0);
}
