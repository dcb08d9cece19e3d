// The options dialog of xboard: the feature lines that declare the engine's
// settings, the "option" command that changes them, and "memory", which
// shares one size out among all the tables.
#include "xboard/options.h"

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/network_options.h"
#include "engine/options.h"
#include "engine/search_thread.h"
#include "eval/evaluate.h"
#include "report/output.h"
#include "search/main_table.h"
#include "search/settings.h"
#include "search/thread_flags.h"
#include "xboard/time_control.h"

namespace {

// Changes that need the search thread idle stop it for their lifetime.
// Analysis and a ponder search start again afterwards; a search for the
// engine's own move ends, and its move is played as after "hash".
class SearchPause {
public:
    // resume_ is set before the body runs, because it must describe the search as it was before
    // stop_search() ends it.
    SearchPause()
        : resume_(!search_idle() && (settings.mode.load() == MODE_ANALYZE || pondering.load())) {
        stop_search();
    }
    // Runs when the enclosing branch or function ends, so the search wakes only after the tables
    // or the book have been changed.
    ~SearchPause() {
        if (resume_) wake_search();
    }
    // A copy would wake the search a second time, possibly while the original still needs it idle.
    SearchPause(const SearchPause&) = delete;
    SearchPause& operator=(const SearchPause&) = delete;

private:
    bool resume_;
};

// A change made from the dialog or a command: the search pauses from the
// first stop until the change is done, and the engine's messages go to the
// GUI as comments, notices and errors.
class XboardOptionSink final : public OptionSink {
public:
    void stop_search() override {
        if (!pause_) pause_.emplace();
    }
    void say(OptionMessage kind, const std::string& text) override {
        switch (kind) {
        case OptionMessage::Done: break;
        case OptionMessage::Note: engine_print("# %s\n", text.c_str()); break;
        case OptionMessage::Notice: engine_print("telluser %s\n", text.c_str()); break;
        case OptionMessage::Error: engine_print("tellusererror %s\n", text.c_str()); break;
        }
    }

private:
    std::optional<SearchPause> pause_;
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
    // Any other text leaves `out` untouched, and the caller reports it.
    return false;
}

void bad_value(const std::string& text) { engine_print("Error (bad value): option %s\n", text.c_str()); }

// One "feature option" line, with the value in use.
void print_option_feature(const EngineOption& option) {
    const std::string now = option.current();
    switch (option.type) {
    case OptionType::Check:
        engine_print("feature option=\"%s -check %d\"\n", option.name, now == "true" ? 1 : 0);
        break;
    case OptionType::Spin:
        engine_print("feature option=\"%s -spin %s %lld %lld\"\n", option.name, now.c_str(),
                     static_cast<long long>(option.min), static_cast<long long>(option.max()));
        break;
    case OptionType::Combo: {
        std::string choices;
        for (int c = 0; c < choice_count(option); ++c) {
            if (c > 0) choices += " /// ";
            if (now == option.choices[c]) choices += '*';
            choices += option.choices[c];
        }
        engine_print("feature option=\"%s -combo %s\"\n", option.name, choices.c_str());
        break;
    }
    case OptionType::Button: engine_print("feature option=\"%s -button\"\n", option.name); break;
    case OptionType::String: engine_print("feature option=\"%s -string %s\"\n", option.name, now.c_str()); break;
    case OptionType::File: engine_print("feature option=\"%s -file %s\"\n", option.name, now.c_str()); break;
    case OptionType::Path: engine_print("feature option=\"%s -path %s\"\n", option.name, now.c_str()); break;
    }
}

}  // namespace

void print_option_features() {
    engine_print("feature memory=1\n");
    engine_print("feature smp=1\n");
    std::vector<const EngineOption*> dialog;
    for (const EngineOption* o = engine_options_begin(); o != engine_options_end(); ++o)
        if ((o->protocols & IN_XBOARD) && o->xboard_place > 0) dialog.push_back(o);
    std::sort(dialog.begin(), dialog.end(),
              [](const EngineOption* a, const EngineOption* b) { return a->xboard_place < b->xboard_place; });
    for (const EngineOption* o : dialog) {
        // The tables' feature comes with their path: xboard then offers its own setting.
        if (std::string(o->name) == "SyzygyPath") engine_print("feature egt=\"syzygy\"\n");
        print_option_feature(*o);
    }
}

void set_syzygy_path(const std::string& path) {
    XboardOptionSink sink;
    const EngineOption* option = find_engine_option("SyzygyPath", IN_XBOARD);
    if (option == nullptr) {  // a build without the tables' options
        engine_print("# egtpath: this build reads no endgame tables\n");
        return;
    }
    OptionValue value;
    value.text = path;
    apply_engine_option(*option, value, sink);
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
    const EngineOption* option = find_engine_option(name, IN_XBOARD);
    if (option == nullptr) {
        engine_print("Error (unknown option): option %s\n", name.c_str());
        return;
    }
    XboardOptionSink sink;
    OptionValue read;
    switch (option->type) {
    case OptionType::Check:
        if (!read_check(value, read.check)) return bad_value(text);
        break;
    case OptionType::Spin: {
        int64_t n = 0;
        if (!has_value || !read_int64(value.c_str(), n)) return bad_value(text);
        read.number = clamp_option_value(*option, n, sink);
        break;
    }
    case OptionType::Combo:
        read.number = find_choice(*option, value);
        if (read.number < 0) return bad_value(text);
        read.text = option->choices[read.number];
        break;
    case OptionType::Button: break;
    case OptionType::String:
    case OptionType::File:
    case OptionType::Path: read.text = value; break;
    }
    apply_engine_option(*option, read, sink);
}

void command_eval() {
    SearchPause pause;  // the search thread works on the game position
    const char* source = "";
    const int32_t cp = game_position_evaluation(&source);
    engine_print("\neval %d cp for the side to move (%s)\n\n", cp, source);
}

void command_cores(char** words) {
    int64_t n = 0;
    if (!words[1] || !read_int64(words[1], n)) {
        engine_print("\nusage: cores <number of threads>\n\n");
        return;
    }
    XboardOptionSink sink;
    set_thread_count(n, sink);
}

void command_memory(char** words) {
    int64_t mb = 0;
    if (!words[1] || !read_int64(words[1], mb) || mb < 1) {
        engine_print("\nusage: memory <MBytes for all tables>\n\n");
        return;
    }
    mb = std::min(mb, MAX_HASH_MB);
    XboardOptionSink sink;
    sink.stop_search();
    if (!share_megabytes("memory", mb, sink)) return;
    engine_print("\nmemory %lld MBytes: main hashtable %llu MBytes, pawn hashtable %llu MBytes, piece hashtables %llu MBytes each\n\n",
                 static_cast<long long>(mb), static_cast<unsigned long long>((main_hash.byte_size + (1 << 19)) >> 20),
                 static_cast<unsigned long long>((pawn_hash.byte_size + (1 << 19)) >> 20),
                 static_cast<unsigned long long>((white_piece_hash.byte_size + (1 << 19)) >> 20));
}
