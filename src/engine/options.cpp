// The table of engine options and what each change does.
#include "engine/options.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iterator>
#include <utility>
#include <vector>

#include "book/book.h"
#include "book/book_file.h"
#include "engine/network_options.h"
#include "search/classic/tt.h"
#include "search/hash_table.h"
#include "search/memory_plan.h"
#include "search/modern/threads.h"
#include "search/modern/tunables.h"
#include "search/search.h"
#include "search/settings.h"
#include "search/strength.h"
#include "tablebase/syzygy.h"

namespace {

constexpr int64_t DEFAULT_MOVE_OVERHEAD_MS = 50;
constexpr int64_t MAX_MOVE_OVERHEAD_MS = 5000;

// Written only by share_megabytes once the memory has been granted, so after a refusal hash_now
// still returns the previous size. Changing the thread count leaves it alone, since that divides
// the same total again.
std::atomic<int64_t> hash_megabytes{DEFAULT_HASH_MB};  // the size last shared out
std::atomic<int64_t> overhead_ms{DEFAULT_MOVE_OVERHEAD_MS};

std::string check_text(bool on) { return on ? "true" : "false"; }
std::string number_text(int64_t n) { return std::to_string(n); }

// Upper bounds.
int64_t max_hash() { return MAX_HASH_MB; }
int64_t max_move_overhead() { return MAX_MOVE_OVERHEAD_MS; }
int64_t max_multi_pv() { return MAX_MULTI_PV; }
// The same bound that set_thread_count clamps to. It is a call and not a constant, which is why
// EngineOption holds a function pointer for its upper bound.
int64_t max_threads() { return modern::max_thread_setting(); }
int64_t max_probe_depth() { return syzygy::MAX_PROBE_DEPTH; }
int64_t max_probe_limit() { return syzygy::MAX_PROBE_LIMIT; }
int64_t max_elo() { return LEVEL_MAX_ELO; }

// --- The changes. ------------------------------------------------------------

void apply_hash(const OptionValue& v, OptionSink& sink) {
    // The result is not checked: after a refusal share_megabytes has already said so, and the text
    // below then describes the tables that stayed in use.
    share_megabytes("Hash", v.number, sink);
    // Measured from the tables themselves rather than taken from v.number, so the message shows
    // what the sharing really came to.
    const int64_t total = tables_in_use_bytes(settings.threads.load());
    const double main_table = static_cast<double>(main_hash.byte_size);
    char text[160];
    // Adding 1 << 19, half a megabyte, before the shift rounds to the nearest: 31.6 MB prints as
    // 32, where the shift alone would give 31. Whatever the total holds beyond the main table is
    // reported as evaluation caches.
    std::snprintf(text, sizeof text, "Hash %lld MB in use: main table %.1f MB, evaluation caches %.1f MB",
                  static_cast<long long>((total + (1 << 19)) >> 20), main_table / (1 << 20),
                  static_cast<double>(total - static_cast<int64_t>(main_hash.byte_size)) / (1 << 20));
    sink.say(OptionMessage::Done, text);
}

void apply_ponder(const OptionValue& v, OptionSink&) { settings.ponder = v.check ? 1 : 0; }
// The flag has the opposite sense to the option: OwnBook true stores false. own_book_now turns it
// round again, so the two must change together.
void apply_own_book(const OptionValue& v, OptionSink&) { book_disabled = !v.check; }
void apply_move_overhead(const OptionValue& v, OptionSink&) { overhead_ms = v.number; }
// The option's row has StopRule::Always, so apply_engine_option ends the search before the table
// is cleared.
void apply_clear_hash(const OptionValue&, OptionSink&) { clear_main_hash(); }
void apply_style(const OptionValue& v, OptionSink&) {
    // v.number is the index into the row's choices, {"Modern", "Classic"}: 1 is Classic and
    // anything else is Modern. Reordering the choices in the table means changing this test as
    // well.
    settings.style = v.number == 1 ? SearchStyle::Classic : SearchStyle::Modern;
}
// The narrowing to int relies on the protocol having brought the number into the option's range
// first; nothing is clamped here.
void apply_multi_pv(const OptionValue& v, OptionSink&) { settings.multi_pv = static_cast<int>(v.number); }
// set_thread_count clamps the number again and stops the search itself, because only it can tell
// whether the count changes.
void apply_threads(const OptionValue& v, OptionSink& sink) { set_thread_count(v.number, sink); }
// Analysis searches as any other.
void apply_analyse_mode(const OptionValue& v, OptionSink&) { settings.analyse_mode = v.check; }
// Read by the next "position"; the position set up now stays.
void apply_chess960(const OptionValue& v, OptionSink&) { chess960 = v.check; }

void apply_book_file(const OptionValue& v, OptionSink& sink) {
    // An empty result means success, which is passed over in silence here; apply_eval_file
    // confirms it with a Done message.
    const std::string error = set_book_file(std::string(v.text));
    if (!error.empty()) sink.say(OptionMessage::Error, error);
}

void apply_book_best_move(const OptionValue& v, OptionSink&) { book_best_move = v.check; }

void apply_eval_file(const OptionValue& v, OptionSink& sink) {
    // v.text is only a view of the protocol's input, so the callee is given a string of its own.
    // The message after a success asks eval_file() for the name, which shows the state after the
    // change.
    const std::string error = set_eval_file(std::string(v.text));
    if (!error.empty())
        sink.say(OptionMessage::Error, error + "; the network in use stays");
    else
        sink.say(OptionMessage::Done, "EvalFile " + eval_file() + " in use");
}

void apply_use_nnue(const OptionValue& v, OptionSink&) { set_use_network(v.check); }
void apply_syzygy_path(const OptionValue& v, OptionSink& sink) {
    // The text load returns goes out as a Note whatever the outcome, so xboard gets a comment line
    // and not an error.
    sink.say(OptionMessage::Note, syzygy::load(std::string(v.text)));
}
void apply_probe_depth(const OptionValue& v, OptionSink&) { syzygy::options.probe_depth = static_cast<int>(v.number); }
void apply_rule50(const OptionValue& v, OptionSink&) { syzygy::options.rule50 = v.check; }
void apply_probe_limit(const OptionValue& v, OptionSink&) { syzygy::options.probe_limit = static_cast<int>(v.number); }
// Taken by the next search.
void apply_limit_strength(const OptionValue& v, OptionSink&) { settings.limit_strength = v.check; }
void apply_elo(const OptionValue& v, OptionSink&) { settings.strength_elo = static_cast<int>(v.number); }
void apply_show_wdl(const OptionValue& v, OptionSink&) { settings.show_wdl = v.check; }

// --- The values in use. ------------------------------------------------------

std::string hash_now() { return number_text(hash_megabytes.load()); }
std::string ponder_now() { return check_text(settings.ponder.load() != 0); }
std::string own_book_now() { return check_text(!book_disabled.load()); }
std::string move_overhead_now() { return number_text(overhead_ms.load()); }
std::string no_value() { return ""; }
// These spellings must match the row's choices, as the value in use is given as a choice's name.
std::string style_now() { return settings.style.load() == SearchStyle::Classic ? "Classic" : "Modern"; }
std::string multi_pv_now() { return number_text(settings.multi_pv.load()); }
std::string threads_now() { return number_text(settings.threads.load()); }
std::string analyse_mode_now() { return check_text(settings.analyse_mode.load()); }
std::string chess960_now() { return check_text(chess960.load()); }
std::string book_file_now() { return book_file(); }
std::string book_best_move_now() { return check_text(book_best_move.load()); }
std::string eval_file_now() { return eval_file(); }
std::string use_nnue_now() { return check_text(use_network()); }
// Without the probing library the path's value says why it is not read.
std::string syzygy_path_now() {
    return syzygy::library_available() ? syzygy::path() : "<unavailable: built without the probing library>";
}
std::string probe_depth_now() { return number_text(syzygy::options.probe_depth.load()); }
std::string rule50_now() { return check_text(syzygy::options.rule50.load()); }
std::string probe_limit_now() { return number_text(syzygy::options.probe_limit.load()); }
std::string limit_strength_now() { return check_text(settings.limit_strength.load()); }
std::string elo_now() { return number_text(settings.strength_elo.load()); }
std::string show_wdl_now() { return check_text(settings.show_wdl.load()); }

using T = OptionType;
using S = StopRule;
constexpr OutOfRange CLAMP = OutOfRange::Clamp;

// The browser build has no endgame tables: their options are offered in no
// protocol there.
#ifdef KERTO_NO_SYZYGY_OPTIONS
constexpr uint8_t SYZYGY_PROTOCOLS = 0;
#else
// With the mask at 0 the Syzygy rows stay in the table, but find_engine_option's test of the
// protocol bits fails for both protocols, so a change by name cannot reach them.
constexpr uint8_t SYZYGY_PROTOCOLS = IN_BOTH;
#endif

// Rows are filled by position, so the fields must keep EngineOption's order. Row order is UCI's
// handshake order, while xboard's dialog follows the last number: Hash comes first here but second
// there, after Style. Rows offered to UCI alone have place 0. Rows that are not spins have a null
// upper bound, which must not be called.
const EngineOption OPTIONS[] = {
    // name, type, protocols, default number, default text, min, max, choices,
    // out of range, stop, change, value in use, xboard's place
    {"Hash", T::Spin, IN_BOTH, DEFAULT_HASH_MB, "", 1, max_hash, {}, CLAMP, S::Always, apply_hash, hash_now, 2},
    {"Ponder", T::Check, IN_UCI, 1, "", 0, nullptr, {}, CLAMP, S::Never, apply_ponder, ponder_now, 0},
    {"OwnBook", T::Check, IN_BOTH, 1, "", 0, nullptr, {}, CLAMP, S::Never, apply_own_book, own_book_now, 3},
    {"Move Overhead", T::Spin, IN_UCI, DEFAULT_MOVE_OVERHEAD_MS, "", 0, max_move_overhead, {}, CLAMP, S::Never,
     apply_move_overhead, move_overhead_now, 0},
    {"Clear Hash", T::Button, IN_BOTH, 0, "", 0, nullptr, {}, CLAMP, S::Always, apply_clear_hash, no_value, 4},
    {"Style", T::Combo, IN_BOTH, 0, "", 0, nullptr, {"Modern", "Classic"}, CLAMP, S::Never, apply_style, style_now, 1},
    {"MultiPV", T::Spin, IN_UCI, 1, "", 1, max_multi_pv, {}, CLAMP, S::Never, apply_multi_pv, multi_pv_now, 0},
    {"Threads", T::Spin, IN_BOTH, 1, "", 1, max_threads, {}, CLAMP, S::WhenThreadsChange, apply_threads,
     threads_now, 7},
    {"UCI_AnalyseMode", T::Check, IN_UCI, 0, "", 0, nullptr, {}, CLAMP, S::Never, apply_analyse_mode,
     analyse_mode_now, 0},
    {"UCI_Chess960", T::Check, IN_UCI, 0, "", 0, nullptr, {}, CLAMP, S::Never, apply_chess960, chess960_now, 0},
    // The search reads the book and the network: they change between searches.
    {"Book File", T::File, IN_BOTH, 0, "", 0, nullptr, {}, CLAMP, S::Always, apply_book_file, book_file_now, 5},
    {"Book Best Move", T::Check, IN_BOTH, 0, "", 0, nullptr, {}, CLAMP, S::Never, apply_book_best_move,
     book_best_move_now, 6},
    {"EvalFile", T::File, IN_BOTH, 0, "<empty>", 0, nullptr, {}, CLAMP, S::Always, apply_eval_file, eval_file_now, 8},
    {"Use NNUE", T::Check, IN_BOTH, 1, "", 0, nullptr, {}, CLAMP, S::Always, apply_use_nnue, use_nnue_now, 9},
    // The tables change between searches only.
    {"SyzygyPath", T::Path, SYZYGY_PROTOCOLS, 0, "<empty>", 0, nullptr, {}, CLAMP, S::Always, apply_syzygy_path,
     syzygy_path_now, 10},
    {"SyzygyProbeDepth", T::Spin, SYZYGY_PROTOCOLS, syzygy::DEFAULT_PROBE_DEPTH, "", 1, max_probe_depth, {}, CLAMP, S::Never,
     apply_probe_depth, probe_depth_now, 11},
    {"Syzygy50MoveRule", T::Check, SYZYGY_PROTOCOLS, 1, "", 0, nullptr, {}, CLAMP, S::Never, apply_rule50, rule50_now, 12},
    {"SyzygyProbeLimit", T::Spin, SYZYGY_PROTOCOLS, syzygy::MAX_PROBE_LIMIT, "", 0, max_probe_limit, {}, CLAMP, S::Never,
     apply_probe_limit, probe_limit_now, 13},
    {"UCI_LimitStrength", T::Check, IN_BOTH, 0, "", 0, nullptr, {}, CLAMP, S::Never, apply_limit_strength,
     limit_strength_now, 14},
    {"UCI_Elo", T::Spin, IN_BOTH, LEVEL_DEFAULT_ELO, "", LEVEL_MIN_ELO, max_elo, {}, OutOfRange::ClampAndSay,
     S::Never, apply_elo, elo_now, 15},
    {"UCI_ShowWDL", T::Check, IN_UCI, 0, "", 0, nullptr, {}, CLAMP, S::Never, apply_show_wdl, show_wdl_now, 0},
};

#ifdef KERTO_TUNE
// A tuning build: each of the search's tuned numbers is a spin option of UCI,
// after the others.
template <int I>
void apply_tunable(const OptionValue& v, OptionSink&) {
    modern::set_tuned(I, static_cast<int>(v.number));
}
template <int I>
std::string tunable_now() {
    return number_text(modern::tuned(static_cast<modern::Tune>(I)));
}
template <int I>
int64_t tunable_max() {
    return modern::TUNABLES[I].max;
}
template <int I>
constexpr EngineOption tunable_row() {
    const modern::Tunable& t = modern::TUNABLES[I];
    return {t.name, T::Spin, IN_UCI, t.value, "", t.min, tunable_max<I>, {}, CLAMP, S::Never, apply_tunable<I>,
            tunable_now<I>, 0};
}
template <size_t... I>
std::vector<EngineOption> with_tunables(std::index_sequence<I...>) {
    // The fixed rows are copied first and the tunables appended in index order, since a fold over
    // the comma operator runs from left to right.
    std::vector<EngineOption> rows(std::begin(OPTIONS), std::end(OPTIONS));
    (rows.push_back(tunable_row<static_cast<int>(I)>()), ...);
    return rows;
}
const std::vector<EngineOption>& all_options() {
    // Built once, on the first call, and not changed afterwards, so the pointers handed out by
    // engine_options_begin and engine_options_end stay valid and belong to the same array.
    static const std::vector<EngineOption> rows = with_tunables(std::make_index_sequence<modern::TUNABLE_COUNT>());
    return rows;
}
#endif

}  // namespace

