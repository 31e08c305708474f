// Exceptions carrying a user-visible message, and small string helpers.
#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// Keeps the message together with a UTF-8 copy, so that what() can return a pointer that stays
// valid for the life of the exception.
class Exception : public std::exception {
 public:
  // FUtf8 reads FMessage after the move; this works because FMessage is declared before FUtf8, and
  // swapping the two fields would encode a moved-from string.
  explicit Exception(QString Message) : FMessage(std::move(Message)), FUtf8(FMessage.toUtf8()) {}
  const QString& Message() const { return FMessage; }
  void SetMessage(const QString& Message) {
    FMessage = Message;
    // The message is encoded again so that what() stays in step with Message().
    FUtf8 = Message.toUtf8();
  }
  // The pointer becomes invalid at the next SetMessage.
  const char* what() const noexcept override { return FUtf8.constData(); }

 private:
  QString FMessage;
  QByteArray FUtf8;
};

// Errors of the object stream and of component naming.
class EFilerError : public Exception {
 public:
  using Exception::Exception;
};
class EReadError : public EFilerError {
 public:
  using EFilerError::EFilerError;
};
class EWriteError : public EFilerError {
 public:
  using EFilerError::EFilerError;
};
class EClassNotFound : public EFilerError {
 public:
  using EFilerError::EFilerError;
};
class EParserError : public Exception {
 public:
  using Exception::Exception;
};
class EComponentError : public Exception {
 public:
  using Exception::Exception;
};
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};
class EListError : public Exception {
 public:
  using Exception::Exception;
};
class EStreamError : public Exception {
 public:
  using Exception::Exception;
};
class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// Case-insensitive equality of names (component, class and property names).
inline bool SameText(const QString& A, const QString& B) {
  // Qt case folding makes, for example, "Form1" and "FORM1" equal.
  return A.compare(B, Qt::CaseInsensitive) == 0;
}
