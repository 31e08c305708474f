// The window's file and undo commands: Ctrl+S, Ctrl+O, Ctrl+Z, Ctrl+Y and
// Ctrl+Shift+Z, and a file named on the command line.
#include "app/fMain.cpp"

#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// A shown, active window whose file dialog answers from a list and whose
// error messages are collected.
struct TShownForm {
  std::unique_ptr<TForm1> Form = std::make_unique<TForm1>();
  QStringList Answers;  // what the dialog answers, in turn; "" cancels
  QStringList Asked;    // "save" or "open", per dialog shown
  QStringList Errors;
  TShownForm() {
    Form->ChooseFileName = [this](bool ASave) {
      Asked << (ASave ? "save" : "open");
      return Answers.isEmpty() ? QString() : Answers.takeFirst();
    };
    Form->ShowFileError = [this](const QString& AMessage) { Errors << AMessage; };
    Form->show();
    Form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form.get()));
    Form->dgDiagram1->setFocus();
  }
  TdgDiagram* Diagram() const { return Form->dgDiagram1; }
  void Keys(QKeyCombination AKeys) {
    QTest::keyClick(Form->dgDiagram1, AKeys.key(), AKeys.keyboardModifiers());
  }
  QString Names() const {
    QStringList S;
    for (int I = 0; I < Diagram()->DControlCount(); ++I) S << Diagram()->DControls(I)->Name();
    return S.join(',');
  }
};

QByteArray FileBytes(const QString& APath) {
  QFile F(APath);
  return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

}  // namespace

class TestMainFiles : public QObject {
  Q_OBJECT
 private slots:
  void saveAsksOnceThenKeepsTheName() {
    QTemporaryDir Dir;
    const QString Path = Dir.filePath("diagram.txt");
    TShownForm F;
    F.Form->Button1->click();
    F.Answers << Path;
    F.Keys(Qt::CTRL | Qt::Key_S);
    QCOMPARE(F.Asked, QStringList({"save"}));
    QCOMPARE(F.Form->FileName(), Path);
    const QByteArray First = FileBytes(Path);
    QVERIFY(First.startsWith("object TdgDiagram\r\n"));
    QVERIFY(First.contains("object DiagramBlock2: TDiagramBlock"));

    F.Diagram()->FindDControl("DiagramLine3")->SetSelected(true);
    F.Diagram()->DeleteSelecteds();
    F.Keys(Qt::CTRL | Qt::Key_S);
    QCOMPARE(F.Asked.size(), 1);  // no second dialog
    QVERIFY(!FileBytes(Path).contains("DiagramLine3"));
    QVERIFY(F.Errors.isEmpty());
  }

  void cancellingTheSaveDialogWritesNothing() {
    TShownForm F;
    F.Answers << "";
    F.Keys(Qt::CTRL | Qt::Key_S);
    QCOMPARE(F.Asked, QStringList({"save"}));
    QCOMPARE(F.Form->FileName(), QString());
  }

  void openReplacesTheDiagram() {
    QTemporaryDir Dir;
    const QString Path = Dir.filePath("two blocks.txt");
    {
      TShownForm Writer;
      Writer.Form->Button1->click();
      QVERIFY(Writer.Form->SaveDiagramAs(Path));
    }
    TShownForm F;
    F.Answers << Path;
    F.Keys(Qt::CTRL | Qt::Key_O);
    QCOMPARE(F.Asked, QStringList({"open"}));
    QCOMPARE(F.Names(), QString("DiagramBlock1,DiagramBlock2,DiagramLine1,DiagramLine2,DiagramLine3"));
    QCOMPARE(F.Form->FileName(), Path);
    // The file is the new base: nothing to undo; the report sees its links.
    QVERIFY(!F.Diagram()->CanUndo());
    auto* Block = F.Diagram()->FindDControl("DiagramBlock1");
    F.Form->dgDiagram1DControlDblClick(F.Diagram(), Block);
    QVERIFY(F.Form->Memo1->toPlainText().contains("--> (DiagramLine3) --> DiagramBlock2"));
    // Cancelling the dialog keeps everything.
    F.Keys(Qt::CTRL | Qt::Key_O);
    QCOMPARE(F.Diagram()->DControlCount(), 5);
  }

