// Written by tools/strength/fit_wdl.py from gen6.bin; do not edit.
// records 1210833 (|score| < 4000), games 16218; fitted on 969042 of the fitting games, held out 241791 (every fifth game); held-out log loss 0.6996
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
    {387, 36}, {386, 36}, {403, 39}, {424, 46}, {460, 60}, {484, 77}, {511, 95}, {520, 105},
    {518, 112}, {503, 111}, {487, 117}, {457, 117}, {426, 117}, {396, 111}, {382, 113}, {374, 119},
    {370, 129}, {366, 136}, {358, 140}, {349, 141}, {339, 142}, {330, 144}, {318, 151}, {307, 158},
    {298, 162}, {290, 163}, {283, 161}, {280, 163}, {278, 162}, {275, 164}, {269, 163}, {262, 165},
    {258, 170}, {255, 182}, {255, 190}, {251, 191}, {248, 185}, {244, 182}, {243, 185}, {240, 190},
    {236, 192}, {227, 193}, {218, 193}, {209, 196}, {203, 199}, {203, 203}, {208, 206}, {213, 208},
    {213, 209}, {209, 212}, {203, 216}, {198, 218}, {192, 217}, {184, 218}, {178, 224}, {173, 231},
    {171, 233}, {167, 228}, {164, 224}, {160, 225}, {159, 231}, {157, 232}, {154, 228}, {152, 224},
    {153, 226}, {153, 229}, {151, 232}, {148, 235}, {147, 241}, {144, 244}, {141, 246}, {135, 242},
    {130, 237}, {125, 228}, {124, 223}, {126, 221}, {127, 223}, {127, 227}, {127, 230},
};

}  // namespace wdl
