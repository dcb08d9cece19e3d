// The options dialog of xboard: the feature lines that declare the engine's
// settings, the "option" command that changes them, and "memory", which
// shares one size out among all the tables.
#include "xboard/options.h"

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "book/book.h"
#include "book/book_file.h"
#include "engine/network_options.h"
#include "engine/search_thread.h"
#include "eval/evaluate.h"
#include "report/output.h"
#include "search/classic/tt.h"
#include "search/memory_plan.h"
#include "search/modern/threads.h"
#include "search/settings.h"
#include "search/strength.h"
#include "search/thread_flags.h"
#include "tablebase/syzygy.h"
#include "xboard/time_control.h"

namespace {

constexpr int64_t DEFAULT_HASH_MB = 32;
constexpr int64_t MAX_HASH_MB = 65536;
constexpr int64_t MAX_MEMORY_MB = int64_t{1} << 20;

int64_t hash_option_mb = DEFAULT_HASH_MB;

// Changes that need the search thread idle stop it for their lifetime.
// Analysis and a ponder search start again afterwards; a search for the
// engine's own move ends, and its move is played as after "hash".
class SearchPause {
public:
    SearchPause()
        : resume_(!search_idle() && (settings.mode.load() == MODE_ANALYZE || pondering.load())) {
        stop_search();
    }
    ~SearchPause() {
        if (resume_) wake_search();
    }
    SearchPause(const SearchPause&) = delete;
    SearchPause& operator=(const SearchPause&) = delete;

private:
    bool resume_;
};

bool same_name(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// A check value: 1/0 as xboard sends it, or true/false.
bool read_check(const std::string& value, bool& out) {
    if (value == "1" || same_name(value, "true")) {
        out = true;
        return true;
    }
    if (value == "0" || same_name(value, "false")) {
        out = false;
        return true;
    }
    return false;
}

void bad_value(const std::string& text) { engine_print("Error (bad value): option %s\n", text.c_str()); }

// Shares `mb` out among the tables (no search may run); a size the machine
// cannot give is refused, and the tables in use stay.
bool share_megabytes(const char* what, int64_t mb) {
    if (share_memory(mb << 20, settings.threads.load())) {
        settings.memory_bytes.store(mb << 20);
        hash_option_mb = std::clamp<int64_t>(mb, 1, MAX_HASH_MB);  // the same size: the dialog shows it
        return true;
    }
    engine_print("tellusererror %s %lld MB refused: the machine cannot give that much memory\n", what,
                 static_cast<long long>(mb));
    return false;
}

}  // namespace

void print_option_features() {
    const bool classic = settings.style.load() == SearchStyle::Classic;
    engine_print("feature memory=1\n");
    engine_print("feature smp=1\n");
    engine_print("feature option=\"Style -combo %sModern /// %sClassic\"\n", classic ? "" : "*", classic ? "*" : "");
    engine_print("feature option=\"Hash -spin %lld 1 %lld\"\n", static_cast<long long>(hash_option_mb),
                 static_cast<long long>(MAX_HASH_MB));
    engine_print("feature option=\"OwnBook -check %d\"\n", book_disabled.load() ? 0 : 1);
    engine_print("feature option=\"Clear Hash -button\"\n");
    engine_print("feature option=\"Book File -file %s\"\n", book_file().c_str());
    engine_print("feature option=\"Book Best Move -check %d\"\n", book_best_move.load() ? 1 : 0);
    engine_print("feature option=\"Threads -spin %d 1 %d\"\n", settings.threads.load(), modern::max_thread_setting());
    engine_print("feature option=\"EvalFile -file %s\"\n", eval_file().c_str());
    engine_print("feature option=\"Use NNUE -check %d\"\n", use_network() ? 1 : 0);
    engine_print("feature egt=\"syzygy\"\n");
    // Without the probing library the path's value says why it is not read.
    engine_print("feature option=\"SyzygyPath -path %s\"\n",
                 syzygy::library_available() ? syzygy::path().c_str() : "<unavailable: built without the probing library>");
    engine_print("feature option=\"SyzygyProbeDepth -spin %d 1 %d\"\n", syzygy::options.probe_depth.load(),
                 syzygy::MAX_PROBE_DEPTH);
    engine_print("feature option=\"Syzygy50MoveRule -check %d\"\n", syzygy::options.rule50.load() ? 1 : 0);
    engine_print("feature option=\"SyzygyProbeLimit -spin %d 0 %d\"\n", syzygy::options.probe_limit.load(),
                 syzygy::MAX_PROBE_LIMIT);
    engine_print("feature option=\"UCI_LimitStrength -check %d\"\n", settings.limit_strength.load() ? 1 : 0);
    engine_print("feature option=\"UCI_Elo -spin %d %d %d\"\n", settings.strength_elo.load(), LEVEL_MIN_ELO, LEVEL_MAX_ELO);
}

void set_syzygy_path(const std::string& path) {
    SearchPause pause;  // the tables change between searches only
    engine_print("# %s\n", syzygy::load(path).c_str());
}

void command_egtpath(char** words) {
    if (!words[1] || !words[2]) {
        engine_print("\nusage: egtpath syzygy <folders separated by :>\n\n");
        return;
    }
    if (strcasecmp(words[1], "syzygy") != 0) {
        engine_print("# egtpath: %s tables are not supported; syzygy are\n", words[1]);
        return;
    }
    std::string path;
    for (char** w = words + 2; *w; ++w) {
        if (w != words + 2) path += ' ';
        path += *w;
    }
    set_syzygy_path(path);
}

void command_option(char** words) {
    // The name may hold blanks, so do the value (a path): the words are
    // joined again.
    std::string text;
    for (char** w = words + 1; *w; ++w) {
        if (w != words + 1) text += ' ';
        text += *w;
    }
    if (text.empty()) {
        engine_print("\nusage: option <name>[=<value>]\n\n");
        return;
    }
    const size_t equals = text.find('=');
    const std::string name = text.substr(0, equals);
    const bool has_value = equals != std::string::npos;
    const std::string value = has_value ? text.substr(equals + 1) : "";
    // The value read as a number or a check, or refused with the usual error.
    const auto number = [&](int64_t& n) {
        if (has_value && read_int64(value.c_str(), n)) return true;
        bad_value(text);
        return false;
    };
    const auto flag = [&](bool& b) {
        if (read_check(value, b)) return true;
        bad_value(text);
        return false;
    };
    bool check = false;
    if (same_name(name, "Style")) {
        if (same_name(value, "Modern"))
            settings.style.store(SearchStyle::Modern);
        else if (same_name(value, "Classic"))
            settings.style.store(SearchStyle::Classic);
        else
            bad_value(text);
    } else if (same_name(name, "Hash")) {
        int64_t mb = 0;
        if (!number(mb)) return;
        mb = std::clamp<int64_t>(mb, 1, MAX_HASH_MB);
        SearchPause pause;
        share_megabytes("Hash", mb);
    } else if (same_name(name, "OwnBook")) {
        if (flag(check)) book_disabled.store(!check);
    } else if (same_name(name, "Book Best Move")) {
        if (flag(check)) book_best_move.store(check);
    } else if (same_name(name, "Threads")) {
        int64_t n = 0;
        if (!number(n)) return;
        set_thread_count(n);
    } else if (same_name(name, "Clear Hash")) {
        SearchPause pause;
        clear_main_hash();
    } else if (same_name(name, "Book File")) {
        SearchPause pause;
        const std::string error = set_book_file(value);
        if (!error.empty()) engine_print("tellusererror %s\n", error.c_str());
    } else if (same_name(name, "EvalFile")) {
        SearchPause pause;
        const std::string error = set_eval_file(value);
        if (!error.empty()) engine_print("tellusererror %s; the network in use stays\n", error.c_str());
    } else if (same_name(name, "Use NNUE")) {
        if (!flag(check)) return;
        SearchPause pause;
        set_use_network(check);
    } else if (same_name(name, "SyzygyPath")) {
        set_syzygy_path(value);
    } else if (same_name(name, "SyzygyProbeDepth") || same_name(name, "SyzygyProbeLimit")) {
        int64_t n = 0;
        if (!number(n)) return;
        if (same_name(name, "SyzygyProbeDepth"))
            syzygy::options.probe_depth.store(static_cast<int>(std::clamp<int64_t>(n, 1, syzygy::MAX_PROBE_DEPTH)));
        else
            syzygy::options.probe_limit.store(static_cast<int>(std::clamp<int64_t>(n, 0, syzygy::MAX_PROBE_LIMIT)));
    } else if (same_name(name, "Syzygy50MoveRule")) {
        if (flag(check)) syzygy::options.rule50.store(check);
    } else if (same_name(name, "UCI_LimitStrength")) {
        if (flag(check)) settings.limit_strength.store(check);
    } else if (same_name(name, "UCI_Elo")) {
        int64_t elo = 0;
        if (!number(elo)) return;
        const int64_t kept = std::clamp<int64_t>(elo, LEVEL_MIN_ELO, LEVEL_MAX_ELO);
        if (kept != elo)
            engine_print("telluser UCI_Elo is %d to %d; %lld is used\n", LEVEL_MIN_ELO, LEVEL_MAX_ELO,
                         static_cast<long long>(kept));
        settings.strength_elo.store(static_cast<int>(kept));
    } else {
        engine_print("Error (unknown option): option %s\n", name.c_str());
    }
}

void command_eval() {
    SearchPause pause;  // the search thread works on the game position
    const char* source = "";
    const int32_t cp = game_position_evaluation(&source);
    engine_print("\neval %d cp for the side to move (%s)\n\n", cp, source);
}

void set_thread_count(int64_t n) {
    const int threads = static_cast<int>(std::clamp<int64_t>(n, 1, modern::max_thread_setting()));
    // The helpers' caches come out of the memory size: shared out again
    // now rather than at the next search.
    const int64_t total = settings.memory_bytes.load();
    if (total > 0 && threads != settings.threads.load()) {
        SearchPause pause;
        share_memory(total, threads);
    }
    settings.threads.store(threads);
}

void command_cores(char** words) {
    int64_t n = 0;
    if (!words[1] || !read_int64(words[1], n)) {
        engine_print("\nusage: cores <number of threads>\n\n");
        return;
    }
    set_thread_count(n);
}

void command_memory(char** words) {
    int64_t mb = 0;
    if (!words[1] || !read_int64(words[1], mb) || mb < 1) {
        engine_print("\nusage: memory <MBytes for all tables>\n\n");
        return;
    }
    mb = std::min(mb, MAX_MEMORY_MB);
    SearchPause pause;
    if (!share_megabytes("memory", mb)) return;
    engine_print("\nmemory %lld MBytes: main hashtable %llu MBytes, pawn hashtable %llu MBytes, piece hashtables %llu MBytes each\n\n",
                 static_cast<long long>(mb), static_cast<unsigned long long>((main_hash.byte_size + (1 << 19)) >> 20),
                 static_cast<unsigned long long>((pawn_hash.byte_size + (1 << 19)) >> 20),
                 static_cast<unsigned long long>((white_piece_hash.byte_size + (1 << 19)) >> 20));
}
