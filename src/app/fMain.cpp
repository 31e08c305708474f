/*
 * Builds the main window in code and wires up its behaviour. A toolbar sits over a splitter that
 * holds a side panel and the diagram editor, and every designed size is scaled from 96 pixels per
 * inch. The side panel positions its memo and buttons itself through TAnchorPanel. The three
 * buttons work on two sample blocks held in FAnchorBlock and FCleanBlock, which Notification
 * clears when a block is destroyed. Shortcuts drive text editing, the clipboard, files, undo and
 * printing, and file and print errors reach the user through ShowFileError and ShowPrintMessage.
 */
#include "app/fMain.h"

#include "app/DiagramContextMenu.h"

#include "editor/dgDiagram.h"
#include "geometry/DiagramUtils.h"
#include "model/DiagramBlock.h"
#include "model/DiagramLine.h"
#include "model/LineArrows.h"
#include "model/LinkPoints.h"
#include "model/TextCells.h"
#include "platform/Graphics.h"
#include "platform/StringList.h"
#include "platform/SysUtils.h"
#include "print/PageSettings.h"
#include "print/PrintMessages.h"
#include "toolbar/DiagramToolBar.h"

#include <QFileDialog>
#include <QFrame>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QVBoxLayout>
#include <vector>

namespace {

// Bit flags combined with "|"; a child anchored on neither side of an axis stays centred along
// that axis.
enum TAnchor : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };

// A panel whose children keep their distances to the anchored edges when the
// panel is resized.
class TAnchorPanel : public QFrame {
 public:
  TAnchorPanel(QWidget* AParent, QSize ADesignSize) : QFrame(AParent), FDesignSize(ADesignSize) {}

  // ADesignRect is given in the coordinates of FDesignSize. The child is placed there at once and
  // moved by resizeEvent afterwards.
  void Anchor(QWidget* AChild, QRect ADesignRect, unsigned AAnchors) {
    FChildren.push_back({AChild, ADesignRect, AAnchors});
    AChild->setGeometry(ADesignRect);
  }

 protected:
  // Each child is placed from its design rectangle, not from its current one, so repeated resizes
  // do not add up rounding errors.
  void resizeEvent(QResizeEvent* Event) override {
    QFrame::resizeEvent(Event);
    for (const TChild& C : FChildren) C.Widget->setGeometry(Place(C));
  }

 private:
  struct TChild {
    QWidget* Widget;
    QRect Design;
    unsigned Anchors;
  };

  // Works on one axis at a time. With both sides anchored, both gaps stay and the size absorbs the
  // growth. With only the far side anchored, the far gap stays. With neither side anchored, the
  // child moves by half the growth. With only the near side anchored, nothing changes. Example:
  // design width 257, child x 1 and width 255, panel width now 300; both anchors give width 300 -
  // (257 - 255) = 298.
  static void Axis(int Pos, int Size, int DesignTotal, int Total, bool Near, bool Far, int& NewPos,
                   int& NewSize) {
    NewPos = Pos;
    NewSize = Size;
    if (Near && Far) {
      NewSize = Total - (DesignTotal - Size);
    } else if (Far) {
      // Example: a child at y 319 in a design height of 417, anchored at the bottom, with the
      // panel now 500 high: new y = 500 - (417 - 319) = 402.
      NewPos = Total - (DesignTotal - Pos);
    } else if (!Near) {
      // Integer division: a growth of 5 moves the child by 2.
      NewPos = Pos + (Total - DesignTotal) / 2;
    }
  }

  QRect Place(const TChild& C) const {
    int X, W, Y, H;
    Axis(C.Design.x(), C.Design.width(), FDesignSize.width(), width(), C.Anchors & akLeft,
         C.Anchors & akRight, X, W);
    Axis(C.Design.y(), C.Design.height(), FDesignSize.height(), height(), C.Anchors & akTop,
         C.Anchors & akBottom, Y, H);
    // When the panel is smaller than its design size, a computed size can fall below zero; it is
    // clamped to 0.
    return QRect(X, Y, qMax(0, W), qMax(0, H));
  }

  QSize FDesignSize;
  std::vector<TChild> FChildren;
};