#ifdef KERTO_TUNE
const EngineOption* engine_options_begin() { return all_options().data(); }
const EngineOption* engine_options_end() { return all_options().data() + all_options().size(); }
#else
const EngineOption* engine_options_begin() { return std::begin(OPTIONS); }
const EngineOption* engine_options_end() { return std::end(OPTIONS); }
#endif

std::string spsa_inputs() {
    std::string lines;
    // Writes t.value, the number in the TUNABLES table, not one set through an option. The step
    // goes out as c_end, and r_end is the same for every line.
    for (const modern::Tunable& t : modern::TUNABLES) {
        char line[160];
        std::snprintf(line, sizeof line, "%s, int, %d, %d, %d, %d, %s\n", t.name, t.value, t.min, t.max, t.step,
                      SPSA_R_END);
        lines += line;
    }
    return lines;
}

// Matches the whole name without regard to case. The lengths are compared first because
// strncasecmp looks at name.size() characters only: without that test "Use" would match "Use
// NNUE". It also means the view need not end in a zero byte.
const EngineOption* find_engine_option(std::string_view name, OptionProtocols protocol) {
    for (const EngineOption* o = engine_options_begin(); o != engine_options_end(); ++o) {
        const EngineOption& option = *o;
        if ((option.protocols & protocol) && name.size() == std::char_traits<char>::length(option.name) &&
            strncasecmp(option.name, name.data(), name.size()) == 0)
            return &option;
    }
    return nullptr;
}

