// The engine's options: one table of every setting a GUI can change, which
// both protocols render (UCI's "option name ..." lines, xboard's
// "feature option=..." lines) and through which both dispatch a change
// (UCI's "setoption", xboard's "option NAME=VALUE"). A protocol reads the
// value in its own way and says what happened in its own words; the table
// holds what the option is and what a change does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class OptionType : uint8_t { Check, Spin, Combo, Button, String, File, Path };

// Which protocols offer an option.
enum OptionProtocols : uint8_t { IN_UCI = 1, IN_XBOARD = 2, IN_BOTH = IN_UCI | IN_XBOARD };

// A spin value outside the range is clamped into it, silently or with a
// message that names the range and the value used.
enum class OutOfRange : uint8_t { Clamp, ClampAndSay };

// Whether a running search stops before the change: never, always, or only
// when the change starts or ends threads (and shares the memory out again
// among their tables).
enum class StopRule : uint8_t { Never, Always, WhenThreadsChange };

// What the engine says about a change, rendered by each protocol: UCI puts
// every kind on an "info string" line; xboard writes a Note as a comment
// ("# ..."), a Notice as "telluser", an Error as "tellusererror", and has no
// line for Done, the confirmation that UCI GUIs show.
enum class OptionMessage : uint8_t { Done, Note, Notice, Error };

// The protocol's side of a change: stopping the search its own way (UCI ends
// the running go with its bestmove; xboard pauses analysis or pondering and
// resumes it after the change) and printing the engine's messages.
class OptionSink {
public:
    virtual void stop_search() = 0;
    virtual void say(OptionMessage kind, const std::string& text) = 0;

protected:
    ~OptionSink() = default;
};

// A value as the protocol read it: a check's truth, a spin's number (in
// range), a combo's choice (its index in `number` and its name in `text`),
// or a string's text.
struct OptionValue {
    bool check = false;
    int64_t number = 0;
    std::string_view text;
};

constexpr int MAX_OPTION_CHOICES = 4;

struct EngineOption {
    const char* name;
    OptionType type;
    uint8_t protocols;
    // The default: a check's or a spin's in `number`, a combo's choice index
    // in `number`, a string's in `text` (empty: none).
    int64_t default_number;
    const char* default_text;
    int64_t min;
    int64_t (*max)();  // a spin's upper bound, which may depend on the machine
    const char* choices[MAX_OPTION_CHOICES];  // a combo's, the rest null
    OutOfRange out_of_range;
    StopRule stop;
    void (*apply)(const OptionValue& value, OptionSink& sink);
    // The value in use as its protocol text: "true"/"false", a number, a
    // choice's name, or a string ("" for none).
    std::string (*current)();
    // Place in xboard's options dialog, from 1; 0 where xboard has none.
    int xboard_place;
};

// Every option, in the order of UCI's handshake.
const EngineOption* engine_options_begin();
const EngineOption* engine_options_end();
// The option of this name, case-insensitively, offered in `protocol`; null
// if none.
const EngineOption* find_engine_option(std::string_view name, OptionProtocols protocol);

// A combo's number of choices, and the index of the one `text` names
// (case-insensitively), -1 for none.
int choice_count(const EngineOption& option);
int find_choice(const EngineOption& option, std::string_view text);

// A spin value brought into the option's range; says so when the option
// asks for it and the value changed. Returns the value to use.
int64_t clamp_option_value(const EngineOption& option, int64_t value, OptionSink& sink);
// Applies a value read by a protocol: stops the search first where the
// option says so, then runs the option's change.
void apply_engine_option(const EngineOption& option, const OptionValue& value, OptionSink& sink);

// --- Settings both protocols change outside the table too. ------------------
// All tables together get `mb` megabytes (no search may run): a size the
// machine cannot give is refused with `what` named, and the tables in use
// stay. The Hash option shows the size from then on.
bool share_megabytes(const char* what, int64_t mb, OptionSink& sink);
// Threads from the next search on, clamped to what the option offers. When
// the count changes, a running search stops, the helper threads start or
// end now and their tables are shared out again; a count the machine has
// not the memory for is refused with a message, and the threads in use stay.
void set_thread_count(int64_t n, OptionSink& sink);

// The search's tuned numbers in the input of OpenBench's SPSA tests, a line
// each: "name, int, value, min, max, c_end, r_end". They are options only in
// a build with KERTO_TUNE.
std::string spsa_inputs();
constexpr const char* SPSA_R_END = "0.002";

// Kept back on every UCI move for the GUI's side of the line.
int64_t move_overhead_ms();

constexpr int64_t DEFAULT_HASH_MB = 32;
constexpr int64_t MAX_HASH_MB = 33554432;  // 32 TB: what the machine cannot give is refused
