// Text converted piece by piece (read ahead a little at a time, handed on in
// pieces) and through the pipe device, against the conversion of the whole
// text: the same bytes, the same errors.
#include "StreamFixture.h"
#include "platform/ObjectText.h"
#include "platform/ObjectTextPipe.h"

#include <QBuffer>
#include <QtTest>

namespace {

QByteArray Text(const QByteArray& Lines) {
  return QByteArray(Lines).replace("\n", "\r\n");
}

// A root with settings spread over several lines and children of every kind
// of value, each ending with a property whose name starts with "end". Pad
// blanks after the first line shift the children by as many bytes.
QByteArray Sample(int Children, int Pad = 0) {
  QByteArray T =
      "object Root: TRoot" + QByteArray(Pad, ' ') + "\n"
      "  Caption = 'first part ' +\n"
      "    'second part'\n"
      "  Data = {\n"
      "    00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF\n"
      "    0011}\n";
  for (int I = 0; I < Children; ++I) {
    const QByteArray N = QByteArray::number(I);
    T += "  object C" + N + ": TChild\n"
         "    Left = " + N + ".5\n"
         "    Items = <\n"
         "      item\n"
         "        X = 1.25\n"
         "        Caption = 'item ' +\n"
         "          'of " + N + "'\n"
         "      end\n"
         "      item\n"
         "      end>\n"
         "    List = (\n"
         "      1\n"
         "      'two'\n"
         "      3.5f)\n"
         "    Options = [a, b]\n"
         "    endpoint = " + N + "\n"
         "    object Inner" + N + ": TChild\n"
         "      Wide = #1000#1001\n"
         "    end\n"
         "  end\n";
  }
  T += "end\n";
  return Text(T);
}

// The whole conversion's bytes, or its message.
QByteArray Whole(const QByteArray& T, QString& Error) {
  Error.clear();
  try {
    return ObjectTextToBinary(T);
  } catch (const Exception& E) {
    Error = E.Message();
  }
  return {};
}

QByteArray InPieces(const QByteArray& T, qsizetype PieceSize, qsizetype ReadAhead, QString& Error,
                    int* Count = nullptr) {
  QBuffer In;
  In.setData(T);
  In.open(QIODevice::ReadOnly);
  QByteArray Out;
  int Pieces = 0;
  Error.clear();
  try {
    ObjectTextToBinaryPieces(
        In,
        [&](QByteArray&& Piece) {
          Out += Piece;
          ++Pieces;
        },
        PieceSize, ReadAhead);
  } catch (const Exception& E) {
    Error = E.Message();
  }
  if (Count) *Count = Pieces;
  return Out;
}

}  // namespace

class TestObjectTextPipe : public QObject {
  Q_OBJECT
  TTestClassesRegistration FRegistration;

 private slots:
  // Whatever the read-ahead cuts (inside strings joined over lines, binary
  // data, lists, collections, "endpoint" after "end"), the bytes are those of
  // the whole text.
  void piecesAreTheWholeConversion_data() {
    QTest::addColumn<qsizetype>("PieceSize");
    for (const qsizetype Piece : {1, 100, 1 << 18})
      QTest::addRow("pieces of %lld", qlonglong(Piece)) << Piece;
  }
  void piecesAreTheWholeConversion() {
    QFETCH(qsizetype, PieceSize);
    // Every read-ahead up to a child and a half, on texts that differ in
    // parity, so that the text read so far ends at every byte of a child.
    for (const int Pad : {0, 1}) {
      const QByteArray T = Sample(12, Pad);
      QString WholeError;
      const QByteArray Expected = Whole(T, WholeError);
      QVERIFY2(WholeError.isEmpty(), qPrintable(WholeError));
      QList<qsizetype> Aheads;
      for (qsizetype Ahead = 1; Ahead <= 800; ++Ahead) Aheads << Ahead;
      Aheads << 5000 << (1 << 20);
      for (const qsizetype Ahead : Aheads) {
        QString PieceError;
        int Count = 0;
        const QByteArray Got = InPieces(T, PieceSize, Ahead, PieceError, &Count);
        QVERIFY2(PieceError.isEmpty(),
                 qPrintable(QString("ahead %1: %2").arg(Ahead).arg(PieceError)));
        QVERIFY2(Got == Expected, qPrintable(QString("ahead %1").arg(Ahead)));
        // Small pieces are handed on as the children are done, not all at the end.
        if (PieceSize <= 100) QVERIFY(Count > 12);
      }
    }
  }