  // A file that does not load: the message is shown, the diagram is left
  // empty, and the next save asks for a name instead of overwriting the
  // file that was open before.
  void aFailedOpenForgetsTheFileName() {
    QTemporaryDir Dir;
    const QString Good = Dir.filePath("good.txt"), Bad = Dir.filePath("bad.txt");
    TShownForm F;
    F.Form->Button1->click();
    QVERIFY(F.Form->SaveDiagramAs(Good));
    const QByteArray GoodBytes = FileBytes(Good);
    QFile B(Bad);
    QVERIFY(B.open(QIODevice::WriteOnly));
    B.write("object TdgDiagram\r\n  object X: TNoSuchControl\r\n  end\r\nend\r\n");
    B.close();
    F.Answers << Bad;
    F.Keys(Qt::CTRL | Qt::Key_O);
    QCOMPARE(F.Errors, QStringList({"Class TNoSuchControl not found"}));
    QCOMPARE(F.Diagram()->DControlCount(), 0);
    QCOMPARE(F.Form->FileName(), QString());
    F.Keys(Qt::CTRL | Qt::Key_S);  // cancelled: no answer left
    QCOMPARE(F.Asked, QStringList({"open", "save"}));
    QCOMPARE(FileBytes(Good), GoodBytes);
  }

  void undoAndRedoKeys_data() {
    QTest::addColumn<QKeyCombination>("RedoKeys");
    QTest::newRow("Ctrl+Y") << (Qt::CTRL | Qt::Key_Y);
    QTest::newRow("Ctrl+Shift+Z") << (Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
  }
  void undoAndRedoKeys() {
    QFETCH(QKeyCombination, RedoKeys);
    TShownForm F;
    F.Form->Button1->click();
    F.Diagram()->ClearUndoStack();
    F.Form->CleanBlock()->SetSelected(true);
    F.Diagram()->DeleteSelecteds();
    QCOMPARE(F.Form->CleanBlock(), nullptr);
    const QString Sample = "DiagramBlock1,DiagramBlock2,DiagramLine1,DiagramLine2,DiagramLine3";
    const QString Deleted = "DiagramBlock1,DiagramLine1,DiagramLine2,DiagramLine3";
    QCOMPARE(F.Names(), Deleted);
    F.Keys(Qt::CTRL | Qt::Key_Z);
    QCOMPARE(F.Names(), Sample);
    F.Keys(Qt::CTRL | Qt::Key_Z);  // nothing before the base
    QCOMPARE(F.Names(), Sample);
    F.Keys(RedoKeys);
    QCOMPARE(F.Names(), Deleted);
    // The layout does not move.
    QCOMPARE(QRect(F.Diagram()->mapTo(F.Form.get(), QPoint()), F.Diagram()->size()),
             QRect(260, 29, 435, 417));
  }

  void aFileOnTheCommandLineIsOpened() {
    QTemporaryDir Dir;
    const QString Path = Dir.filePath("arg.txt");
    {
      TShownForm Writer;
      Writer.Form->Button1->click();
      QVERIFY(Writer.Form->SaveDiagramAs(Path));
    }
    TShownForm F;
    F.Form->OpenCommandLine({"corvane", Path});
    QCOMPARE(F.Diagram()->DControlCount(), 5);
    QCOMPARE(F.Form->FileName(), Path);
    TShownForm None;
    None.Form->OpenCommandLine({"corvane"});
    QCOMPARE(None.Diagram()->DControlCount(), 0);
    QVERIFY(None.Errors.isEmpty());
  }
};

QTEST_MAIN(TestMainFiles)
#include "tst_mainfiles.moc"
