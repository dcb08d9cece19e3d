// Written by tools/strength/fit_wdl.py from gen5.bin; do not edit.
// records 5555447 (|score| < 4000), games 72431; fitted on 1500000 of the fitting games, held out 1110862 (every fifth game); held-out log loss 0.6970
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
    {401, 47}, {402, 44}, {423, 42}, {435, 50}, {459, 67}, {468, 91}, {513, 109}, {540, 122},
    {546, 125}, {506, 120}, {474, 117}, {450, 116}, {437, 121}, {414, 122}, {392, 126}, {375, 129},
    {364, 133}, {360, 137}, {355, 141}, {345, 144}, {333, 146}, {319, 148}, {307, 150}, {294, 149},
    {285, 151}, {278, 155}, {276, 162}, {275, 165}, {274, 167}, {270, 167}, {266, 168}, {260, 170},
    {257, 171}, {253, 174}, {250, 176}, {245, 178}, {238, 180}, {231, 184}, {229, 188}, {229, 190},
    {227, 192}, {223, 194}, {219, 198}, {215, 201}, {212, 203}, {207, 203}, {203, 206}, {200, 208},
    {198, 212}, {193, 214}, {188, 215}, {185, 215}, {185, 217}, {185, 220}, {181, 223}, {177, 226},
    {173, 227}, {171, 229}, {168, 230}, {166, 232}, {164, 231}, {162, 234}, {160, 234}, {156, 237},
    {153, 233}, {149, 232}, {146, 228}, {144, 229}, {142, 230}, {140, 235}, {139, 237}, {139, 238},
    {138, 234}, {137, 231}, {134, 228}, {132, 229}, {130, 230}, {130, 233}, {132, 238},
};

}  // namespace wdl
