/*
 * Copies, cuts and pastes diagram controls through the system clipboard. Copy prefixes the names
 * of the selected controls and their group members, takes a text snapshot of the marked controls,
 * and restores the names. The snapshot travels as UTF-16 low byte first, ending in a zero unit,
 * under the diagram's own format. Paste decodes it, merges it, finds the new controls by comparing
 * with those present before, then renames, selects and steps them and raises the insert events.
 * While the in-place editor edits text, all three work on plain text instead.
 */
#include "persistence/DiagramClipboard.h"

#include "editor/DiagramMemo.h"
#include "editor/DiagramSelection.h"
#include "editor/dgDiagram.h"
#include "model/DiagramBlock.h"
#include "model/DiagramHost.h"
#include "model/DiagramLine.h"
#include "model/GroupBlock.h"
#include "model/TextCells.h"
#include "persistence/DiagramSnapshot.h"
#include "platform/ScopeGuard.h"
#include "platform/TypInfo.h"
#include "toolbar/ControlRegistry.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTextCursor>
#include <unordered_set>
#include <utility>

namespace {

// Controls that may be destroyed while a walk over them runs (event
// handlers, deletions that take others along): the watch forgets each
// one as it goes.
class TControlWatch : public TComponent {
 public:
  // Belongs to no owner. Removal notifications take destroyed controls out of FLive, and the
  // destructor unregisters from those still alive.
  TControlWatch() : TComponent(nullptr) {}
  ~TControlWatch() override {
    for (TComponent* C : FLive) C->RemoveFreeNotification(this);
  }
  // Watching a control twice registers the free notification only once.
  void Watch(TComponent* C) {
    if (C && FLive.insert(C).second) C->FreeNotification(this);
  }
  bool Alive(const TComponent* C) const { return FLive.count(const_cast<TComponent*>(C)) > 0; }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (Operation == TOperation::opRemove) FLive.erase(AComponent);
  }

 private:
  std::unordered_set<TComponent*> FLive;
};

// Null when the application is not a QGuiApplication; each caller then skips the clipboard.
QClipboard* SystemClipboard() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard()
                                                                      : nullptr;
}

// The pasted name of a marked control: the name without the mark, when
// that is a free, valid name; otherwise a fresh one as for a new control.
QString PastedName(TdgDiagram* D, TDiagramControl* C) {
  // The prefix is removed where it first occurs. With prefix "cp_", "cp_Block1" becomes "Block1"
  // if that name is valid and not held by the diagram's owner, the control's owner or the diagram;
  // otherwise FindCompName supplies a new name.
  QString Base = C->Name();
  Base.remove(Base.indexOf(D->ClipboardNamePrefix()), D->ClipboardNamePrefix().size());
  TComponent* Owner = D->Owner();
  const bool Taken = Base.isEmpty() || !IsValidIdent(Base) ||
                     (Owner && Owner->FindComponent(Base)) ||
                     (C->Owner() && C->Owner()->FindComponent(Base)) || D->FindDControl(Base);
  return Taken ? D->FindCompName(C, QString()) : Base;
}

bool SameCorner(const TCustomDiagramBlock* A, const TCustomDiagramBlock* B) {
  return A->Left() == B->Left() && A->Top() == B->Top();
}

// Whether another shown block that is no group member lies exactly where ABlock does.
bool CornerTaken(TdgDiagram* D, const TCustomDiagramBlock* ABlock) {
  for (int I = 0; I < D->BlockCount(); ++I) {
    const TCustomDiagramBlock* O = D->Blocks(I);
    if (O != ABlock && O->IsVisible() && !O->IsMember() && SameCorner(O, ABlock)) return true;
  }
  return false;
}

// Steps the block by the offset while it lies on another block. Each step
// that continues lands on another block, so it ends after as many steps as
// there are blocks; a block too far out to move by the offset stays.
void StepOffBlocks(TdgDiagram* D, TCustomDiagramBlock* B) {
  const double DX = D->PasteOffsetX(), DY = D->PasteOffsetY();
  if (DX == 0 && DY == 0) return;
  for (int Steps = 0; Steps <= D->BlockCount() && CornerTaken(D, B); ++Steps) {
    const double L = B->Left(), T = B->Top();
    B->MoveBy(DX, DY);
    if (B->Left() == L && B->Top() == T) break;
  }
}

void MarkForCopy(TDiagramControl* C, const QString& APrefix,
                 std::vector<std::pair<TDiagramControl*, QString>>& AMarked, int ADepth) {
  // A control whose name already contains the prefix is skipped, so each is renamed and recorded
  // once. A depth above 256 ends the walk through nested groups.
  if (!C || ADepth > 256 || C->Name().contains(APrefix)) return;
  const QString Name = C->Name();
  C->SetName(APrefix + Name);
  AMarked.emplace_back(C, Name);
  if (auto* G = AsClass<TBaseGroupBlock>(C))
    for (int I = 0; I < G->MemberCount(); ++I) MarkForCopy(G->Member(I), APrefix, AMarked, ADepth + 1);
}