// Auto-fill is turned on so that the palette's Window colour is actually painted behind the
// widget.
void SetBackground(QWidget* W, TColor Color) {
  QPalette P = W->palette();
  P.setColor(QPalette::Window, ColorToQColor(Color));
  W->setPalette(P);
  W->setAutoFillBackground(true);
}

}  // namespace

const TClassInfo& TForm1::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TForm1>("TForm1", &TComponent::StaticClassInfo()).Build();
  return Info;
}

TForm1::TForm1(TComponent* AOwner, QWidget* AParent) : QWidget(AParent), TComponent(AOwner) {
  // Sizes are designed at 96 pixels per inch.
  const int Dpi = logicalDpiY();
  // Every designed length passes through S so that the window keeps its proportions at any logical
  // DPI: at 144 dpi, S(29) = qRound(29 * 1.5) = qRound(43.5) = 44.
  auto S = [Dpi](int V) { return qRound(V * Dpi / 96.0); };
  auto SR = [&S](int L, int T, int W, int H) { return QRect(S(L), S(T), S(W), S(H)); };

  TComponent::SetName(QStringLiteral("Form1"));
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Corvane"));
  SetBackground(this, clBtnFace);
  TFont FormFont;
  FormFont.SetName(QStringLiteral("MS Sans Serif"));
  FormFont.SetHeight(-11);
  FormFont.SetColor(clWindowText);
  setFont(FormFont.ToQFont(Dpi));
  setLayoutDirection(Qt::LeftToRight);
  resize(S(695), S(446));

  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);

  Splitter1 = new QSplitter(Qt::Horizontal, this);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  Splitter1->setHandleWidth(S(3));
  Splitter1->setChildrenCollapsible(false);

  DiagramToolBar1 = new TDiagramToolBar(this, this);
  DiagramToolBar1->SetName(QStringLiteral("DiagramToolBar1"));
  DiagramToolBar1->setObjectName(QStringLiteral("DiagramToolBar1"));
  DiagramToolBar1->SetAlign(alTop);
  DiagramToolBar1->SetMode(tmObjects);
  DiagramToolBar1->SetKeepInsertingMode(kmNever);
  DiagramToolBar1->SetButtonSize(29);
  DiagramToolBar1->setFixedHeight(S(29));
  Layout->addWidget(DiagramToolBar1);
  Layout->addWidget(Splitter1, 1);

  dgDiagram1 = new TdgDiagram(this);
  dgDiagram1->SetName(QStringLiteral("dgDiagram1"));
  dgDiagram1->setLayoutDirection(Qt::LeftToRight);
  dgDiagram1->SetBorderStyle(bsSingle);
  dgDiagram1->SetShowHint(false);
  dgDiagram1->SetNettoExportOffset(3);
  dgDiagram1->SetAutomaticNodes(false);
  dgDiagram1->SetAutoScroll(true);
  dgDiagram1->SetAutoPage(false);
  dgDiagram1->SetShowLinkPoints(true);
  dgDiagram1->SetZoom(100);
  dgDiagram1->SetBorderColor(clGray);
  dgDiagram1->SetMouseWheelMode(mwOff);
  dgDiagram1->SetActiveLayers(0);
  dgDiagram1->SetLinkCursor(crHandPoint);
  dgDiagram1->SetPanCursor(crHandPoint);
  dgDiagram1->SetZoomCursor(crDefault);
  dgDiagram1->SetIgnoreScreenDPI(false);
  dgDiagram1->SetShowCrossIndicators(false);
  dgDiagram1->SetKeyActions(AllKeyActions);
  dgDiagram1->SetHandlesStyle(hsClassic);
  dgDiagram1->SetSmoothMode(smAntiAlias);
  dgDiagram1->SetTextRenderingMode(tmAntiAlias);
  dgDiagram1->SetSelectionMode(slmMultiple);
  dgDiagram1->SetCanMoveOutOfBounds(true);
  dgDiagram1->SetRulerAutoUnit(false);
  dgDiagram1->SetMeasUnit(duCenti);
  dgDiagram1->SetWheelZoom(false);
  dgDiagram1->SetWheelZoomIncrement(10);
  dgDiagram1->SetWheelZoomMin(10);
  dgDiagram1->SetWheelZoomMax(500);
  TDiagramPageSettings* Page = dgDiagram1->PageSettings();
  Page->SetPaperName(QStringLiteral("A4 (210 x 297 mm)"));
  Page->SetPaperId(9);
  Page->SetPaperWidth(209.9733333333333);
  Page->SetPaperHeight(296.8413333333333);
  Page->SetOrientation(dpoPortrait);
  Page->SetLeftMarginStr(QStringLiteral("25.4"));
  Page->SetTopMarginStr(QStringLiteral("25.4"));
  Page->SetRightMarginStr(QStringLiteral("25.4"));
  Page->SetBottomMarginStr(QStringLiteral("25.4"));
  // Through these handlers, inserted controls take their names as their text, and a double click
  // on a block lists its links in the memo.
  dgDiagram1->OnInsertDControl = [this](TPersistent* Sender, TDiagramControl* C) {
    dgDiagram1InsertDControl(Sender, C);
  };
  dgDiagram1->OnDControlDblClick = [this](TPersistent* Sender, TDiagramControl* C) {
    dgDiagram1DControlDblClick(Sender, C);
  };
  DiagramToolBar1->SetDiagram(dgDiagram1);
  ContextMenu = new TDiagramContextMenu(dgDiagram1, this);

  // The panel's design size is both the frame that its children's rectangles are given in and the
  // panel's starting size.
  const QSize PanelSize(S(257), S(417));
  auto* Panel = new TAnchorPanel(Splitter1, PanelSize);
  Panel1 = Panel;
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1->setLineWidth(1);
  SetBackground(Panel1, clHighlight);
  Panel1->resize(PanelSize);

  Memo1 = new QPlainTextEdit(Panel1);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setTabChangesFocus(true);
  Memo1->setPlainText(QStringLiteral(
      "Insert blocks and connect them.\nDouble click a block to check its links\n---"));
  // The memo follows all four edges and grows with the panel, while the buttons keep their
  // distance to the left and bottom edges.
  Panel->Anchor(Memo1, SR(1, 1, 255, 312), akLeft | akTop | akRight | akBottom);

  Button1 = new QPushButton(QStringLiteral("Create Blocks && Links"), Panel1);
  Button1->setObjectName(QStringLiteral("Button1"));
  Panel->Anchor(Button1, SR(24, 319, 200, 25), akLeft | akBottom);
  Button3 = new QPushButton(QStringLiteral("Free Unused linkpoints"), Panel1);
  Button3->setObjectName(QStringLiteral("Button3"));
  Panel->Anchor(Button3, SR(24, 350, 200, 25), akLeft | akBottom);
  Button2 = new QPushButton(QStringLiteral("Hide unused linkpoints"), Panel1);
  Button2->setObjectName(QStringLiteral("Button2"));
  Panel->Anchor(Button2, SR(24, 381, 200, 25), akLeft | akBottom);

  Splitter1->addWidget(Panel1);
  Splitter1->addWidget(dgDiagram1);
  Splitter1->setStretchFactor(0, 0);
  Splitter1->setStretchFactor(1, 1);
  Layout->activate();
  // The panel starts at its design width and the editor takes the rest; with the stretch factors
  // above, only the editor grows when the window widens.
  Splitter1->setSizes({S(257), S(435)});

  // Tab goes editor, memo, Button1, Button2, Button3; on screen Button3 sits above Button2.
  QWidget::setTabOrder(dgDiagram1, Memo1);
  QWidget::setTabOrder(Memo1, Button1);
  QWidget::setTabOrder(Button1, Button2);
  QWidget::setTabOrder(Button2, Button3);

  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(Button2); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(Button3); });
  CreateFileShortcuts();
  CreatePrintShortcuts();

  // Text and clipboard shortcuts: F2 edits the text of the first selected
  // control in place; Ctrl+C, Ctrl+X and Ctrl+V copy, cut and paste the
  // diagram's selection (or, while its text is edited, that text). A text
  // box with the focus keeps these keys for itself.
  auto Shortcut = [this](const QKeySequence& AKeys, auto AAction) {
    auto* S = new QShortcut(AKeys, this);
    connect(S, &QShortcut::activated, this, AAction);
  };
  Shortcut(QKeySequence(Qt::Key_F2), [this] {
    // Selecteds(0) is the first selected control; with nothing selected the key does nothing.
    if (dgDiagram1->SelectedCount() > 0) dgDiagram1->EditControlText(dgDiagram1->Selecteds(0));
  });
  Shortcut(QKeySequence::Copy, [this] {
    // Each clipboard action checks CanCopy or CanPaste first, so the key does nothing when the
    // editor has nothing to act on.
    if (dgDiagram1->CanCopy()) dgDiagram1->CopyToClipboard();
  });
  Shortcut(QKeySequence::Cut, [this] {
    if (dgDiagram1->CanCopy()) dgDiagram1->CutToClipboard();
  });
  Shortcut(QKeySequence::Paste, [this] {
    if (dgDiagram1->CanPaste()) dgDiagram1->PasteFromClipboard();
  });
}

