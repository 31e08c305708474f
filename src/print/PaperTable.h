// The paper sizes every printer knows before its device has been read: the
// standard sizes of the operating system's paper codes 1 to 47 and 50 to 70.
#pragma once

#include <QString>
#include <span>

struct TPaperTableRow {
  int Id;
  const char* Name;
  // Tenths of a millimetre, portrait as the code defines it.
  int Width;
  int Height;
};

// The 68 rows in code order.
std::span<const TPaperTableRow> PaperTable();
// The row of a code, or null.
const TPaperTableRow* FindPaperTableRow(int AId);