// The clipboard takes ownership of the QMimeData passed to setMimeData.
void PutOnClipboard(const QByteArray& AObjectText) {
  QClipboard* Clipboard = SystemClipboard();
  if (!Clipboard) return;
  auto* Data = new QMimeData;
  Data->setData(DiagramClipboardFormat(), EncodeClipboardPayload(AObjectText));
  Clipboard->setMimeData(Data);
}

}  // namespace

// ---------------------------------------------------------------- payload

QByteArray EncodeClipboardPayload(const QByteArray& AObjectText) {
  // The byte order mark that says the names are UTF-8 stays a character.
  QString Text = QString::fromUtf8(AObjectText);
  // If the UTF-8 conversion dropped a leading byte order mark, it is put back as U+FEFF.
  if (AObjectText.startsWith("\xEF\xBB\xBF") && !Text.startsWith(QChar(0xFEFF)))
    Text.prepend(QChar(0xFEFF));
  QByteArray Out;
  Out.reserve((Text.size() + 1) * 2);
  // Each UTF-16 unit is written low byte first, and two zero bytes end the text: "A" becomes 41 00
  // 00 00.
  for (const QChar Ch : Text) {
    const char16_t U = Ch.unicode();
    Out.append(static_cast<char>(U & 0xFF));
    Out.append(static_cast<char>(U >> 8));
  }
  Out.append('\0');
  Out.append('\0');
  return Out;
}

// Reads byte pairs low byte first and stops at the first zero unit. An odd trailing byte is
// ignored, and a payload without a terminator is read to its end.
QByteArray DecodeClipboardPayload(const QByteArray& APayload) {
  const qsizetype Units = APayload.size() / 2;
  QString Text;
  Text.reserve(Units);
  for (qsizetype I = 0; I < Units; ++I) {
    const auto Lo = static_cast<uint8_t>(APayload[2 * I]);
    const auto Hi = static_cast<uint8_t>(APayload[2 * I + 1]);
    const char16_t U = static_cast<char16_t>(Lo | (Hi << 8));
    if (U == 0) break;
    Text.append(QChar(U));
  }
  return Text.toUtf8();
}

// ---------------------------------------------------------------- copy

QByteArray CopySelectionText(TdgDiagram* D) {
  const QString Prefix = D->ClipboardNamePrefix();
  // Names go back in reverse, so a control renamed twice ends as it began.
  std::vector<std::pair<TDiagramControl*, QString>> Marked;
  const auto Unmark = OnScopeExit([&Marked] {
    for (auto It = Marked.rbegin(); It != Marked.rend(); ++It) It->first->SetName(It->second);
  });
  // In non-editable mode, or with an empty prefix, nothing is marked and no names change.
  if (D->DesignMode() != ddmNonEditable && !Prefix.isEmpty()) {
    const std::vector<TDiagramControl*> Selected = D->Selection()->List();
    for (TDiagramControl* C : Selected) {
      // A member of a selected group goes with its group.
      if (C->AsMember() || !C->CanCopy()) continue;
      MarkForCopy(C, Prefix, Marked, 0);
    }
  }
  // The snapshot is taken while the marks are in place; the Unmark guard restores the names
  // afterwards, even if the snapshot throws.
  return DiagramSnapshot(D, TStreamForm::sfText, TSnapshotContent::scMarked);
}

// ---------------------------------------------------------------- paste

std::vector<TDiagramControl*> MergeDiagramText(TdgDiagram* D, const QByteArray& AText) {
  // Pointer identity against the set taken before the merge tells which controls the merge added,
  // in diagram order.
  std::unordered_set<TDiagramControl*> Before;
  for (int I = 0; I < D->DControlCount(); ++I) Before.insert(D->DControls(I));
  ReadDiagramSnapshot(D, AText, TStreamForm::sfText, TSnapshotRead::srMerge);
  std::vector<TDiagramControl*> Added;
  for (int I = 0; I < D->DControlCount(); ++I)
    if (!Before.count(D->DControls(I))) Added.push_back(D->DControls(I));
  return Added;
}