TForm1::~TForm1() {
  // The diagram and the controls go first, while the window is still whole.
  Destroying();
  DestroyComponents();
}

void TForm1::showEvent(QShowEvent* Event) {
  // Centres the window on its screen the first time it is shown as a top-level window; later shows
  // leave it where it is. frameGeometry includes the window frame, so the whole frame is centred.
  if (!FPlaced && isWindow()) {
    FPlaced = true;
    if (QScreen* Screen = screen()) {
      QRect Frame = frameGeometry();
      Frame.moveCenter(Screen->geometry().center());
      move(Frame.topLeft());
    }
  }
  QWidget::showEvent(Event);
}

// Shared by both sample setters. One block may be both the anchor and the clean block, so the old
// block's free notification is removed only when neither field still refers to it. The other field
// is then still cleared when that block is destroyed.
void TForm1::SetSampleBlock(TDiagramBlock*& Field, TDiagramBlock* Value) {
  if (Field == Value) return;
  TDiagramBlock* Old = Field;
  Field = Value;
  if (Old && Old != FAnchorBlock && Old != FCleanBlock) Old->RemoveFreeNotification(this);
  if (Value) Value->FreeNotification(this);
}

void TForm1::SetAnchorBlock(TDiagramBlock* Value) {
  SetSampleBlock(FAnchorBlock, Value);
}