  // A text cut anywhere fails with the whole text's message and line, and a
  // damaged child as well, however the read-ahead falls.
  void errorsAreThoseOfTheWholeText() {
    const QByteArray T = Sample(3);
    QList<QByteArray> Bad;
    for (qsizetype N = 0; N < T.size(); N += 3) Bad << T.left(N);
    QByteArray Damaged = T;
    Bad << Damaged.replace("Left = 2.5", "Left = 2.5e");
    Damaged = T;
    Bad << Damaged.replace("'two'", "'two");
    Damaged = T;
    Bad << Damaged.replace("object C2: TChild", "object C2 TChild");
    Damaged = T;
    Bad << Damaged.replace("00112233", "0011223");
    for (const QByteArray& B : Bad) {
      QString WholeError;
      const QByteArray Expected = Whole(B, WholeError);
      for (const qsizetype Ahead : {5, 64, 333}) {
        QString PieceError;
        const QByteArray Got = InPieces(B, 50, Ahead, PieceError);
        QCOMPARE(PieceError, WholeError);
        if (WholeError.isEmpty()) QCOMPARE(Got, Expected);
      }
    }
  }

  // The device yields the whole conversion; a reader on it reads the same
  // tree as from the converted bytes, waiting for pieces as it goes.
  void pipeReadsAsTheConvertedBytes() {
    const QByteArray T = Sample(40);
    QBuffer In;
    In.setData(T);
    In.open(QIODevice::ReadOnly);
    TObjectTextPipe Pipe(In, 64);
    QByteArray Got;
    char Buf[37];
    for (qint64 N; (N = Pipe.read(Buf, sizeof Buf)) > 0;) Got.append(Buf, N);
    Pipe.Wait();
    QCOMPARE(Got, ObjectTextToBinary(T));

    TSourceTree Src;
    const QByteArray SrcText = ComponentToText(&Src.Root);
    QBuffer SrcIn;
    SrcIn.setData(SrcText);
    SrcIn.open(QIODevice::ReadOnly);
    TObjectTextPipe SrcPipe(SrcIn, 16);
    TTestComp Dest;
    TReader Reader(&SrcPipe);
    Reader.ReadRootComponent(&Dest);
    SrcPipe.Wait();
    QCOMPARE(ComponentToBinary(&Dest), ComponentToBinary(&Src.Root));
  }

  // The bytes end where the text fails; Wait() raises the text's error, also
  // a second time.
  void pipeEndsAtTheTextsError() {
    QByteArray T = Sample(20);
    T.replace("object C15: TChild", "object C15 TChild");
    QString WholeError;
    Whole(T, WholeError);
    QVERIFY(!WholeError.isEmpty());
    QBuffer In;
    In.setData(T);
    In.open(QIODevice::ReadOnly);
    TObjectTextPipe Pipe(In, 64);
    const QByteArray Got = Pipe.readAll();
    QVERIFY(!Got.isEmpty());
    QVERIFY(ObjectTextToBinary(Sample(20)).startsWith(Got));
    for (int Twice = 0; Twice < 2; ++Twice) {
      try {
        Pipe.Wait();
        QFAIL("no error");
      } catch (const EParserError& E) {
        QCOMPARE(E.Message(), WholeError);
      }
    }
  }

  // A pipe left unread ends its conversion when destroyed.
  void pipeLeftUnread() {
    const QByteArray T = Sample(200);
    QBuffer In;
    In.setData(T);
    In.open(QIODevice::ReadOnly);
    { TObjectTextPipe Pipe(In, 64); }
    QVERIFY(In.pos() > 0);
  }
};

QTEST_GUILESS_MAIN(TestObjectTextPipe)
#include "tst_objecttextpipe.moc"
