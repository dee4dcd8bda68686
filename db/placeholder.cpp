// Defines one global integer variable, initialized to zero.
int quendrel_placeholder_unit = 0;
