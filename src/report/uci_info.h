// The UCI "info" line of a thinking report; print_thinking calls it instead
// of the xboard line while the UCI front end is active.
#pragma once

void uci_print_info();
