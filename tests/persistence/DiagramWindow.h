// A window for the stream and undo tests: it owns its editor and, as in the
// program, the controls; blocks with four link points and lines between them.
#pragma once

#include "editor/dgDiagram.h"
#include "model/DiagramBlock.h"
#include "model/DiagramLine.h"
#include "model/LinkPoints.h"
#include "persistence/DiagramSnapshot.h"
#include "persistence/DiagramUndoStack.h"

#include <QStringList>
#include <memory>

struct TWindow {
  std::unique_ptr<TComponent> Form = std::make_unique<TComponent>(nullptr);
  TdgDiagram* Diagram;
  explicit TWindow(const char* Name = "Form1") {
    Form->SetName(Name);
    Diagram = new TdgDiagram(Form.get());
    Diagram->SetName("dgDiagram1");
  }
  TDiagramBlock* Block(const QString& Name, double Left, double Top) {
    auto* B = new TDiagramBlock(Form.get());
    B->SetName(Name);
    B->SetBoundsRect({Left, Top, Left + 80, Top + 40});
    for (const double X : {0.0, 50.0, 100.0}) B->LinkPoints()->Add(X, 50, aoNone);
    B->LinkPoints()->Add(50, 100, aoDown);
    B->SetDiagram(Diagram);
    return B;
  }
  // A line with free ends.
  TDiagramLine* Line(const QString& Name) {
    auto* L = new TDiagramLine(Form.get());
    L->SetName(Name);
    L->SetDiagram(Diagram);
    return L;
  }
  // A line from link point ASource of A to link point ATarget of B.
  TDiagramLine* Line(const QString& Name, TDiagramBlock* A, int ASource, TDiagramBlock* B,
                     int ATarget) {
    TDiagramLine* L = Line(Name);
    L->SourceLinkPoint()->SetAnchor(A);
    L->SourceLinkPoint()->SetAnchorIndex(ASource);
    L->TargetLinkPoint()->SetAnchor(B);
    L->TargetLinkPoint()->SetAnchorIndex(ATarget);
    return L;
  }
  template <class T = TDiagramControl>
  T* Find(const char* Name) const {
    return dynamic_cast<T*>(Diagram->FindDControl(Name));
  }
  QByteArray Bytes() const { return DiagramSnapshot(Diagram, TStreamForm::sfBinary); }
  // The stream in text or binary form, and read back from it.
  QByteArray Save(bool Text = true) const {
    return DiagramSnapshot(Diagram, Text ? TStreamForm::sfText : TStreamForm::sfBinary);
  }
  void Load(const QByteArray& Data, bool Text = true) {
    ReadDiagramSnapshot(Diagram, Data, Text ? TStreamForm::sfText : TStreamForm::sfBinary);
  }
  QString Names() const {
    QStringList S;
    for (int I = 0; I < Diagram->DControlCount(); ++I) S << Diagram->DControls(I)->Name();
    return S.join(',');
  }
  TDiagramUndoStack* Stack() const { return Diagram->UndoStack(); }
};