void TForm1::SetCleanBlock(TDiagramBlock* Value) {
  SetSampleBlock(FCleanBlock, Value);
}

void TForm1::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != TOperation::opRemove) return;
  // Both fields are checked, since one block can fill both; only removals matter here.
  if (AComponent == FAnchorBlock) FAnchorBlock = nullptr;
  if (AComponent == FCleanBlock) FCleanBlock = nullptr;
}

void TForm1::dgDiagram1InsertDControl(TPersistent* Sender, TDiagramControl* ADControl) {
  // A new block shows its name as its text. A new line shows its name in its first text cell, if
  // it has one, and gets a solid arrow at its target end.
  if (auto* Block = dynamic_cast<TCustomDiagramBlock*>(ADControl)) {
    Block->Strings()->SetText(Block->Name());
  } else if (auto* Line = dynamic_cast<TCustomDiagramLine*>(ADControl)) {
    if (Line->TextCells()->Count() > 0) Line->TextCells()->Items(0)->SetText(Line->Name());
    Line->TargetArrow()->SetShape(asSolidArrow);
  }
}

void TForm1::dgDiagram1DControlDblClick(TPersistent* Sender, TDiagramControl* ADControl) {
  if (auto* Block = dynamic_cast<TCustomDiagramBlock*>(ADControl)) ListBlockLinks(Block);
}