// Stops at the first null or at the array's end, so a row may fill all MAX_OPTION_CHOICES places
// without a closing null. Style gives 2, and a row with {} gives 0.
int choice_count(const EngineOption& option) {
    int n = 0;
    while (n < MAX_OPTION_CHOICES && option.choices[n] != nullptr) ++n;
    return n;
}

// The index returned is what OptionValue::number carries for a combo: "classic" gives 1 for Style,
// which apply_style takes as Classic.
int find_choice(const EngineOption& option, std::string_view text) {
    for (int c = 0; c < choice_count(option); ++c)
        if (text.size() == std::char_traits<char>::length(option.choices[c]) &&
            strncasecmp(option.choices[c], text.data(), text.size()) == 0)
            return c;
    return -1;
}

// For spins only, as option.max is called without a test for null. A Move Overhead of 9000 comes
// back as 5000 without a word, because its row has Clamp.
int64_t clamp_option_value(const EngineOption& option, int64_t value, OptionSink& sink) {
    // Asked once, so that the clamp and the message use the same bound even if it depends on the
    // machine.
    const int64_t high = option.max();
    const int64_t kept = std::clamp(value, option.min, high);
    if (kept != value && option.out_of_range == OutOfRange::ClampAndSay)
        sink.say(OptionMessage::Notice, std::string(option.name) + " is " + number_text(option.min) + " to " +
                                            number_text(high) + "; " + number_text(kept) + " is used");
    return kept;
}

