#include "persistence/DiagramUndoStack.h"

#include "editor/dgDiagram.h"
#include "platform/ScopeGuard.h"

#include <QBuffer>

const TDiagramUndoItem* TDiagramUndoStack::Items(int Index) const {
  return Index >= 0 && Index < Count() ? &FItems[static_cast<size_t>(Index)] : nullptr;
}

TDiagramUndoItem* TDiagramUndoStack::Items(int Index) {
  return Index >= 0 && Index < Count() ? &FItems[static_cast<size_t>(Index)] : nullptr;
}

void TDiagramUndoStack::Push(const QString& AActionName) {
  while (FCurrent < Count() - 1) FItems.pop_back();
  FItems.push_back(TDiagramUndoItem{AActionName, QByteArray(), nullptr});
  ++FCurrent;
  // A failed write leaves the entry with what it received, as the error passes on.
  QBuffer Out(&FItems.back().State);
  Out.open(QIODevice::WriteOnly);
  FDiagram->SaveToStream(&Out, false);
  Out.close();
  FItems.back().State.squeeze();
  while (Count() > FMaxEntries) {
    FItems.pop_front();
    --FCurrent;
  }
}

void TDiagramUndoStack::Clear() {
  FItems.clear();
  FCurrent = -1;
  Push(QString());
}

void TDiagramUndoStack::Restore(int AIndex) {
  // The bytes are shared, not copied, while the editor reads them.
  QBuffer In;
  In.setData(FItems[static_cast<size_t>(AIndex)].State);
  In.open(QIODevice::ReadOnly);
  // A restore is no change of the user's: no OnModified, for the clearing either.
  {
    FDiagram->BeginInternalUpdate();
    const auto EndInternal = OnScopeExit([this] { FDiagram->EndInternalUpdate(); });
    FDiagram->Clear(true);
    FDiagram->LoadFromStream(&In, false);
  }
  FDiagram->RecalcExtent();
}

void TDiagramUndoStack::Undo() {
  if (FCurrent <= 0 || FCurrent > Count()) return;
  Restore(FCurrent - 1);
  --FCurrent;
  FDiagram->Redraw();
}

void TDiagramUndoStack::Redo() {
  if (FCurrent < -1 || FCurrent >= Count() - 1) return;
  Restore(FCurrent + 1);
  ++FCurrent;
  FDiagram->Redraw();
}

QString TDiagramUndoStack::NextUndoAction() const {
  return FCurrent >= 0 && FCurrent < Count() ? FItems[static_cast<size_t>(FCurrent)].ActionName
                                             : QString();
}

QString TDiagramUndoStack::NextRedoAction() const {
  return FCurrent >= -1 && FCurrent < Count() - 1
             ? FItems[static_cast<size_t>(FCurrent + 1)].ActionName
             : QString();
}