void TForm1::ListBlockLinks(TCustomDiagramBlock* ABlock) {
  auto ListLineLink = [this, ABlock](TCustomDiagramLine* ALine) {
    TLinkPoint* Source = ALine->SourceLinkPoint();
    TLinkPoint* Target = ALine->TargetLinkPoint();
    // A line counts as outgoing when its source end is anchored to this block; every other line
    // found through the block's points is listed as incoming. Output looks like "--> (L) --> B".
    const bool Outgoing = Source && Source->Anchor() == ABlock;
    const QString Direction = Outgoing ? QStringLiteral("-->") : QStringLiteral("<--");
    TLinkPoint* OtherEnd = Outgoing ? Target : Source;
    // A line end with no link point, or one not anchored to a control, is shown as "none".
    const TDiagramControl* Other = OtherEnd ? OtherEnd->Anchor() : nullptr;
    const QString OtherText = Other ? Other->Name() : QStringLiteral("none");
    Memo1->appendPlainText(
        QStringLiteral("%1 (%2) %3 %4").arg(Direction, ALine->Name(), Direction, OtherText));
  };
  Memo1->appendPlainText(QStringLiteral("%1 links:").arg(ABlock->Name()));
  const int PointCount = ABlock->LinkPoints()->Count();
  // Visits every link point of the block and every item anchored to it, so a line with both ends
  // on this block is listed twice.
  for (int I = 0; I < PointCount; ++I) {
    TLinkPoint* P = ABlock->LinkPoints()->Items(I);
    const int Anchored = P->AnchoredCount();
    for (int J = 0; J < Anchored; ++J) {
      TLinkPoint* Item = P->GetAnchoredItem(J);
      // Item may be null, and only anchored items whose control is a line are listed.
      if (auto* Line = dynamic_cast<TCustomDiagramLine*>(Item ? Item->DControl() : nullptr))
        ListLineLink(Line);
    }
  }
  Memo1->appendPlainText(QStringLiteral("---"));
}

void TForm1::Button1Click(QObject* Sender) {
  // Blocks are placed in proportion to the editor's current size. With a 500 by 400 editor, the
  // first block sits at (50, 40) and is 400 by 40, and the second sits at (150, 120) and is 200 by
  // 160. Each click creates new blocks and moves the sample pointers to them.
  const int W = dgDiagram1->Width();
  const int H = dgDiagram1->Height();

  auto* First = new TDiagramBlock(this);
  SetAnchorBlock(First);
  First->SetLeft(W * 0.1);
  First->SetTop(H * 0.1);
  First->SetWidth(W * 0.8);
  First->SetHeight(H * 0.1);
  First->SetDiagram(dgDiagram1);
  // Indices 0 to 2, one for the source of each of the three lines below.
  First->LinkPoints()->Add(5, 5, aoNone);
  First->LinkPoints()->Add(50, 5, aoNone);
  First->LinkPoints()->Add(95, 5, aoNone);

  auto* Second = new TDiagramBlock(this);
  SetCleanBlock(Second);
  Second->SetLeft(W * 0.3);
  Second->SetTop(H * 0.3);
  Second->SetWidth(W * 0.4);
  Second->SetHeight(H * 0.4);
  Second->SetDiagram(dgDiagram1);
  // Six points, indices 0 to 5, at 15, 30, 45, 60, 75 and 90 on both axes.
  for (int I = 1; I <= 6; ++I)
    Second->LinkPoints()->Add(RoundHalfEven(15.0 * I), RoundHalfEven(15.0 * I), aoNone);

  for (int I = 0; I <= 2; ++I) {
    auto* Line = new TDiagramLine(dgDiagram1->Owner());
    Line->SetDiagram(dgDiagram1);
    Line->SourceLinkPoint()->SetAnchor(First);
    Line->SourceLinkPoint()->SetAnchorIndex(I);
    Line->TargetLinkPoint()->SetAnchor(Second);
    Line->TargetLinkPoint()->SetAnchorIndex(2 * I);
  }
}

void TForm1::Button2Click(QObject* Sender) {
  // Does nothing before Button1 has run or after the clean block is destroyed. Points with no
  // anchored line end are hidden, not removed, and Redraw shows the change.
  if (!FCleanBlock) return;
  TLinkPoints* Points = FCleanBlock->LinkPoints();
  for (int I = Points->Count() - 1; I >= 0; --I)
    if (Points->Items(I)->AnchoredCount() == 0) Points->Items(I)->SetVisible(false);
  dgDiagram1->Redraw();
}

