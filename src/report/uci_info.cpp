// The UCI "info" line of a thinking report.
#include "report/uci_info.h"

void uci_print_info() {}
