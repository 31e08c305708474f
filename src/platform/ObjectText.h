// The text form of object streams and the converters between it and the
// binary form.
//
//   object Name: TClass            (inherited / inline; " [n]" for a position)
//     Prop = 12
//     Font.Name = 'Arial'
//     Items = <
//       item
//         X = 1.500000000000000000
//       end>
//     object Child: TOther
//     end
//   end
//
// Lines end with CR LF and are indented by two spaces per level. Integers are
// decimal; extended floats use ExtendedToText; single, currency, date and
// double values carry the suffix "s", "c", "d" and "f". Strings are quoted runs
// with "#n" codes for control characters, the quote and (in wide and UTF-8
// strings) characters above 127, broken into lines of 64 characters joined by
// " +". Sets are "[a, b]", binary data "{HEX}", lists "( ... )", collections
// "< item ... end>". A UTF-8 byte order mark precedes text whose names are not
// all ASCII.
//
// Binary -> text -> binary gives the same bytes for every value the writer
// produces. What text cannot tell apart comes back in the writer's own form:
// every string is re-encoded by the writer's string rule (a string or long
// string holding non-ASCII bytes, or an empty string of another kind than a
// wide string, changes kind); a NaN loses its payload; the identifiers False,
// True, nil, INF and NAN read back as the values of those names; a prefix byte
// with no flag, or with both the inherited and inline flags, is not kept.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <functional>

class TComponent;

// Converts the object stream at In's position into text. Raises
// EStreamFormatError ("Invalid stream format") on malformed input.
void ObjectBinaryToText(QIODevice& In, QIODevice& Out);
// Converts text into the binary form. Raises EParserError ("%s on line %d").
void ObjectTextToBinary(QIODevice& In, QIODevice& Out);

// Converts text into the binary form piece by piece: the text is read from In
// as the conversion needs it, about ReadAhead bytes ahead (all at once from a
// sequential device), and each piece of about PieceSize bytes goes to Sink as
// soon as it is complete; the pieces end between two children of the root.
// The bytes and every error are those of ObjectTextToBinary; an error may come
// after some pieces were handed on.
using TBinarySink = std::function<void(QByteArray&&)>;
void ObjectTextToBinaryPieces(QIODevice& In, const TBinarySink& Sink,
                              qsizetype PieceSize = 256 * 1024, qsizetype ReadAhead = 1 << 20);

QByteArray ObjectBinaryToText(const QByteArray& Binary);
QByteArray ObjectTextToBinary(const QByteArray& Text);

// Whole-component helpers over the text form.
QByteArray ComponentToText(TComponent* Root);
void ComponentFromText(const QByteArray& Text, TComponent* Root);
// Files hold the text form. Raise EFCreateError "Cannot create file "%s". %s"
// and EFOpenError "Cannot open file "%s". %s".
void WriteComponentFile(const QString& FileName, TComponent* Root);
void ReadComponentFile(const QString& FileName, TComponent* Root);
