// The binary form of an object text, converted on a thread of its own while
// the caller reads the pieces already done: reading a large text costs the
// longer of converting and reading instead of their sum.
//
// The pipe reads In on its thread until Wait() returns; the caller leaves In
// alone until then. As a device it is sequential and read-only: read() blocks
// until bytes are converted, waitForReadyRead() until more are, and the bytes
// end early when the conversion fails. Wait() ends the conversion (what is
// still converted is dropped) and raises its error, if any. A reader calls it
// after its read, failed or not: an error of the text then comes first, as it
// would from converting the whole text before reading.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

class TObjectTextPipe final : public QIODevice {
 public:
  explicit TObjectTextPipe(QIODevice& In, qsizetype PieceSize = 256 * 1024);
  ~TObjectTextPipe() override;  // waits for the conversion; its error is dropped
  TObjectTextPipe(const TObjectTextPipe&) = delete;
  TObjectTextPipe& operator=(const TObjectTextPipe&) = delete;

  void Wait();

  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override;
  bool waitForReadyRead(int Msecs) override;

 protected:
  qint64 readData(char* Data, qint64 MaxSize) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  void Push(QByteArray&& Piece);
  void Join();

  mutable std::mutex FLock;
  std::condition_variable FChanged;
  std::deque<QByteArray> FPieces;
  qsizetype FFrontRead = 0;  // bytes of the first piece already read
  qint64 FQueued = 0;        // bytes converted and not yet read
  bool FEnded = false;       // the conversion is over
  bool FDiscard = false;     // nobody reads any more
  std::exception_ptr FError;
  std::thread FWorker;
};
