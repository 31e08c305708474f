#include "print/PaperTable.h"

#include <array>

namespace {

// Inch sizes are converted to tenths of a millimetre and rounded to nearest.
constexpr std::array<TPaperTableRow, 68> Rows{{
    {1, "Letter", 2159, 2794},                    // 8 1/2 x 11 in
    {2, "Letter Small", 2159, 2794},              // 8 1/2 x 11 in
    {3, "Tabloid", 2794, 4318},                   // 11 x 17 in
    {4, "Ledger", 4318, 2794},                    // 17 x 11 in
    {5, "Legal", 2159, 3556},                     // 8 1/2 x 14 in
    {6, "Statement", 1397, 2159},                 // 5 1/2 x 8 1/2 in
    {7, "Executive", 1842, 2667},                 // 7 1/4 x 10 1/2 in
    {8, "A3", 2970, 4200},
    {9, "A4", 2100, 2970},
    {10, "A4 Small", 2100, 2970},
    {11, "A5", 1480, 2100},
    {12, "B4 (JIS)", 2500, 3540},
    {13, "B5 (JIS)", 1820, 2570},
    {14, "Folio", 2159, 3302},                    // 8 1/2 x 13 in
    {15, "Quarto", 2150, 2750},
    {16, "10x14", 2540, 3556},                    // 10 x 14 in
    {17, "11x17", 2794, 4318},                    // 11 x 17 in
    {18, "Note", 2159, 2794},                     // 8 1/2 x 11 in
    {19, "Envelope #9", 984, 2254},               // 3 7/8 x 8 7/8 in
    {20, "Envelope #10", 1048, 2413},             // 4 1/8 x 9 1/2 in
    {21, "Envelope #11", 1143, 2635},             // 4 1/2 x 10 3/8 in
    {22, "Envelope #12", 1207, 2794},             // 4 3/4 x 11 in
    {23, "Envelope #14", 1270, 2921},             // 5 x 11 1/2 in
    {24, "C size sheet", 4318, 5588},             // 17 x 22 in
    {25, "D size sheet", 5588, 8636},             // 22 x 34 in
    {26, "E size sheet", 8636, 11176},            // 34 x 44 in
    {27, "Envelope DL", 1100, 2200},
    {28, "Envelope C5", 1620, 2290},
    {29, "Envelope C3", 3240, 4580},
    {30, "Envelope C4", 2290, 3240},
    {31, "Envelope C6", 1140, 1620},
    {32, "Envelope C65", 1140, 2290},
    {33, "Envelope B4", 2500, 3530},
    {34, "Envelope B5", 1760, 2500},
    {35, "Envelope B6", 1760, 1250},
    {36, "Envelope", 1100, 2300},                 // Italy
    {37, "Envelope Monarch", 984, 1905},          // 3 7/8 x 7 1/2 in
    {38, "6 3/4 Envelope", 921, 1651},            // 3 5/8 x 6 1/2 in
    {39, "US Std Fanfold", 3778, 2794},           // 14 7/8 x 11 in
    {40, "German Std Fanfold", 2159, 3048},       // 8 1/2 x 12 in
    {41, "German Legal Fanfold", 2159, 3302},     // 8 1/2 x 13 in
    {42, "B4 (ISO)", 2500, 3530},
    {43, "Japanese Postcard", 1000, 1480},
    {44, "9x11", 2286, 2794},                     // 9 x 11 in
    {45, "10x11", 2540, 2794},                    // 10 x 11 in
    {46, "15x11", 3810, 2794},                    // 15 x 11 in
    {47, "Envelope Invite", 2200, 2200},
    {50, "Letter Extra", 2413, 3048},             // 9 1/2 x 12 in
    {51, "Legal Extra", 2413, 3810},              // 9 1/2 x 15 in
    {52, "Tabloid Extra", 2969, 4572},            // 11.69 x 18 in
    {53, "A4 Extra", 2355, 3223},                 // 9.27 x 12.69 in
    {54, "Letter Transverse", 2159, 2794},        // 8 1/2 x 11 in
    {55, "A4 Transverse", 2100, 2970},
    {56, "Letter Extra Transverse", 2413, 3048},  // 9 1/2 x 12 in
    {57, "Super A", 2270, 3560},
    {58, "Super B", 3050, 4870},
    {59, "Letter Plus", 2159, 3223},              // 8 1/2 x 12.69 in
    {60, "A4 Plus", 2100, 3300},
    {61, "A5 Transverse", 1480, 2100},
    {62, "B5 (JIS) Transverse", 1820, 2570},
    {63, "A3 Extra", 3220, 4450},
    {64, "A5 Extra", 1740, 2350},
    {65, "B5 (ISO) Extra", 2010, 2760},
    {66, "A2", 4200, 5940},
    {67, "A3 Transverse", 2970, 4200},
    {68, "A3 Extra Transverse", 3220, 4450},
    {69, "Japanese Double Postcard", 2000, 1480},
    {70, "A6", 1050, 1480},
}};

}  // namespace

std::span<const TPaperTableRow> PaperTable() {
  return Rows;
}

const TPaperTableRow* FindPaperTableRow(int AId) {
  for (const TPaperTableRow& R : Rows)
    if (R.Id == AId) return &R;
  return nullptr;
}
