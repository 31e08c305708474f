/*
 * Turns a cell text into positioned lines. SplitTextLines breaks the text at line ends, and
 * WrapTextLines can then break long lines at spaces or characters using a caller's width function.
 * LayoutText places each line by horizontal and vertical alignment and unites their boxes into a
 * covered rectangle, putting a small cache in front of the caller's measure while wrapping.
 */
#include "model/TextLayout.h"

#include "geometry/DiagramUtils.h"

#include <algorithm>
#include <array>

// Text without a break comes back as one line, or as none when empty. For example, "a\r\nb\n"
// gives a and b, while "a\n\nb" keeps the empty middle line.
QStringList SplitTextLines(const QString& Text) {
  if (!Text.contains(u'\r') && !Text.contains(u'\n'))
    return Text.isEmpty() ? QStringList() : QStringList(Text);
  QStringList Lines;
  QString Cur;
  const int N = Text.size();
  for (int I = 0; I < N; ++I) {
    const QChar C = Text[I];
    if (C == u'\r' || C == u'\n') {
      Lines << Cur;
      Cur.clear();
      if (C == u'\r' && I + 1 < N && Text[I + 1] == u'\n') ++I;
    } else {
      Cur += C;
    }
  }
  // Only a trailing empty piece is dropped, so a final break adds no line while empty lines in
  // between stay.
  if (!Cur.isEmpty()) Lines << Cur;
  return Lines;
}

namespace {

// One space joins the parts, standing for the space a cut dropped.
QString JoinRemainder(const QString& Head, const QString& Remainder) {
  return Remainder.isEmpty() ? Head : Head + u' ' + Remainder;
}

}  // namespace

QStringList WrapTextLines(const QStringList& ALines, double AWidth, const TTextMeasure& AMeasure) {
  QStringList Lines = ALines;
  bool Wrapping = true;
  for (int I = 0; Wrapping && I < Lines.size(); ++I) {
    // Read without detaching: a line that fits leaves the list shared.
    QString Piece = Lines.at(I);
    QString Remainder;
    bool Changed = false;
    // Words move from the end of Piece to the front of Remainder until the piece fits. At width 10
    // with one unit per character, "aaa bbb cccc" keeps "aaa bbb" and passes "cccc" on.
    while (AMeasure(Piece) > AWidth) {
      Changed = true;
      const int Space = Piece.lastIndexOf(u' ');
      if (Space >= 0) {
        Remainder = JoinRemainder(Piece.mid(Space + 1), Remainder);
        Piece.truncate(Space);
        continue;
      }
      // Without a space, the longest fitting prefix is found one character at a time. At width 10
      // with one unit per character, a 12-character word splits after 10.
      int Fit = 0;
      while (Fit < Piece.size() && AMeasure(Piece.left(Fit + 1)) <= AWidth) ++Fit;
      if (Fit == 0) {
        // not even one character fits: the rest stays on this line
        Piece = JoinRemainder(Piece, Remainder);
        Remainder.clear();
        Wrapping = false;
        break;
      }
      Remainder = JoinRemainder(Piece.mid(Fit), Remainder);
      Piece.truncate(Fit);
    }
    if (Changed) Lines[I] = Piece;
    // The remainder is inserted as the next line and is wrapped again on the next pass of the
    // loop.
    if (!Remainder.isEmpty()) Lines.insert(I + 1, Remainder);
  }
  return Lines;
}

TTextLayout LayoutText(const QString& AText, const TSquare& ARect, TAlignment AAlignment,
                       TVertAlign AVertAlign, bool AWordWrap, double ALineHeight,
                       const TTextMeasure& AMeasure) {
  const TSquare R = SquareFromCorners(ARect.Left, ARect.Top, ARect.Right, ARect.Bottom);
  QStringList Lines = SplitTextLines(AText);
  // Wrapping measures each line it keeps; the last few widths are not asked
  // again.
  struct TMeasured {
    QString Text;
    double Width;
  };
  // A ring of eight entries: Count modulo 8 picks the slot, so the ninth new width overwrites the
  // first.
  std::array<TMeasured, 8> Known;
  size_t Count = 0;
  const TTextMeasure Measure = [&](const QString& S) {
    for (size_t I = 0; I < std::min(Count, Known.size()); ++I)
      if (Known[I].Text == S) return Known[I].Width;
    const double W = AMeasure(S);
    Known[Count++ % Known.size()] = {S, W};
    return W;
  };
  if (AWordWrap) Lines = WrapTextLines(Lines, R.Width(), Measure);

  TTextLayout L;
  L.LineHeight = ALineHeight;
  L.Covered = R;
  const double BlockHeight = Lines.size() * ALineHeight;
  // A block taller than the rectangle starts above R.Top when bottom-aligned. Centred, 3 lines of
  // 10 in a 50-high rectangle at Top 0 start at 10.
  double Y = AVertAlign == vaBottom   ? R.Bottom - BlockHeight
             : AVertAlign == vaCenter ? R.Top + (R.Height() - BlockHeight) / 2
                                      : R.Top;
  for (const QString& Text : Lines) {
    // Without wrapping, the cache is bypassed and each line is measured directly.
    const double W = AWordWrap ? Measure(Text) : AMeasure(Text);
    const double X = AAlignment == taRightJustify ? R.Right - W + 1
                     : AAlignment == taCenter     ? R.Left + (R.Width() - W) / 2
                                                  : R.Left;
    const TSquare Box{X, Y, X + W, Y + ALineHeight};
    if (L.Lines.empty()) {
      L.Covered = Box;
    } else {
      L.Covered = {std::min(L.Covered.Left, Box.Left), std::min(L.Covered.Top, Box.Top),
                   std::max(L.Covered.Right, Box.Right), std::max(L.Covered.Bottom, Box.Bottom)};
    }
    L.Lines.push_back({Text, {X, Y}, W});
    Y += ALineHeight;
  }
  return L;
}
