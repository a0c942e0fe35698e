// Compiles the record layout checks of records.h once into the library.
#include "lxk/records.h"
