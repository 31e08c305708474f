// What must hold of an editor's connections after any edit, undo or load:
// no line end and no group refers to a control outside the diagram, and
// every anchored end is listed on its block's link point and the other way
// round. Shared by the random-operation test and the diagram fuzzers.
#pragma once

#include "editor/dgDiagram.h"
#include "model/DiagramLine.h"
#include "model/GroupBlock.h"
#include "model/LinkPoints.h"

#include <QString>
#include <unordered_set>

// Empty when the diagram is sound, else what is wrong first.
inline QString DiagramLinkFault(const TdgDiagram* D) {
  std::unordered_set<const TDiagramControl*> Live;
  for (int I = 0; I < D->DControlCount(); ++I) Live.insert(D->DControls(I));
  for (int I = 0; I < D->DControlCount(); ++I) {
    const TDiagramControl* C = D->DControls(I);
    const QString Who = C->Name();
    TLinkPoints* Points = C->LinkPoints();
    for (int P = 0; Points && P < Points->Count(); ++P) {
      TLinkPoint* LP = Points->Items(P);
      if (LP->DControl() != C) return QStringLiteral("%1: link point %2 names another control").arg(Who).arg(P);
      if (TDiagramControl* A = LP->Anchor()) {
        if (!Live.count(A)) return QStringLiteral("%1: point %2 anchored outside the diagram").arg(Who).arg(P);
        const int Index = LP->AnchorIndex();
        if (Index >= 0) {
          TLinkPoint* Target = A->LinkPoints() ? A->LinkPoints()->Items(Index) : nullptr;
          if (!Target) return QStringLiteral("%1: point %2 anchored beyond %3's points").arg(Who).arg(P).arg(A->Name());
          bool Listed = false;
          for (int K = 0; K < Target->AnchoredCount(); ++K) Listed |= Target->GetAnchoredItem(K) == LP;
          if (!Listed) return QStringLiteral("%1: point %2 not listed on %3[%4]").arg(Who).arg(P).arg(A->Name()).arg(Index);
        }
      } else if (LP->AnchorIndex() != -1) {
        return QStringLiteral("%1: point %2 has an index but no anchor").arg(Who).arg(P);
      }
      for (int K = 0; K < LP->AnchoredCount(); ++K) {
        TLinkPoint* End = LP->GetAnchoredItem(K);
        if (!End || !Live.count(End->DControl()))
          return QStringLiteral("%1[%2] lists an end outside the diagram").arg(Who).arg(P);
        if (End->Anchor() != C || End->AnchorIndex() != P)
          return QStringLiteral("%1[%2] lists an end of %3 anchored elsewhere").arg(Who).arg(P).arg(End->DControl()->Name());
      }
    }
    if (auto* G = dynamic_cast<const TBaseGroupBlock*>(C)) {
      for (int M = 0; M < G->Members()->Count(); ++M) {
        const TDiagramControl* Member = G->Members()->Items(M)->DControl();
        if (Member && !Live.count(Member)) return QStringLiteral("%1: member outside the diagram").arg(Who);
      }
    }
  }
  return {};
}
