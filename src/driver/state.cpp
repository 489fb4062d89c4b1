#include "driver/state.h"

bool pipe_supported = false;
int verbose_level = 0;
int32_t failure_count = 0;
int32_t command_groups_run = 0;

const char *machine_version_dir = nullptr;
const char *machine_dir = nullptr;

const char *temp_base = nullptr;
int32_t temp_base_length = 0;

GrowArena spec_arena;
GrowArena multilib_arena;
GrowArena env_arena;

const char *input_name = nullptr;
int32_t input_name_length = 0;
int32_t input_index = 0;
const char *input_leaf = nullptr;
int32_t input_stem_length = 0;
const char *input_extension = "";

const char **output_names = nullptr;
