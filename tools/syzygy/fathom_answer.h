// What Debian's fathom program says of a position: its WDL, its DTZ and the
// moves of each class, read from the PGN-style tags it prints. The oracle of
// kerto-syzygy-oracle and of the table tests.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

struct FathomAnswer {
    std::string wdl;                     // "Win", "CursedWin", "Draw", "BlessedLoss" or "Loss"
    int dtz = 0;
    std::vector<std::string> moves[3];  // SAN: winning, drawing, losing
};

// The value of the tag `[name "value"]` in out, or "" when it is missing.
inline std::string fathom_tag(const std::string& out, const char* name) {
    const std::string key = std::string("[") + name + " \"";
    const size_t at = out.find(key);
    if (at == std::string::npos) return "";
    const size_t start = at + key.size();
    const size_t end = out.find('"', start);
    return end == std::string::npos ? "" : out.substr(start, end - start);
}

// A comma-separated list, blanks around each item dropped, empty items too.
inline std::vector<std::string> split_comma_list(const std::string& list) {
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        size_t first = start, last = end;
        while (first < last && list[first] == ' ') ++first;
        while (last > first && list[last - 1] == ' ') --last;
        if (first < last) items.push_back(list.substr(first, last - first));
        start = end + 1;
    }
    return items;
}

// Runs `program --path=tables fen`; false when it fails or names no WDL.
// The folder and the FEN are quoted for the shell; neither holds a quote.
inline bool ask_fathom(const std::string& program, const std::string& tables, const std::string& fen,
                       FathomAnswer& answer) {
    if (tables.find('\'') != std::string::npos || fen.find('\'') != std::string::npos) return false;
    const std::string command = program + " --path='" + tables + "' '" + fen + "' 2>/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return false;
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    if (pclose(pipe) != 0) return false;
    answer.wdl = fathom_tag(out, "WDL");
    if (answer.wdl.empty()) return false;
    answer.dtz = std::atoi(fathom_tag(out, "DTZ").c_str());
    answer.moves[0] = split_comma_list(fathom_tag(out, "WinningMoves"));
    answer.moves[1] = split_comma_list(fathom_tag(out, "DrawingMoves"));
    answer.moves[2] = split_comma_list(fathom_tag(out, "LosingMoves"));
    return true;
}