void PasteDiagramText(TdgDiagram* D, const QByteArray& AText) {
  std::vector<TDiagramControl*> Pasted;
  // An empty text merges nothing, yet the steps below still clear the selection, mark the diagram
  // modified and push an undo step.
  if (!AText.isEmpty()) Pasted = MergeDiagramText(D, AText);
  TControlWatch Watch;
  for (TDiagramControl* C : Pasted) Watch.Watch(C);

  // What is selected by now gets its events even when a later step fails.
  auto Announce = [D, &Watch] {
    const std::vector<TDiagramControl*> Selected = D->Selection()->List();
    for (TDiagramControl* C : Selected) Watch.Watch(C);
    for (TDiagramControl* C : Selected) {
      // Event handlers may delete controls, so each control is checked against the watch before
      // every call.
      if (!Watch.Alive(C)) continue;
      C->NotifyAnchoreds(acPosition);
      if (D->OnInsertDControl && Watch.Alive(C)) D->OnInsertDControl(D, C);
      if (auto* L = AsClass<TCustomDiagramLine>(C)) {
        if (D->OnInsertLink && Watch.Alive(C)) D->OnInsertLink(D, L);
      } else if (auto* B = AsClass<TCustomDiagramBlock>(C)) {
        if (D->OnInsertBlock && Watch.Alive(C)) D->OnInsertBlock(D, B);
      }
    }
  };
  try {
    const QString Prefix = D->ClipboardNamePrefix();
    // Only pasted controls that still exist and carry the prefix are renamed.
    for (TDiagramControl* C : Pasted)
      if (Watch.Alive(C) && !Prefix.isEmpty() && C->Name().contains(Prefix))
        C->SetName(PastedName(D, C));

    D->BeginUpdateSel();
    {
      const auto EndSel = OnScopeExit([D] { D->EndUpdateSel(); });
      D->UnselectAll();
      for (TDiagramControl* C : Pasted) {
        // Group members are not selected on their own, as on copy.
        if (!Watch.Alive(C) || C->IsMember()) continue;
        C->SetSelected(true);
        if (auto* B = AsClass<TCustomDiagramBlock>(C)) StepOffBlocks(D, B);
      }
    }
    D->RecalcExtent();
  } catch (...) {
    Announce();
    throw;
  }
  Announce();
  D->Modified();
  D->PushUndoStack(QStringLiteral("paste"));
}

// ---------------------------------------------------------------- TdgDiagram

bool TdgDiagram::CanCopy() const {
  return SelectedCount() > 0 && MouseState() == msBrowsing;
}

bool TdgDiagram::CanPaste() const {
  QClipboard* Clipboard = SystemClipboard();
  const QMimeData* Data = Clipboard ? Clipboard->mimeData() : nullptr;
  if (!Data) return false;
  // While editing text, any plain text is enough; otherwise the diagram format must be present and
  // the mouse state must be msBrowsing.
  if (EditingText()) return Data->hasText();
  return MouseState() == msBrowsing && Data->hasFormat(DiagramClipboardFormat());
}

void TdgDiagram::CopyToClipboard() {
  if (EditingText()) {
    const QTextCursor Cursor = FInplaceMemo->textCursor();
    if (!Cursor.hasSelection()) return;
    // Plain text only, lines ended as the cell keeps them.
    QString Text = Cursor.selectedText();
    // selectedText ends paragraphs with U+2029, and these become LF.
    Text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    if (QClipboard* Clipboard = SystemClipboard()) Clipboard->setText(Text);
    return;
  }
  PutOnClipboard(CopySelectionText(this));
}

void TdgDiagram::CutToClipboard() {
  if (EditingText()) {
    CopyToClipboard();
    // The copy comes first, so the removed text is already on the clipboard.
    FInplaceMemo->textCursor().removeSelectedText();
    return;
  }
  CopyToClipboard();
  // In non-editable mode, cut only copies and returns before any deletion or undo step.
  if (FDesignMode == ddmNonEditable) return;
  std::vector<TDiagramControl*> Doomed;
  for (TDiagramControl* C : FSelection->List()) {
    const TControlRestrictions R = C->Restrictions();
    // Controls that forbid deletion or clipboard use, or that sit on a layer the host does not
    // allow to edit, are left in place.
    if (HasRestriction(R, crNoDelete) || HasRestriction(R, crNoClipboard)) continue;
    if (C->LayerObj() && !Host()->LayerEditable(C->LayerObj())) continue;
    Doomed.push_back(C);
  }
  if (!Doomed.empty()) {
    TControlWatch Watch;
    for (TDiagramControl* C : Doomed) Watch.Watch(C);
    BeginUpdateSel();
    const auto EndSel = OnScopeExit([this] { EndUpdateSel(); });
    // Deleting one control can take others with it, so each is checked against the watch before
    // delete.
    for (TDiagramControl* C : Doomed)
      if (Watch.Alive(C)) delete C;
  }
  PushUndoStack(QStringLiteral("delete"));
  Redraw();
}

void TdgDiagram::PasteFromClipboard() {
  QClipboard* Clipboard = SystemClipboard();
  if (EditingText()) {
    if (Clipboard) FInplaceMemo->insertPlainText(Clipboard->text());
    Modified();
    return;
  }
  QByteArray Text;
  // Without the diagram format, Text stays empty, and PasteDiagramText then only clears the
  // selection and records the undo step.
  if (const QMimeData* Data = Clipboard ? Clipboard->mimeData() : nullptr;
      Data && Data->hasFormat(DiagramClipboardFormat()))
    Text = DecodeClipboardPayload(Data->data(DiagramClipboardFormat()));
  PasteDiagramText(this, Text);
}