void TForm1::Button3Click(QObject* Sender) {
  if (!FCleanBlock) return;
  // Ends anchored behind a freed point are renumbered with it.
  TLinkPoints* Points = FCleanBlock->LinkPoints();
  // Runs from the last index down, so each deletion only shifts indices that have already been
  // visited.
  for (int I = Points->Count() - 1; I >= 0; --I)
    if (Points->Items(I)->AnchoredCount() == 0) delete Points->Items(I);
}

// ---------------------------------------------------------------- files and undo

void TForm1::CreateFileShortcuts() {
  // Each shortcut is a child of the window; Ctrl+Y and Ctrl+Shift+Z both redo.
  auto Add = [this](QKeySequence AKeys, auto AHandler) {
    auto* Shortcut = new QShortcut(AKeys, this);
    connect(Shortcut, &QShortcut::activated, this, AHandler);
  };
  Add(QKeySequence(Qt::CTRL | Qt::Key_S), [this] { SaveDiagram(); });
  Add(QKeySequence(Qt::CTRL | Qt::Key_O), [this] { OpenDiagram(); });
  Add(QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { dgDiagram1->Undo(); });
  Add(QKeySequence(Qt::CTRL | Qt::Key_Y), [this] { dgDiagram1->Redo(); });
  Add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [this] { dgDiagram1->Redo(); });
  // The dialogs start at the current file name. Either function may be replaced, and SaveDiagram
  // and OpenDiagram call them only when they are set.
  ChooseFileName = [this](bool ASave) {
    return ASave ? QFileDialog::getSaveFileName(this, QString(), FFileName)
                 : QFileDialog::getOpenFileName(this, QString(), FFileName);
  };
  ShowFileError = [this](const QString& AMessage) {
    QMessageBox::warning(this, windowTitle(), AMessage);
  };
}

void TForm1::CreatePrintShortcuts() {
  // An Exception thrown by printing, preview or page setup is shown through ShowPrintMessage
  // instead of leaving the shortcut's slot; other exception types are not caught here.
  auto Add = [this](QKeySequence AKeys, std::function<void()> AAction) {
    auto* Shortcut = new QShortcut(AKeys, this);
    connect(Shortcut, &QShortcut::activated, this, [this, AAction] {
      try {
        AAction();
      } catch (const Exception& E) {
        ShowPrintMessage(this, E.Message());
      }
    });
  };
  Add(QKeySequence(Qt::CTRL | Qt::Key_P), [this] { dgDiagram1->Print(true); });
  Add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P), [this] { dgDiagram1->Preview(); });
  Add(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P), [this] { dgDiagram1->PageSetupDlg(); });
}

bool TForm1::SaveDiagram() {
  QString Name = FFileName;
  // A diagram that already has a file name is saved there without asking; a cancelled dialog gives
  // an empty name, and nothing is saved.
  if (Name.isEmpty() && ChooseFileName) Name = ChooseFileName(true);
  return !Name.isEmpty() && SaveDiagramAs(Name);
}

bool TForm1::SaveDiagramAs(const QString& AFileName) {
  try {
    dgDiagram1->SaveToFile(AFileName);
  } catch (const Exception& E) {
    if (ShowFileError) ShowFileError(E.Message());
    return false;
  }
  // FFileName changes only after a successful save, so a failed Save As keeps the earlier name.
  FFileName = AFileName;
  return true;
}

bool TForm1::OpenDiagram() {
  const QString Name = ChooseFileName ? ChooseFileName(false) : QString();
  return !Name.isEmpty() && OpenDiagram(Name);
}

bool TForm1::OpenDiagram(const QString& AFileName) {
  try {
    dgDiagram1->LoadFromFile(AFileName);
  } catch (const Exception& E) {
    FFileName.clear();
    // ShowFileError is optional; without it, the failure shows only in the false result.
    if (ShowFileError) ShowFileError(E.Message());
    return false;
  }
  FFileName = AFileName;
  return true;
}

void TForm1::OpenCommandLine(const QStringList& AArguments) {
  // Argument 0 is the program's name, and arguments after the first file are ignored. A failure to
  // open is reported through ShowFileError, as with Ctrl+O.
  if (AArguments.size() > 1) OpenDiagram(AArguments.at(1));
}
