/* Compiled as strict C11 so that the export header stays usable from C. */
#include "tovra_core.h"

uint32_t (*const tovra_core_header_check)(void) = ffi_tovra_core_contract_version;
