// Written by tools/wdl/fit_wdl.py from gen2.bin; do not edit.
// records 5380239 (|score| < 4000), games 68574; fitted on 1500000 of the fitting games, held out 1077105 (every fifth game); held-out log loss 0.6724
#pragma once

namespace wdl {

struct ModelParameters {
    short shift;   // a: the score (centipawns) at which a win is as likely as not
    short spread;  // b: centipawns per unit of the logistic
};

constexpr int MATERIAL_MAX = 78;
// By material count 0..MATERIAL_MAX (pawn 1, knight and bishop 3, rook 5,
// queen 9, both sides; more counts as MATERIAL_MAX).
constexpr ModelParameters MODEL[MATERIAL_MAX + 1] = {
    {398, 67}, {434, 63}, {502, 66}, {602, 85}, {714, 124}, {776, 156}, {766, 177}, {686, 173},
    {616, 170}, {559, 162}, {546, 171}, {542, 179}, {525, 186}, {482, 176}, {420, 169}, {374, 160},
    {342, 155}, {320, 146}, {303, 140}, {289, 138}, {273, 137}, {259, 138}, {243, 138}, {229, 138},
    {218, 139}, {208, 140}, {200, 142}, {195, 142}, {192, 141}, {190, 140}, {189, 141}, {186, 143},
    {182, 144}, {177, 146}, {172, 148}, {166, 150}, {162, 150}, {160, 151}, {160, 152}, {160, 155},
    {159, 158}, {156, 161}, {153, 164}, {150, 167}, {148, 170}, {145, 172}, {144, 173}, {143, 172},
    {144, 173}, {144, 175}, {143, 179}, {141, 182}, {137, 183}, {133, 184}, {130, 184}, {129, 186},
    {129, 188}, {129, 193}, {129, 196}, {127, 198}, {125, 196}, {122, 196}, {120, 198}, {118, 202},
    {114, 202}, {110, 199}, {108, 195}, {108, 194}, {110, 197}, {111, 202}, {110, 203}, {107, 201},
    {103, 193}, {100, 187}, {99, 186}, {101, 192}, {107, 207}, {113, 225}, {122, 244},
};

}  // namespace wdl