// The value is passed on as it is; bringing it into range with clamp_option_value is up to the
// protocol beforehand.
void apply_engine_option(const EngineOption& option, const OptionValue& value, OptionSink& sink) {
    // WhenThreadsChange is not acted on here: set_thread_count stops the search after it has found
    // that the count differs, so setting the same count again does not interrupt a search.
    if (option.stop == StopRule::Always) sink.stop_search();
    option.apply(value, sink);
}

namespace {

// Whole megabytes, rounded down, of a byte count the system may not know.
std::string megabytes_text(uint64_t bytes) {
    // UINT64_MAX stands for an unknown amount and is caught before the shift, which would turn it
    // into a huge number. 1,572,864 bytes, one and a half megabytes, prints as 1 MB.
    return bytes == UINT64_MAX ? "no limit" : number_text(static_cast<int64_t>(bytes >> 20)) + " MB";
}

}  // namespace

bool share_megabytes(const char* what, int64_t mb, OptionSink& sink) {
    // Clamped before the shift to bytes: the largest size, 2^25 MB, becomes 2^45 bytes, which fits
    // in 64 bits. A refusal therefore names the clamped size, so a request for 0 is reported as 1.
    mb = std::clamp<int64_t>(mb, 1, MAX_HASH_MB);
    const MemoryShare share = share_memory(mb << 20, settings.threads.load());
    if (share.done) {
        // Stored only after success. set_thread_count shares out this total again when the count
        // changes, so it must remain a size that was granted.
        settings.memory_bytes.store(mb << 20);
        hash_megabytes = mb;  // the same size: the Hash option shows it
        return true;
    }
    sink.say(OptionMessage::Error, std::string(what) + " " + number_text(mb) +
                                       " MB refused: the machine cannot give that much memory (the tables would take " +
                                       megabytes_text(share.asked_bytes) + "; it has " +
                                       megabytes_text(share.machine_bytes) + ", " + megabytes_text(share.free_bytes) +
                                       " of it free for them now)");
    return false;
}

