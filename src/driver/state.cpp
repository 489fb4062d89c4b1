#include "driver/state.h"

const char *temp_base = nullptr;
int32_t temp_base_length = 0;
