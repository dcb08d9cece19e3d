// Written by tools/strength/fit_wdl.py from gen3.bin; do not edit.
// records 4296683 (|score| < 4000), games 56136; fitted on 1500000 of the fitting games, held out 859439 (every fifth game); held-out log loss 0.6687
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
    {411, 56}, {424, 51}, {461, 49}, {480, 58}, {504, 84}, {495, 112}, {521, 133}, {514, 135},
    {506, 133}, {463, 125}, {436, 127}, {418, 128}, {402, 132}, {379, 129}, {350, 131}, {320, 130},
    {296, 131}, {283, 131}, {276, 130}, {268, 131}, {254, 131}, {241, 131}, {228, 131}, {217, 131},
    {208, 132}, {199, 134}, {195, 135}, {191, 138}, {191, 140}, {190, 143}, {190, 143}, {187, 143},
    {183, 145}, {179, 149}, {175, 154}, {172, 158}, {168, 159}, {162, 160}, {159, 160}, {157, 160},
    {157, 159}, {154, 162}, {151, 165}, {147, 171}, {144, 174}, {142, 174}, {140, 173}, {139, 172},
    {139, 174}, {138, 177}, {135, 181}, {134, 186}, {132, 189}, {131, 192}, {129, 193}, {127, 195},
    {123, 194}, {119, 193}, {116, 192}, {114, 193}, {116, 195}, {117, 198}, {118, 201}, {116, 201},
    {112, 201}, {107, 197}, {104, 193}, {103, 193}, {104, 195}, {105, 200}, {104, 200}, {101, 197},
    {96, 191}, {92, 185}, {92, 187}, {95, 195}, {102, 210}, {108, 223}, {113, 234},
};

}  // namespace wdl