void set_thread_count(int64_t n, OptionSink& sink) {
    // Clamped as a 64-bit number before the cast, since 4294967297 cut down to an int would
    // otherwise pass for 1 thread.
    const int threads = static_cast<int>(std::clamp<int64_t>(n, 1, modern::max_thread_setting()));
    // Both the setting and the threads really running must match before anything is skipped. If
    // the setting agrees but the threads have not been started, the work below still has to be
    // done.
    if (threads == settings.threads.load() && threads == modern::search_threads()) return;
    // The threads start now, while the GUI waits, rather than at the next
    // search, and the memory is shared out again among their tables.
    sink.stop_search();
    // Returns the number of threads obtained, which may be below the number asked for; everything
    // after this works with in_use.
    const int in_use = modern::set_search_threads(threads);
    if (in_use < threads) {
        // One of the threads is the main one, so 8 threads mean 7 helpers. Both factors are
        // widened before the multiplication so that the product is formed in 64 bits.
        const uint64_t helpers_take = static_cast<uint64_t>(threads - 1) * static_cast<uint64_t>(modern::helper_memory_bytes());
        sink.say(OptionMessage::Error, "Threads " + number_text(threads) + " refused: the machine gives " +
                                           number_text(in_use) + (in_use == 1 ? " thread" : " threads") + " now (" +
                                           number_text(threads - 1) + " helper threads take " +
                                           megabytes_text(helpers_take) + " besides their caches; it has " +
                                           megabytes_text(available_memory_bytes()) + " free)");
    }
    // The helpers' caches come out of the memory size, the default Hash
    // when none was given: however many threads, they take no more.
    int64_t total = settings.memory_bytes.load();
    // Zero or less means no size has been stored yet; the default then counts as 32 << 20 =
    // 33554432 bytes.
    if (total <= 0) total = DEFAULT_HASH_MB << 20;
    // in_use is passed explicitly because settings.threads still holds the old count at this
    // point. The total is stored only if the sharing succeeded.
    if (share_memory(total, in_use).done) settings.memory_bytes.store(total);
    // Set to the count obtained, not the one asked for, so that threads_now and later calls of
    // share_megabytes agree with the threads that exist.
    settings.threads = in_use;
}

int64_t move_overhead_ms() { return overhead_ms.load(); }
