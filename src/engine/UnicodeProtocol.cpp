#include "UnicodeProtocol.h"

void RegisterUnicodeProtocol() {}
