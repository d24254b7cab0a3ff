// The "unicode:" source: file names the libraries cannot take as 8-bit text.
#pragma once

// Registers the "unicode:" prefix with the source registry; registering twice registers it once.
void RegisterUnicodeProtocol();
