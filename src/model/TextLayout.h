// Line splitting, greedy word wrap and line placement of cell texts on the
// classic canvas. Pure geometry: widths come from a measuring function, so
// the layout can be computed without a canvas.
#pragma once

#include "geometry/Types.h"
#include "render/DgrClasses.h"  // TAlignment

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// Width of a text in the units of the layout rectangle.
using TTextMeasure = std::function<double(const QString& Text)>;

// Splits at CR, LF and CR LF; a break at the very end opens no further line.
QStringList SplitTextLines(const QString& Text);

// Wraps every line greedily to AWidth. A piece that is too wide is cut at its
// last space (the space is dropped), or, without a space, after its longest
// prefix that fits. When not even one character fits, the piece keeps the
// rest of its line and wrapping stops for all following lines.
QStringList WrapTextLines(const QStringList& ALines, double AWidth, const TTextMeasure& AMeasure);

struct TTextLayoutLine {
  QString Text;
  TDot Start;  // unrotated top-left corner of the line
  double Width = 0;
};

struct TTextLayout {
  std::vector<TTextLayoutLine> Lines;
  double LineHeight = 0;
  // Union of the lines' boxes (unrotated); ARect when there are no lines.
  TSquare Covered;
};

// Splits, wraps (with AWordWrap) and places the lines of AText in ARect
// (normalised first), each ALineHeight high.
TTextLayout LayoutText(const QString& AText, const TSquare& ARect, TAlignment AAlignment,
                       TVertAlign AVertAlign, bool AWordWrap, double ALineHeight,
                       const TTextMeasure& AMeasure);
