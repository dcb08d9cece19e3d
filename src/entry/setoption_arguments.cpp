// The setoption arguments before a test client's command.
#include "entry/setoption_arguments.h"

#include <cstring>
#include <string>

#include "engine/network_options.h"
#include "report/output.h"
#include "uci/uci.h"

namespace {

// The network an argument "setoption name EvalFile value F" asks for, or
// null for another option.
const char* requested_network(const char* word) {
    static constexpr const char* PREFIX = "setoption name EvalFile value ";
    return std::strncmp(word, PREFIX, std::strlen(PREFIX)) == 0 ? word + std::strlen(PREFIX) : nullptr;
}

}  // namespace

bool is_setoption_argument(const char* word) { return std::strncmp(word, "setoption ", 10) == 0; }

char** run_setoption_arguments(char** words, const char* command, bool& refused) {
    refused = false;
    char** w = words;
    for (; *w != nullptr && is_setoption_argument(*w); ++w) {
        const char* network = requested_network(*w);
        const std::string wanted = network ? network : "";
        uci_execute(*w);
        if (network && eval_file() != (wanted.empty() ? "<empty>" : wanted)) {
            engine_print("%s: the network %s was refused\n", command, wanted.c_str());
            refused = true;
            return nullptr;
        }
    }
    return *w != nullptr ? w : nullptr;
}
