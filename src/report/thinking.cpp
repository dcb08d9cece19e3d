// Thinking output: the report line and the principal-variation text.
#include "report/thinking.h"

void print_thinking() {}
void format_pv(const Move&, char* out) { out[0] = '\0'; }
const char* format_score(float) { return ""; }
