// The input loop, the line buffer with its length rule, and the choice of
// the front end that each line goes to.
#include "entry/entry.h"

#include <sys/select.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/engine.h"
#include "engine/search_thread.h"
#include "search/settings.h"
#include "search/thread_flags.h"
#include "uci/uci.h"
#include "xboard/xboard.h"

namespace {

// At most LINE_LIMIT characters and a zero; the bytes behind the last
// character are always zero.
char line_buffer[LINE_LIMIT + 2];
int line_length = 0;
bool first_line_seen = false;

constexpr long POLL_US = 100000;

void process_line() {
    // A result that is ready is handled before the line, so that the
    // line's commands meet the position and state after it.
    if (search_done.load()) finish_search();
    if (!first_line_seen) {
        first_line_seen = true;
        if (is_uci_handshake(line_buffer)) uci_mode.store(true);
    }
    if (uci_mode.load())
        uci_command(line_buffer);
    else
        split_and_interpret(line_buffer);
    line_length = 0;
    std::memset(line_buffer, 0, sizeof line_buffer);
}

void drain(int fd) {
    char bytes[64];
    while (read(fd, bytes, sizeof bytes) > 0) {
    }
}

}  // namespace

void input_byte(char byte) {
    if (line_length >= LINE_LIMIT - 1) {
        // The 254th character ends the line, whatever it is.
        line_buffer[line_length++] = byte;
        line_buffer[line_length] = '\0';
        process_line();
    } else if (byte == '\n') {
        process_line();
    } else {
        line_buffer[line_length++] = byte;
        line_buffer[line_length] = '\0';
    }
}

void finish_search() {
    if (uci_mode.load())
        uci_handle_finished_search();
    else
        handle_finished_search();
}

void run_input_loop() {
    for (;;) {
        // 1. Wait for input or the end of a search, 100 ms at most.
        const int end_fd = search_end_fd();
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(STDIN_FILENO, &readable);
        if (end_fd >= 0) FD_SET(end_fd, &readable);
        timeval timeout{0, POLL_US};
        const int ready = select((end_fd > STDIN_FILENO ? end_fd : STDIN_FILENO) + 1, &readable, nullptr, nullptr,
                                 &timeout);
        if (ready < 0 && errno != EINTR) quit_engine(0);  // standard input is gone
        // A wait interrupted by a signal is simply repeated.
        if (ready > 0) {
            if (end_fd >= 0 && FD_ISSET(end_fd, &readable)) drain(end_fd);
            // 2. One byte of input.
            if (FD_ISSET(STDIN_FILENO, &readable)) {
                char byte = 0;
                const ssize_t n = read(STDIN_FILENO, &byte, 1);
                if (n == 1)
                    input_byte(byte);
                else if (n == 0 || (errno != EINTR && errno != EAGAIN))
                    quit_engine(0);  // end of input: stop any search and leave
            }
        }
        // 3. A finished search.
        if (search_done.load()) finish_search();
    }
}
